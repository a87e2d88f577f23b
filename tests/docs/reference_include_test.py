#!/usr/bin/env python3
"""The reference (make docs) shows each class with the include line of the installed engine: runs
docs/doxygen-filter.py on headers of the tree and reads the include that Doxygen is given.

    reference_include_test.py <tree>
"""
import re
import subprocess
import sys

tree = sys.argv[1]
# header, class, how it is documented
cases = [
    ('engine/graphics/Text.hpp', 'cg::Text', 'the header\'s top block'),
    ('engine/graphics/Text.hpp', 'StyleType', 'a block above it, second class of its header'),
    ('engine/Graphic.hpp', 'Either', 'a block above its template head'),
    ('engine/App.hpp', 'cg::App', 'the header\'s top block'),
    ('platform/backend/HeadlessBackend.hpp', 'fw::HeadlessBackend', 'the header\'s top block'),
]
failed = 0
for header, name, how in cases:
    out = subprocess.run([sys.executable, tree + '/docs/doxygen-filter.py', tree + '/' + header],
                         capture_output=True, text=True, check=True).stdout.split('\n')
    expected = '%s <cindergrid/%s>' % (header.rsplit('/', 1)[-1], header)
    short = name.split('::')[-1]
    found = None
    for k, line in enumerate(out):
        if line.startswith('/// @class %s ' % name) or line == '/// @class %s' % name:
            found = line[len('/// @class %s' % name):].strip()
            break
        if re.match(r'^\s*(template\s*<.*>\s*)?(class|struct)\s+%s\b' % short, line):
            above = out[k - 1] if not out[k - 1].lstrip().startswith('template') else out[k - 2]
            m = re.search(r'@headerfile (.*)$', above)
            found = m.group(1).strip() if m else ''
            break
    if found != expected:
        print('%s: %s (documented by %s) shows the include "%s", not "%s"' % (header, name, how, found, expected))
        failed += 1
print('%d passed, %d failed' % (len(cases) - failed, failed))
sys.exit(1 if failed else 0)
