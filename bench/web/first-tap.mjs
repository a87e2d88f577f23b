// Time to the first frame, and the frame gap at the player's first tap, in headless Chromium: the
// page makes its audio context at that tap. A benchmark, not a test: it prints figures.
// Usage: node bench/web/first-tap.mjs [SITE]   (default: build-web); LOADS (default 5).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { SiteServer } from '../../tests/web/lib/server.mjs';
import { launchBrowser, watchedPage } from '../../tests/web/lib/browser.mjs';
import { AT, Game } from '../../tests/web/lib/game.mjs';

const site = resolve(process.argv[2] || 'build-web');
const loads = Number(process.env.LOADS || 5);
const viewport = { width: 320, height: 568, deviceScaleFactor: 1, hasTouch: true };
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };

const server = new SiteServer(site);
await server.start();
const firsts = [], gaps = [], contexts = [];
for (let i = 0; i < loads; i++) {
  const profile = mkdtempSync(join(tmpdir(), 'numbrook-first-tap-'));
  const browser = await launchBrowser(profile);
  const page = await watchedPage(browser, server.origin, viewport);
  await page.goto(`${server.origin}/`);
  const game = new Game(page);
  await game.waitForFirstDraw();
  firsts.push(await game.run(() => window.__nb.firstDrawAt));
  // The tutorial at rest, then the first tap: the longest gap between drawn frames over the
  // second that follows it.
  await game.stillFrame('the tutorial at rest', () => true, 30_000);
  const from = await game.run(() => performance.now());
  await game.tap(AT.tutorial);
  await new Promise((r) => setTimeout(r, 1000));
  const { gap, made } = await game.run((t) => {
    const ts = window.__nb.frameTimes.filter((x) => x >= t - 20);
    let g = 0;
    for (let k = 1; k < ts.length; k++) g = Math.max(g, ts[k] - ts[k - 1]);
    return { gap: g, made: window.__nb.audio.contexts };
  }, from);
  gaps.push(gap);
  contexts.push(made);
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
await server.stop();
console.log(`navigation to the first drawn frame, ${loads} fresh loads: median ${median(firsts).toFixed(0)} ms ` +
  `(${firsts.map((x) => x.toFixed(0)).join(', ')})`);
console.log(`longest frame gap within a second of the first tap: median ${median(gaps).toFixed(0)} ms ` +
  `(${gaps.map((x) => x.toFixed(0)).join(', ')}); audio contexts after it: ${contexts.join(', ')}`);
