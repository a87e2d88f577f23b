// The wasm heap's peak on a phone's screen (390 x 844 CSS px) at pixel ratios 1, 2 and 3: for the
// game over a first visit (splash, the tutorial's pages, a new game, drags, pause) and for each
// example of the engine's gallery (its first frames, then taps and a drag in the middle of its
// canvas). The heap only grows, so its size at the end of a session is its peak. For the game it
// also prints the longest gap between drawn frames once the page shows it, which holding less memory
// must not lengthen. A benchmark, not a test: it prints figures; the browser tests hold the game
// and the gallery to HEAP_LIMIT.
//
// Usage: node bench/web/memory-bench.mjs [SITE] [GALLERY]
//   SITE     the game's site (default build-web; "-" for none)
//   GALLERY  the gallery's sites, as `make web-examples` builds them (default: none)
// Environment: RATIOS (default "1 2 3"), EXAMPLES (names, default: every one the gallery's index
// links), JSON=1 (one line of JSON with every figure at the end).
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { SiteServer } from '../../tests/web/lib/server.mjs';
import { launchBrowser, watchedPage } from '../../tests/web/lib/browser.mjs';
import { AT, Game, cell, poll } from '../../tests/web/lib/game.mjs';
import { HEAP_LIMIT, heapPeak } from '../../tests/web/lib/heap.mjs';

const siteArg = process.argv[2] || 'build-web';
const site = siteArg === '-' ? null : resolve(siteArg);
const gallery = process.argv[3] ? resolve(process.argv[3]) : null;
const ratios = (process.env.RATIOS || '1 2 3').split(/\s+/).filter(Boolean).map(Number);
const phone = (ratio) => ({ width: 390, height: 844, deviceScaleFactor: ratio, isMobile: true, hasTouch: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const figures = { limit: HEAP_LIMIT, game: {}, gallery: {} };

// A first visit each: a profile of its own.
async function withPage(server, viewport, fn) {
  const profile = mkdtempSync(join(tmpdir(), 'numbrook-heap-'));
  const browser = await launchBrowser(profile);
  try {
    const page = await watchedPage(browser, server.origin, viewport);
    const result = await fn(page);
    if (page.watch.problems.length) console.log(`  problems seen in the page: ${page.watch.problems.join('; ')}`);
    return result;
  } finally {
    await browser.close().catch(() => {});
    rmSync(profile, { recursive: true, force: true });
  }
}

async function gameSession(server, ratio) {
  return withPage(server, phone(ratio), async (page) => {
    const game = new Game(page);
    const marks = [];
    const mark = async (name) => marks.push([name, await heapPeak(game)]);
    // Frames count from the page showing the game: the loading screen covers those before.
    await page.evaluateOnNewDocument(() => {
      document.addEventListener('cindergrid-started', () => { window.__shownAt = performance.now(); });
    });
    await page.goto(`${server.origin}/`);
    await game.waitForFirstDraw();
    await sleep(3000);
    await mark('splash');
    await game.throughTutorial(500, (p) => game.touchTap(p));
    await mark('tutorial');
    // Looks at a still screen take seconds at ratio 3: the game's own pace instead, as
    // web-bench.mjs plays it.
    await sleep(2000);
    await game.touchTap(AT.newGame);
    await sleep(2500);
    await mark('new game');
    for (const [from, col, row] of [[AT.trayHorizontal, 0, 0], [AT.trayVertical, 5, 0], [AT.trayHorizontal, 2, 5]]) {
      await game.touchDrag(from, cell(col, row));
      await sleep(700);
    }
    await mark('play');
    await game.touchTap(AT.score);
    await sleep(2000);
    await mark('pause');
    // What holding less costs in time: the longest gap between drawn frames after the first.
    const gap = await game.run(() => {
      const t = window.__nb.frameTimes.filter((f) => f >= window.__shownAt);
      let most = 0, at = 0;
      for (let i = 1; i < t.length; i++) if (t[i] - t[i - 1] > most) [most, at] = [t[i] - t[i - 1], t[i - 1] - window.__shownAt];
      return { most, at };
    });
    marks.gap = gap;
    return marks;
  });
}

async function exampleSession(server, name, ratio) {
  return withPage(server, phone(ratio), async (page) => {
    const game = new Game(page);
    await page.evaluateOnNewDocument(() => {
      const seen = (window.__example = { started: null, ended: null });
      document.addEventListener('cindergrid-started', () => { seen.started = performance.now(); });
      document.addEventListener('cindergrid-ended', (e) => { seen.ended = e.detail || '(no error)'; });
    });
    await page.goto(`${server.origin}/${name}/`);
    const seen = await poll('the first frame drawn', () => game.run(() =>
      window.__example.started !== null || window.__example.ended !== null ? window.__example : null),
    { timeout: 60_000, interval: 50 });
    if (seen.ended !== null) console.log(`  ${name} ended: ${seen.ended}`);
    await game.frames(60);
    const first = await heapPeak(game);
    // Played a little: taps and a drag across the middle, as a finger would.
    for (const p of [[160, 284], [100, 200], [220, 380]]) await game.touchTap(p);
    await game.touchDrag([80, 284], [240, 284]);
    await game.frames(60);
    return [['first frames', first], ['played', await heapPeak(game)]];
  });
}

function show(label, marks) {
  const peak = marks[marks.length - 1][1];
  const over = peak > HEAP_LIMIT ? `  OVER the ${mib(HEAP_LIMIT)} limit` : '';
  console.log(`  ${label.padEnd(28)} peak ${mib(peak).padStart(10)}   ` +
    marks.map(([n, b]) => `${n} ${mib(b)}`).join(', ') + over +
    (marks.gap === undefined ? '' : `; longest frame gap ${marks.gap.most.toFixed(0)} ms, ${(marks.gap.at / 1000).toFixed(1)} s after the page showed it`));
  return peak;
}

if (site) {
  const server = new SiteServer(site);
  await server.start();
  console.log(`The game (${site}), wasm heap on a 390 x 844 phone:`);
  for (const ratio of ratios) figures.game[ratio] = show(`pixel ratio ${ratio}`, await gameSession(server, ratio));
  await server.stop();
}

if (gallery) {
  const index = join(gallery, 'index.html');
  const linked = existsSync(index) ? [...readFileSync(index, 'utf8').matchAll(/<a href="([^"/]+)\/"/g)].map((m) => m[1]) : [];
  const names = process.env.EXAMPLES ? process.env.EXAMPLES.split(/\s+/).filter(Boolean) : linked;
  const server = new SiteServer(gallery);
  await server.start();
  console.log(`The gallery (${gallery}), wasm heap on a 390 x 844 phone:`);
  for (const name of names) {
    figures.gallery[name] = {};
    for (const ratio of ratios)
      figures.gallery[name][ratio] = show(`${name} at ratio ${ratio}`, await exampleSession(server, name, ratio));
  }
  await server.stop();
}

if (process.env.JSON) console.log(JSON.stringify(figures));
