#!/usr/bin/env python3
"""Doxygen's input filter for the engine's headers (see docs/Doxyfile).

The headers document their contracts in plain // comments. This filter hands them to Doxygen as
documentation, keeping every line where it is, so that warnings point at the real lines:

- the comment block at the top of a header describes the class (or enum) named like the file,
  else the file itself;
- a comment block directly above a declaration in a namespace or a type documents it; the
  declarations of the same member that follow it without a break share it (the overloads of a
  function, a getter and its setter), and so do the names of one declaration (`int a, b;`);
- a comment after a declaration, on its line, documents that declaration;
- a documented class shows the include line a program built against the installed engine writes,
  <cindergrid/engine/...>, not the header's place in this tree.

Comments inside function bodies, banners ("// ---- ... ----"), and blocks followed by a blank
line, an access label or a preprocessor line stay plain notes.

    docs/doxygen-filter.py <header>   (the filtered header on standard output)
"""
import os
import re
import sys

SCOPE_KIND = re.compile(r'^\s*(?:template\s*<.*>\s*)?(namespace|class|struct|union|enum)\b|^\s*(extern)\s+"C"')
ACCESS = re.compile(r'^\s*(?:public|protected|private)\s*:')
MULTI_DECLARATION = re.compile(
    r'^\s*(?:(?:static|constexpr|const|inline|mutable)\s+)*[\w:]+(?:<[^;]*?>)?[\s*&]+\w+\s*(?:=\s*[^,;(){}]*)?,')
# A class defined here (not only declared), its template head on its line or the line above.
CLASS_DEFINITION = re.compile(r'^\s*(?:template\s*<.*>\s*)?(?:class|struct|union)\s+\w+(?!\s*;)')
TEMPLATE_HEAD = re.compile(r'^\s*template\s*<[^()]*>\s*$')
GROUP_OPEN, GROUP_CLOSE = '/**@{*/ ', ' /**@}*/'


def split_comment(line):
    """The code of a line (literals and /* */ comments blanked) and its // comment, if any."""
    code = []
    quote = None
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == '\\':
                code.append('  ')
                i += 2
                continue
            code.append(c if c == quote else ' ')
            if c == quote:
                quote = None
        elif c in '"\'':
            quote = c
            code.append(c)
        elif line.startswith('//', i):
            return ''.join(code), line[i:]
        elif line.startswith('/*', i):
            end = line.find('*/', i + 2)
            end = len(line) if end < 0 else end + 2
            code.append(' ' * (end - i))
            i = end
            continue
        else:
            code.append(c)
        i += 1
    return ''.join(code), None


def escaped(text):
    """Comment text as Doxygen text: placeholders such as <path> are words, not HTML tags."""
    return re.sub(r'([<>])', r'\\\1', text)


def is_comment_line(line):
    stripped = line.lstrip()
    return stripped.startswith('//') and not stripped.startswith('///')


def is_banner(line):
    return line.strip().lstrip('/').strip().startswith('----')


def declared_name(code):
    """The name a declaration declares: the function before its parameters, else the name before
    an initialiser or the semicolon."""
    m = re.search(r'(~?\b[A-Za-z_]\w*)\s*\(', code)
    if m and m.group(1) not in ('decltype', 'noexcept', 'alignas', 'static_assert', 'operator'):
        return m.group(1)
    m = re.search(r'(\b[A-Za-z_]\w*)\s*(?:=[^=]|\{|;|\[)', code)
    return m.group(1) if m else None


def counterparts(name):
    """Names that declare the same member as `name`, or its other half: itself, get_x for set_x,
    removeX for addX, updateX for startX, the y of an x, the height of a width, and back."""
    names = {name}
    for a, b in (('get_', 'set_'), ('set_', 'get_'), ('add', 'remove'), ('remove', 'add'),
                 ('register', 'unregister'), ('unregister', 'register'), ('start', 'update'),
                 ('update', 'start')):
        if name.startswith(a):
            names.add(b + name[len(a):])
    for a, b in (('X', 'Y'), ('Y', 'X'), ('x', 'y'), ('y', 'x'), ('Width', 'Height'),
                 ('Height', 'Width'), ('width', 'height'), ('height', 'width')):
        for n in list(names):
            if n.endswith(a):
                names.add(n[:-len(a)] + b)

    if name in ('staticTable', 'propertyTable'):
        names |= {'staticTable', 'propertyTable'}
    return names


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def installed_include(path):
    """The header's name and its include as installed: `Text.hpp <cindergrid/engine/graphics/Text.hpp>`."""
    relative = os.path.relpath(os.path.abspath(path), ROOT).replace(os.sep, '/')
    return '%s <cindergrid/%s>' % (os.path.basename(path), relative)


def top_subject(lines, path):
    """The Doxygen command that gives the top block its subject."""
    name = re.escape(os.path.splitext(os.path.basename(path))[0])
    namespaces = []
    for line in lines:
        m = re.match(r'^\s*namespace\s+([\w:]+)\s*\{', line)
        if m:
            namespaces.append(m.group(1))
        elif re.match(r'^\}\s*(//.*)?$', line) and namespaces:
            namespaces.pop()
        m = re.match(r'^\s*(class|struct|enum class|enum)\s+(%s)\b[^;]*$' % name, line)
        if m:
            name = '::'.join(namespaces + [m.group(2)])
            if m.group(1).startswith('enum'):
                return '/// @enum %s' % name
            return '/// @class %s %s' % (name, installed_include(path))
    return '/// @file'


class Line:
    def __init__(self, text):
        self.text = text
        self.code, self.comment = split_comment(text)
        self.documentable = True   # at namespace or type scope when the line starts
        self.ends = False          # a declaration ends on this line, back at that scope
        self.starts = False        # a declaration starts on this line
        self.multi = False         # the declaration starting here declares several names


def analyse(lines):
    scopes = []  # kinds of the open braces: 'scope' (namespace, type), 'enum' or 'body'
    statement = ''
    in_statement = False
    start = None
    for n, line in enumerate(lines):
        line.documentable = all(k != 'body' for k in scopes)
        if line.code.lstrip().startswith('#') or ACCESS.match(line.code):
            continue
        if line.code.strip() and not in_statement and line.documentable:
            line.starts = True
            start = n
            in_statement = True
        for c in line.code:
            if c == '{':
                m = SCOPE_KIND.match(statement)
                kind = ('enum' if m.group(1) == 'enum' else 'scope') if m else 'body'
                scopes.append(kind)
                if kind != 'body':
                    in_statement = False
                statement = ''
            elif c == '}':
                if scopes:
                    scopes.pop()
                statement = ''
            elif c == ';':
                if all(k != 'body' for k in scopes) and start is not None:
                    text = ' '.join(l.code for l in lines[start:n + 1])
                    lines[start].multi = bool(MULTI_DECLARATION.match(text))
                statement = ''
            else:
                statement += c
        stripped = line.code.strip()
        at_scope = all(k != 'body' for k in scopes)
        if at_scope and (stripped.endswith(';') or stripped.endswith('}')):
            line.ends = in_statement
            in_statement = False
        elif at_scope and scopes and scopes[-1] == 'enum' and stripped.endswith(','):
            in_statement = False  # an enumerator


def filter_header(texts, path):
    lines = [Line(t) for t in texts]
    analyse(lines)
    out = list(texts)

    # The block at the top.
    n = 1 if texts and texts[0].startswith('#pragma once') else 0
    top = n
    while n < len(texts) and texts[n].startswith('//'):
        out[n] = '///' + escaped(texts[n][2:])
        n += 1
    if top == 1 and n > top:
        out[0] = top_subject(texts, path)

    # Comments after a declaration on its line.
    for k in range(n, len(lines)):
        line = lines[k]
        if (line.comment is not None and not line.comment.startswith('///') and line.code.strip()
                and line.documentable and not line.code.strip().startswith('}')
                and (line.ends or line.code.rstrip().endswith(','))):
            doc = escaped(line.comment[2:].strip())
            after = lines[k + 1] if k + 1 < len(lines) else None
            # The other half of a pair on the next line, with no comment of its own, shares it.
            pair = (after is not None and line.starts and line.ends and after.starts and after.ends
                    and after.comment is None and declared_name(line.code) is not None
                    and declared_name(after.code) in counterparts(declared_name(line.code)))
            indent = len(texts[k]) - len(texts[k].lstrip())
            if line.starts and (line.multi or pair):
                # Every name of the declaration (or of the pair) shares it.
                out[k] = (texts[k][:indent] + GROUP_OPEN + '/** ' + doc + ' */ ' + line.code.strip()
                          + ('' if pair else GROUP_CLOSE))
                if pair:
                    out[k + 1] = texts[k + 1].rstrip() + GROUP_CLOSE
            else:
                out[k] = line.code.rstrip() + '  ///< ' + doc

    # Blocks above declarations.
    while n < len(lines):
        if not (is_comment_line(texts[n]) and lines[n].documentable):
            n += 1
            continue
        start = n
        while n < len(lines) and is_comment_line(texts[n]):
            n += 1
        if n >= len(lines):
            break
        following = texts[n]
        if (not following.strip() or ACCESS.match(following) or following.lstrip().startswith('#')
                or following.strip().startswith('}') or not lines[n].starts):
            continue
        doc = list(range(start, n))
        banners = [k for k in doc if is_banner(texts[k])]
        if banners:
            doc = [k for k in doc if k > banners[-1]]
        if not doc:
            continue
        for k in doc:
            out[k] = escaped(texts[k].replace('//', '///', 1))
        declaration = lines[n + 1].code if TEMPLATE_HEAD.match(lines[n].code) and n + 1 < len(lines) else lines[n].code
        if CLASS_DEFINITION.match(declaration):
            out[doc[-1]] += ' @headerfile ' + installed_include(path)
        n = group_run(lines, out, n)
    return out


def group_run(lines, out, n):
    """Groups the declaration starting at line n with the ones of the same member after it, so
    that they share its documentation. Returns the line after the run."""
    first = n
    names = set()
    last_end = None
    while n < len(lines):
        line = lines[n]
        text = line.text
        if (not text.strip() or text.lstrip().startswith('//') or ACCESS.match(text)
                or text.lstrip().startswith('#') or (line.code.strip().startswith('}') and line.documentable)):
            break
        if line.starts:
            if re.match(r'^\s*template\s*<[^()]*>\s*$', line.code):
                n += 1
                continue
            name = declared_name(line.code)
            if names and (name is None or not (counterparts(name) & names) or line.comment is not None):
                break
            if name:
                names.add(name)
        if line.ends:
            last_end = n
        n += 1
    if last_end is None or GROUP_OPEN in out[first]:
        return n
    if last_end > first or lines[first].multi:
        indent = len(out[first]) - len(out[first].lstrip())
        out[first] = out[first][:indent] + GROUP_OPEN + out[first][indent:]
        code, comment = split_comment(out[last_end])
        if comment is not None:
            out[last_end] = code.rstrip() + GROUP_CLOSE + '  ' + comment
        else:
            out[last_end] = out[last_end].rstrip() + GROUP_CLOSE
    return n


def main():
    path = sys.argv[1]
    with open(path, encoding='utf-8') as f:
        texts = f.read().split('\n')
    sys.stdout.write('\n'.join(filter_header(texts, path)))


if __name__ == '__main__':
    main()
