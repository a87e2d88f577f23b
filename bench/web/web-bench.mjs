// The web build's figures in headless Chromium (SwiftShader's WebGL) on this machine: what the
// page downloads before its first frame (raw and gzipped), the time from navigation to the
// first drawn frame, the longest gaps between frames over a scripted journey, the game's own
// work per frame, and the peak of the wasm memory. A benchmark, not a test: it prints figures.
//
// The journey is the desktop's (scripts/bench-journey.sh), played at the same pace:
//   A  a first visit: splash, the tutorial's pages, the title (idle), nine palette changes, a
//      new game (idle), six drags, a flip, pause, resume;
//   B  a saved board with a group of three ready to clear and one of two that a drag completes:
//      title, resume, clear, drag, clear, flip, pause.
// Frames count from the first one drawn after the page showed the game (the event
// "cindergrid-started", at the end of the frame that opened the window): until then the page's
// loading screen covers the canvas, and the start-up's work is part of the time to the first frame.
// "Own work" is the time spent in the game's animation-frame callback (performance.now() around
// it): input, timers, the engine's and the game's update and the draw calls handed to WebGL.
// The GPU process's rasterising (SwiftShader) is not in it, as the desktop's present is not in
// its own work.
//
// Usage: node bench/web/web-bench.mjs [SITE]   (default: build-web)
// Environment: LOADS (navigations timed for the first frame, default 5), IDLE_SECONDS (each
// idle measurement, default 4), JSON=1 (one line of JSON with every figure at the end),
// VIEWPORT (CSS pixels, default 320x568, e.g. 390x844 for a phone) and RATIO (the device pixel
// ratio, default 1; above 1 the page is a phone's: touch, mobile), GAPS (the longest gaps
// printed, default 3), RUNS (default "A B").
import { readFileSync, statSync, mkdtempSync, rmSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { SiteServer, BLANK } from '../../tests/web/lib/server.mjs';
import { launchBrowser, watchedPage } from '../../tests/web/lib/browser.mjs';
import { AT, Game, cell } from '../../tests/web/lib/game.mjs';

const site = resolve(process.argv[2] || 'build-web');
const loads = Number(process.env.LOADS || 5);
const idleSeconds = Number(process.env.IDLE_SECONDS || 4);
const [vw, vh] = (process.env.VIEWPORT || '320x568').split('x').map(Number);
const ratio = Number(process.env.RATIO || 1);
const viewport = { width: vw, height: vh, deviceScaleFactor: ratio, hasTouch: true, ...(ratio > 1 ? { isMobile: true } : {}) };
const gapCount = Number(process.env.GAPS || 3);
const journeys = (process.env.RUNS || 'A B').split(/\s+/).filter(Boolean);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN; };
const figures = {};

const server = new SiteServer(site);
await server.start();

// The page's time when it showed the game, in window.__shownAt.
const watchShown = (page) => page.evaluateOnNewDocument(() => {
  document.addEventListener('cindergrid-started', () => { window.__shownAt = performance.now(); });
});

// The end of the first frame drawn after the game showed, from the navigation's start.
async function firstShownDraw(game) {
  await game.waitForFirstDraw();
  for (const until = Date.now() + 60_000; Date.now() < until;) {
    const end = await game.run(() => {
      const nb = window.__nb, shown = window.__shownAt;
      if (shown === undefined) return null;
      const i = nb.frameStarts.findIndex((t) => t >= shown);
      return i < 0 ? null : nb.frameTimes[i] + nb.frameWork[i];
    });
    if (end !== null) return end;
    await sleep(50);
  }
  throw new Error('no frame drawn within a minute of the page showing the game');
}

async function freshBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'numbrook-bench-'));
  const browser = await launchBrowser(profile);
  return { browser, done: async () => { await browser.close(); rmSync(profile, { recursive: true, force: true }); } };
}

// --- What the page downloads before its first frame, and how long that frame takes. ---
// Every response that finished before the first frame, the service worker's included, with
// the bytes that crossed the network (the server compresses with gzip).
function recordDownloads(session, who, into) {
  const urls = new Map();
  session.on('Network.requestWillBeSent', ({ requestId, request }) => urls.set(requestId, request.url));
  session.on('Network.loadingFinished', ({ requestId, encodedDataLength }) =>
    into.push({ who, url: urls.get(requestId), bytes: encodedDataLength, at: Date.now() }));
  return session.send('Network.enable');
}

async function firstFrame() {
  const { browser, done } = await freshBrowser();
  const fetched = [];
  browser.on('targetcreated', async (target) => {
    if (target.type() === 'service_worker')
      await recordDownloads(await target.createCDPSession(), 'worker', fetched).catch(() => {});
  });
  const page = await watchedPage(browser, server.origin, viewport);
  await watchShown(page);
  await recordDownloads(await page.createCDPSession(), 'page', fetched);
  await page.goto(`${server.origin}/`);
  const game = new Game(page);
  const firstDraw = await firstShownDraw(game);
  const drawnAt = Date.now();
  await done();
  return { firstDraw, fetched: fetched.filter((f) => f.at <= drawnAt && f.url && !f.url.startsWith('data:')) };
}

const runs = [];
for (let i = 0; i < loads; i++) runs.push(await firstFrame());
const byPath = new Map();
for (const f of runs.length ? runs[0].fetched : []) {
  const path = new URL(f.url).pathname;
  const entry = byPath.get(path) || { page: 0, worker: 0, sent: 0 };
  entry[f.who]++;
  entry.sent += f.bytes;
  byPath.set(path, entry);
}
let raw = 0, gz = 0, sent = 0;
console.log('Downloaded before the first frame, first visit: size on disk, gzip -9, bytes sent by serve.py (gzip)');
console.log('and by whom (the page, the service worker filling its cache):');
for (const [path, e] of byPath) {
  const file = join(site, path.endsWith('/') ? path + 'index.html' : path);
  let size = 0, zipped = 0;
  try { size = statSync(file).size; zipped = gzipSync(readFileSync(file), { level: 9 }).length; } catch { /* not a file */ }
  raw += size; gz += zipped; sent += e.sent;
  const who = [e.page && `page x${e.page}`, e.worker && `worker x${e.worker}`].filter(Boolean).join(', ');
  console.log(`  ${path.padEnd(30)} ${(size / 1024).toFixed(1).padStart(8)} KiB ${(zipped / 1024).toFixed(1).padStart(8)} KiB ` +
    `${(e.sent / 1024).toFixed(1).padStart(8)} KiB sent  ${who}`);
}
console.log(`  ${'total (each file once)'.padEnd(30)} ${(raw / 1048576).toFixed(2).padStart(8)} MiB ${(gz / 1048576).toFixed(2).padStart(8)} MiB ` +
  `${(sent / 1048576).toFixed(2).padStart(8)} MiB sent in all`);
const firsts = runs.map((r) => r.firstDraw);
if (loads) console.log(`Navigation to the first drawn frame, fresh profile, ${loads} loads: median ${median(firsts).toFixed(0)} ms ` +
  `(min ${Math.min(...firsts).toFixed(0)}, max ${Math.max(...firsts).toFixed(0)})`);
Object.assign(figures, { files: [...byPath.keys()], rawBytes: raw, gzipBytes: gz, sentBytes: sent, firstFrameMs: firsts });

// --- The journey. ---
const { browser, done } = await freshBrowser();
const page = await watchedPage(browser, server.origin, viewport);
await watchShown(page);
const game = new Game(page);
const steps = [];
const step = async (name) => steps.push({ name, at: await game.run(() => performance.now()) });
const idle = async (name) => {
  await step(`idle-${name}`);
  await sleep(idleSeconds * 1000);
  await step(`after-idle-${name}`);
};
const dragH = (col, row) => game.drag(AT.trayHorizontal, cell(col, row));
const dragV = (col, row) => game.drag(AT.trayVertical, cell(col, row));
const tapPieceH = (col, row) => { const [x, y] = cell(col, row); return game.tap([x + 23, y]); };

async function report(run) {
  const { frameTimes, frameWork, memory } = await game.run(() => {
    const nb = window.__nb;
    // By the callback's start: the frame after the one that showed the game may carry an earlier
    // timestamp when that one ran late, and would be left out with whatever it stalled.
    const first = nb.frameStarts.findIndex((t) => t >= window.__shownAt);
    const from = first < 0 ? nb.frameTimes.length : first;
    return {
      frameTimes: nb.frameTimes.slice(from), frameWork: nb.frameWork.slice(from),
      memory: Math.max(0, ...nb.memories.map((m) => m.buffer.byteLength)),
    };
  });
  const where = (t) => {
    let s = 'before the first step';
    for (const st of steps) if (st.at <= t) s = `${st.name} +${((t - st.at) / 1000).toFixed(2)} s`;
    return s;
  };
  const gaps = [];
  for (let i = 1; i < frameTimes.length; i++) gaps.push({ gap: frameTimes[i] - frameTimes[i - 1], at: frameTimes[i - 1] });
  gaps.sort((a, b) => b.gap - a.gap);
  console.log(`run ${run}: ${frameTimes.length} drawn frames`);
  console.log(`  longest gaps between frames after the first: ${gaps.slice(0, gapCount).map((g) => `${g.gap.toFixed(0)} ms at ${where(g.at)}`).join(', ')}`);
  const top = frameWork.map((w, i) => ({ w, at: frameTimes[i] })).sort((a, b) => b.w - a.w).slice(0, 5);
  console.log(`  longest own work: ${top.map((f) => `${f.w.toFixed(1)} ms (${where(f.at)})`).join(', ')}`);
  const idles = {};
  for (const view of ['title', 'game']) {
    const a = steps.find((s) => s.name === `idle-${view}`), b = steps.find((s) => s.name === `after-idle-${view}`);
    if (!a || !b) continue;
    const work = frameWork.filter((_, i) => frameTimes[i] >= a.at && frameTimes[i] < b.at);
    const mean = work.reduce((x, y) => x + y, 0) / work.length;
    idles[view] = { frames: work.length, mean, median: median(work) };
    console.log(`  idle ${view}: ${work.length} frames, ${(work.length / idleSeconds).toFixed(1)} fps; own work per frame ` +
      `mean ${mean.toFixed(2)} ms, median ${median(work).toFixed(2)} ms`);
  }
  console.log(`  wasm memory at the end (its peak: it never shrinks): ${(memory / 1048576).toFixed(1)} MiB`);
  figures[run] = { frames: frameTimes.length, longestGapMs: gaps.length ? gaps[0].gap : 0, idles, memoryBytes: memory };
}

console.log(`Journeys at ${vw} x ${vh} CSS px, pixel ratio ${ratio}:`);
// Run A: a first visit.
if (journeys.includes('A')) {
await page.goto(`${server.origin}/`);
await step('start');
await firstShownDraw(game);
await step('tutorial');
await game.throughTutorial(700);
await sleep(2000);
await idle('title');
await step('palette');
for (let i = 0; i < 9; i++) { await game.tap(AT.palette); await sleep(500); }
await sleep(500);
await step('new-game');
await game.tap(AT.newGame);
await sleep(2500);
await idle('game');
await step('drags');
for (const [f, c, r] of [[dragH, 0, 0], [dragV, 5, 0], [dragH, 0, 5], [dragV, 5, 3], [dragH, 2, 2], [dragV, 3, 3]]) {
  await f(c, r);
  await sleep(800);
}
await step('flip');
await game.tap([61, 71]);
await sleep(1500);
await step('pause');
await game.tap(AT.score);
await sleep(2500);
await step('resume');
await game.tap(AT.resume);
await sleep(2500);
await report('A');
}

// Run B: a saved board with clears waiting (the desktop run's board).
if (journeys.includes('B')) {
const piece = (col, row, vert, first, second) => ({ x: 81 + 180 * col, y: 519 + 180 * row, vert, first, second });
const board = {
  hasSeenTutorial: true, palette: 0,
  pieces: [piece(0, 0, false, 3, 4), piece(0, 1, false, 4, 5), piece(0, 2, false, 5, 6), piece(3, 3, false, 6, 7)],
  savedScore: 12, numberList: [2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 6, 7, 8], currentVPiece: { first: 1, second: 9 },
  currentHPiece: { first: 7, second: 8 }, hasFlip: true, flipCountdown: 0, normalScore: 40,
};
await page.goto(`${server.origin}${BLANK}`);
await game.replaceSavedStore(JSON.stringify(board));
steps.length = 0;
await page.goto(`${server.origin}/`);
game.moved();
await step('start');
await firstShownDraw(game);
await sleep(4000); // the splash
await step('resume');
await game.tap(AT.resume);
await sleep(2500);
await step('clear-three');
await tapPieceH(0, 0);
await sleep(2500);
await step('drag');
await dragH(3, 4);
await sleep(1200);
await step('clear-two');
await tapPieceH(3, 3);
await sleep(3000);
await step('flip');
await game.tap([61, 71]);
await sleep(1500);
await step('pause');
await game.tap(AT.score);
await sleep(2500);
await report('B');
}

const problems = page.watch.problems;
if (problems.length) console.log(`problems seen in the page: ${problems.join('; ')}`);
await done();
await server.stop();
if (process.env.JSON) console.log(JSON.stringify(figures));
