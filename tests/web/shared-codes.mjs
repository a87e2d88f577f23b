// Codes the page and the program exchange are named twice, in the JavaScript library that sends
// or keeps them (an object such as $fwPageEvent in platform/web/js/page.js) and in the C++ enum
// that reads them (platform/web/PageEvent.hpp): this fails when the two differ in a name or a
// number. Run by the desktop build's CTest.
// Usage: node shared-codes.mjs <library.js> <$object> <header.hpp> <enum>
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const [script, object, header, enumName] = process.argv.slice(2);
const what = `${object} and ${enumName}`;

// The library as emcc reads it: mergeInto() on LibraryManager.library.
const library = {};
vm.runInNewContext(readFileSync(script, 'utf8'), {
  LibraryManager: { library },
  mergeInto: (into, items) => Object.assign(into, items),
}, { filename: script });
const js = library[object];
if (!js || typeof js !== 'object') fail(`${script} defines no ${object} object`);

const text = readFileSync(header, 'utf8');
const body = new RegExp(`enum\\s+(?:class\\s+)?${enumName}\\s*(?::\\s*\\w+\\s*)?\\{([^}]*)\\}`).exec(text);
if (!body) fail(`${header} has no enum ${enumName}`);
const cpp = {};
for (const entry of body[1].split(',').map((e) => e.trim()).filter(Boolean)) {
  const m = /^([A-Za-z_]\w*)\s*=\s*(\d+)$/.exec(entry);
  if (!m) fail(`${header}: cannot read the enumerator "${entry}" (each needs an explicit number)`);
  cpp[m[1]] = Number(m[2]);
}

const problems = [];
for (const name of new Set([...Object.keys(js), ...Object.keys(cpp)])) {
  if (js[name] !== cpp[name]) {
    problems.push(`${name}: ${js[name] ?? 'missing'} in the JavaScript, ${cpp[name] ?? 'missing'} in C++`);
  }
}
if (problems.length) fail(`the codes differ:\n  ${problems.join('\n  ')}`);
console.log(`shared-codes: ${what}: ${Object.keys(js).length} codes agree`);

function fail(message) {
  console.error(`shared-codes: ${what}: ${message}`);
  process.exit(1);
}
