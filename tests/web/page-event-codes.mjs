// The page's event codes are named twice, in the JavaScript that sends them (fwPageEvent in
// platform/web/js/page.js) and in the C++ that receives them (platform/web/PageEvent.hpp): this
// fails when the two differ in a name or a number. Run by the native build's CTest.
// Usage: node page-event-codes.mjs <page.js> <PageEvent.hpp>
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const [script, header] = process.argv.slice(2);

// The library as emcc reads it: mergeInto() on LibraryManager.library.
const library = {};
vm.runInNewContext(readFileSync(script, 'utf8'), {
  LibraryManager: { library },
  mergeInto: (into, items) => Object.assign(into, items),
}, { filename: script });
const sent = library.$fwPageEvent;
if (!sent || typeof sent !== 'object') fail(`${script} defines no $fwPageEvent object`);

const text = readFileSync(header, 'utf8');
const body = /enum\s+PageEvent\s*\{([^}]*)\}/.exec(text);
if (!body) fail(`${header} has no enum PageEvent`);
const received = {};
for (const entry of body[1].split(',').map((e) => e.trim()).filter(Boolean)) {
  const m = /^([A-Za-z_]\w*)\s*=\s*(\d+)$/.exec(entry);
  if (!m) fail(`${header}: cannot read the enumerator "${entry}" (each needs an explicit number)`);
  received[m[1]] = Number(m[2]);
}

const problems = [];
for (const name of new Set([...Object.keys(sent), ...Object.keys(received)])) {
  if (sent[name] !== received[name]) {
    problems.push(`${name}: ${sent[name] ?? 'missing'} in the JavaScript, ${received[name] ?? 'missing'} in C++`);
  }
}
if (problems.length) fail(`the page's event codes differ:\n  ${problems.join('\n  ')}`);
console.log(`page-event-codes: ${Object.keys(sent).length} events agree`);

function fail(message) {
  console.error(`page-event-codes: ${message}`);
  process.exit(1);
}
