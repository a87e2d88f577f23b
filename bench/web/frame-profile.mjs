// Where the browser's long frames go: loads the site in headless Chromium with a trace of the
// page's animation frames and V8's CPU samples (one clock for both), waits through the splash,
// then prints every animation frame of LONG_MS or more with the functions its samples fell in:
// by self time, and by the time spent under each. A profiling aid, not a benchmark: the sampler
// slows the page several times over. Link the site's program with `--profiling-funcs` for the
// wasm functions' names (bench/README.md says how).
//
// Usage: node bench/web/frame-profile.mjs [SITE]   (default: build-web)
// Environment: LONG_MS (default 50), SECONDS (traced after the first frame, default 8), TOP
// (functions a frame, default 12), SAMPLES=0 (the frames alone, at their true lengths),
// NEW_GAME=1 (on through the tutorial to a new game), PLAY=1 (then drags, pause and resume),
// SAVED=1 (a saved board first), VIEWPORT (CSS pixels, default 320x568) and RATIO (the device
// pixel ratio, default 1; above 1 a phone's page: touch, mobile), GPU=1 (also what the other
// processes, the GPU's among them, spent the longest gaps on), TRACE_OUT (a file for the whole
// trace, which Chromium's trace viewers open).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { SiteServer, BLANK } from '../../tests/web/lib/server.mjs';
import { launchBrowser, watchedPage } from '../../tests/web/lib/browser.mjs';
import { AT, Game, cell } from '../../tests/web/lib/game.mjs';

const site = resolve(process.argv[2] || 'build-web');
const longMs = Number(process.env.LONG_MS || 50);
const seconds = Number(process.env.SECONDS || 8);
const top = Number(process.env.TOP || 12);
const [vw, vh] = (process.env.VIEWPORT || '320x568').split('x').map(Number);
const ratio = Number(process.env.RATIO || 1);
const viewport = { width: vw, height: vh, deviceScaleFactor: ratio, hasTouch: true, ...(ratio > 1 ? { isMobile: true } : {}) };

const server = new SiteServer(site);
await server.start();
const profile = mkdtempSync(join(tmpdir(), 'numbrook-profile-'));
const browser = await launchBrowser(profile);
const page = await watchedPage(browser, server.origin, viewport);
const game = new Game(page);
if (process.env.SAVED) {
  const board = {
    hasSeenTutorial: true, palette: 0, savedScore: 12, pieces: [{ x: 81, y: 519, vert: false, first: 3, second: 4 }],
    numberList: [2, 3, 4, 5, 6, 7, 8], currentVPiece: { first: 1, second: 9 }, currentHPiece: { first: 7, second: 8 },
    hasFlip: true, flipCountdown: 0, normalScore: 40,
  };
  // A fresh profile has no store to replace until the game has saved one: the tutorial's end does.
  await page.goto(`${server.origin}/`);
  await game.waitForFirstDraw();
  await new Promise((r) => setTimeout(r, 5000));
  await game.throughTutorial(300);
  await game.waitForStore('the tutorial seen', (s) => s && s.hasSeenTutorial);
  await page.goto(`${server.origin}${BLANK}`);
  await game.replaceSavedStore(JSON.stringify(board));
}

await page.tracing.start({
  // The sampler slows the page several times over: SAMPLES=0 gives the frames' true lengths.
  categories: ['devtools.timeline', 'v8.execute', 'toplevel',
               ...(process.env.SAMPLES === '0' ? [] : ['disabled-by-default-v8.cpu_profiler']),
               ...(process.env.GPU ? ['gpu', 'disabled-by-default-gpu.service', 'viz'] : [])],
});
await page.goto(`${server.origin}/`);
game.moved();
await game.waitForFirstDraw();
await new Promise((r) => setTimeout(r, seconds * 1000));
if (process.env.NEW_GAME) {
  // On into the game view, as the journey goes: the tutorial's pages, the title, a new game.
  if (!process.env.SAVED) await game.throughTutorial(700);
  await new Promise((r) => setTimeout(r, 2000));
  await game.tap(AT.newGame);
  await new Promise((r) => setTimeout(r, 3000));
  if (process.env.PLAY) {
    for (const [from, col, row] of [[AT.trayHorizontal, 0, 0], [AT.trayVertical, 5, 0], [AT.trayHorizontal, 2, 5]]) {
      await game.drag(from, cell(col, row));
      await new Promise((r) => setTimeout(r, 800));
    }
    await game.tap(AT.score);
    await new Promise((r) => setTimeout(r, 2500));
    await game.tap(AT.resume);
    await new Promise((r) => setTimeout(r, 2500));
  }
}
const traceText = Buffer.from(await page.tracing.stop()).toString('utf8');
if (process.env.TRACE_OUT) writeFileSync(process.env.TRACE_OUT, traceText);
const trace = JSON.parse(traceText);
await browser.close();
rmSync(profile, { recursive: true, force: true });
await server.stop();

const events = trace.traceEvents || trace;
// The page's main thread: the one that ran the animation frames.
const frames = events.filter((e) => e.name === 'FireAnimationFrame' && e.ph === 'X');
const tid = frames.length ? frames[0].tid : null;
const pid = frames.length ? frames[0].pid : null;

// CPU samples: the profile's chunks give nodes (id, callFrame, parent) and time deltas.
const nodes = new Map();
const samples = []; // { ts, node }
// The main thread's profile only: the audio worklet's thread is sampled in the same process.
const mainProfiles = new Set(events.filter((e) => e.name === 'Profile' && e.pid === pid && e.tid === tid).map((e) => e.id));
for (const e of events) {
  if (e.pid !== pid || e.name !== 'ProfileChunk') continue;
  if (mainProfiles.size && !mainProfiles.has(e.id)) continue;
  const data = e.args.data;
  const cpu = data.cpuProfile || {};
  for (const n of cpu.nodes || []) nodes.set(n.id, n);
  const deltas = data.timeDeltas || [];
  (cpu.samples || []).forEach((id, i) => samples.push({ id, delta: deltas[i] || 0, chunk: e }));
}
// Each profile's deltas run on from its 'Profile' event's start time.
const starts = new Map(events.filter((e) => e.name === 'Profile' && e.pid === pid).map((e) => [e.id, e.args.data.startTime]));
{
  const clock = new Map();
  for (const s of samples) {
    const key = s.chunk.id;
    const t = (clock.has(key) ? clock.get(key) : starts.get(key) ?? 0) + s.delta;
    clock.set(key, t);
    s.ts = t;
  }
}
samples.sort((a, b) => a.ts - b.ts);
const nameOf = (id) => {
  const n = nodes.get(id);
  if (!n) return '?';
  const f = n.callFrame;
  // Without the parameter lists and templates' arguments: long, and the same for every frame.
  const name = (f.functionName || `(${f.url ? f.url.split('/').pop() : 'anonymous'}:${f.lineNumber})`);
  return name.replace(/(?<=.)\(.*$/, '').replace(/<[^<>]*(<[^<>]*>[^<>]*)*>/g, '<>');
};
const parentOf = new Map();
for (const n of nodes.values()) for (const c of n.children || []) parentOf.set(c, n.id);
for (const n of nodes.values()) if (n.parent !== undefined) parentOf.set(n.id, n.parent);
const stackOf = (id) => {
  const out = [];
  for (let at = id; at !== undefined; at = parentOf.get(at)) out.push(nameOf(at));
  return out; // innermost first
};

const first = frames.find((f) => f.tid === tid);
const long = frames.filter((f) => f.tid === tid && f.dur / 1000 >= longMs);
const t0 = first ? first.ts : 0;
{
  // Between the starts of consecutive animation frames: where the page drew nothing.
  const mine = frames.filter((f) => f.tid === tid).sort((a, b) => a.ts - b.ts);
  const gaps = mine.slice(1).map((f, i) => ({ gap: (f.ts - mine[i].ts) / 1000, at: (mine[i].ts - t0) / 1000 }));
  gaps.sort((a, b) => b.gap - a.gap);
  console.log('longest gaps between animation frames, with the main thread\'s busy time in them and its longest tasks:');
  // The main thread's tasks (RunTask) and what they ran, to tell the page's own work from a wait.
  // Newer browsers name the task 'ThreadControllerImpl::RunTask'.
  const mainX = events.filter((e) => e.tid === tid && e.pid === pid && e.ph === 'X');
  const taskName = mainX.some((e) => e.name === 'RunTask') ? 'RunTask' : 'ThreadControllerImpl::RunTask';
  const tasks = mainX.filter((e) => e.name === taskName);
  // With GPU=1, the longest work of the other processes (the GPU process's) in each gap.
  const gpu = process.env.GPU ? events.filter((e) => e.pid !== pid && e.ph === 'X' && e.dur > 5000 && !/RunTask|ThreadController/.test(e.name)) : [];
  const inner = mainX.filter((e) => !/RunTask$/.test(e.name) && e.dur > 2000);
  for (const g of gaps.slice(0, 5)) {
    const from = t0 + g.at * 1000, to = from + g.gap * 1000;
    const clip = (e) => Math.max(0, Math.min(to, e.ts + e.dur) - Math.max(from, e.ts));
    const busy = tasks.reduce((sum, e) => sum + clip(e), 0) / 1000;
    const named = new Map();
    for (const e of inner) { const c = clip(e); if (c > 0) named.set(e.name, (named.get(e.name) || 0) + c); }
    const names = [...named].sort((a, b) => b[1] - a[1]).slice(0, 5).map(([n, c]) => `${n} ${(c / 1000).toFixed(0)}`).join(', ');
    console.log(`  ${g.gap.toFixed(0)} ms at +${g.at.toFixed(0)} ms: main thread busy ${busy.toFixed(0)} ms (${names})`);
    if (gpu.length) {
      const spent = new Map();
      for (const e of gpu) { const c = clip(e); if (c > 0) spent.set(e.name, (spent.get(e.name) || 0) + c); }
      console.log('    other processes: ' + [...spent].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([n, c]) => `${n} ${(c / 1000).toFixed(0)}`).join(', '));
    }
  }
}
console.log(`${frames.length} animation frames traced, ${samples.length} CPU samples; frames of ${longMs} ms or more:`);
for (const f of long) {
  const inside = samples.filter((s) => s.ts >= f.ts && s.ts <= f.ts + f.dur);
  const interval = inside.length > 1 ? (inside[inside.length - 1].ts - inside[0].ts) / (inside.length - 1) / 1000 : 0;
  const self = new Map(), total = new Map();
  for (const s of inside) {
    const stack = stackOf(s.id);
    self.set(stack[0], (self.get(stack[0]) || 0) + 1);
    for (const name of new Set(stack)) total.set(name, (total.get(name) || 0) + 1);
  }
  const ms = (count) => `${(count * interval).toFixed(1)} ms`;
  console.log(`\nframe at +${((f.ts - t0) / 1000).toFixed(0)} ms: ${(f.dur / 1000).toFixed(1)} ms, ${inside.length} samples`);
  console.log('  self: ' + [...self].sort((a, b) => b[1] - a[1]).slice(0, top).map(([n, c]) => `${n} ${ms(c)}`).join(', '));
  // Plumbing (calls between JavaScript and wasm, the standard library's wrappers) is left out.
  const plumbing = /^(std::|invoke_|js-to-wasm|wasm-to-js|\(|dynCall|callUserCallback|runIter|Browser_|getWasmTableEntry|byn\$)/;
  console.log('  total: ' + [...total].filter(([n]) => !plumbing.test(n)).sort((a, b) => b[1] - a[1]).slice(0, top * 3)
    .map(([n, c]) => `${n} ${ms(c)}`).join(', '));
}
