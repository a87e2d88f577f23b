// A node --test reporter that prints only the closing line, "N passed, N failed" (", N skipped"
// when some were), counting test cases and not the suites or files around them.
export default async function* summary(source) {
  let passed = 0, failed = 0, skipped = 0, previousNesting = -1;
  for await (const event of source) {
    if (event.type !== 'test:pass' && event.type !== 'test:fail') continue;
    const { nesting, skip, todo } = event.data;
    // Children finish just before their parent: an event one level above the previous one
    // closes a suite (or a file).
    const isParent = previousNesting === nesting + 1;
    previousNesting = nesting;
    if (isParent) continue;
    if (skip || todo) skipped++;
    else if (event.type === 'test:pass') passed++;
    else failed++;
  }
  yield `${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}\n`;
}
