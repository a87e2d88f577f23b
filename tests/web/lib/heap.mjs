// The wasm heap of a program in a page. Phone browsers end a tab far below what a desktop
// allows: the game and the gallery's examples keep their heap within HEAP_LIMIT at a phone's
// pixel ratio of 3 (bench/web/memory-bench.mjs prints the figures per ratio).
export const HEAP_LIMIT = 64 * 1048576;

// The largest the page's wasm memory has been: it grows and never shrinks, so its size now.
export const heapPeak = (game) => game.run(() => Math.max(0, ...window.__nb.memories.map((m) => m.buffer.byteLength)));
