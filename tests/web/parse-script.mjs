// Parses a script of the page as the browser would (a classic script, not run), after filling the
// placeholders that scripts/web/site.py fills when it lays out a site (@NAME@) with a plain value.
// Run by the native build's CTest for every file of platform/web/page/ and platform/web/js/.
// Usage: node parse-script.mjs <file.js>
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const file = process.argv[2];
const text = readFileSync(file, 'utf8').replace(/@[A-Z_]+@/g, '0');
try {
  new vm.Script(text, { filename: file });
} catch (e) {
  // The place in the file and the error, without node's own frames.
  console.error(e.stack.split('\n').filter((line) => !line.startsWith('    at ')).join('\n'));
  process.exit(1);
}
