// The engine's gallery built for browsers (`make web-examples`): the index page, then every
// example's own site on a desktop's screen and on a phone's at pixel ratios 2 and 3, each a
// first visit in a browser context of its own: it loads with no console error, policy violation
// or request elsewhere, draws its first frame without ending, what it draws is more than its
// background, its picture covers the whole canvas at the screen's pixel ratio, and its wasm heap
// stays within a phone's means. The shots are
// left in test-output/<name>-<ratio>x.png. Skipped when the gallery was not built.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe } from 'node:test';
import { launchBrowser, watchWorkers, watchedPage } from './lib/browser.mjs';
import { Game, UNDRAWN, poll } from './lib/game.mjs';
import { shareNotColour } from './lib/png.mjs';
import { CSP, SiteServer } from './lib/server.mjs';
import { HEAP_LIMIT, heapPeak } from './lib/heap.mjs';
import { check } from './lib/session.mjs';

// Empty: the gallery was not built for this run.
const given = process.env.WEB_EXAMPLES;
const SITES = given === undefined ? resolve('../../build-web-examples') : given && resolve(given);
const SCREENS = [
  { width: 640, height: 480, deviceScaleFactor: 1 },
  { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
  { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
];
// A frame of the background alone, or nearly (a lone line of text is more), is a blank frame.
const LEAST_DRAWN = 0.005;

// The examples the last build made: those its index links.
const INDEX = SITES && join(SITES, 'index.html');
const examples = INDEX && existsSync(INDEX)
  ? [...readFileSync(INDEX, 'utf8').matchAll(/<a href="([^"/]+)\/"/g)].map((m) => m[1])
  : [];

describe('the engine\'s examples in the browser', { skip: examples.length ? false : `no examples built${SITES ? ` in ${SITES}` : ''}` }, () => {
  let server = null;
  let browser = null;
  let current = null;
  const problems = [];
  const page = () => current;

  before(async () => {
    server = new SiteServer(SITES);
    await server.start();
    browser = await launchBrowser(undefined);
    watchWorkers(browser, server.origin, problems);
  });
  after(async () => {
    if (browser) await browser.close().catch(() => {});
    if (server) await server.stop();
  });

  async function open(path, viewport = SCREENS[0]) {
    // A browser context of its own, so that each screen is a first visit, with nothing cached.
    const context = await browser.createBrowserContext();
    current = await watchedPage(context, server.origin, viewport);
    current.once('close', () => context.close().catch(() => {}));
    // The examples draw with SDL's software renderer, not WebGL: the program's own events on
    // the page tell when its first frame is drawn, or that it ended.
    await current.evaluateOnNewDocument(() => {
      const seen = (window.__example = { started: null, ended: null });
      document.addEventListener('cindergrid-started', () => { seen.started = performance.now(); });
      document.addEventListener('cindergrid-ended', (e) => { seen.ended = e.detail || '(no error)'; });
    });
    const response = await current.goto(`${server.origin}${path}`, { waitUntil: 'load' });
    assert.equal(response.status(), 200, `${path}: ${response.status()}`);
    assert.equal(response.headers()['content-security-policy'], CSP);
    return current;
  }

  check('the index loads clean and links a site for each example', page, async () => {
    const index = await open('/');
    for (const name of examples) assert.ok(existsSync(join(SITES, name, 'sw.js')), `${name}/ holds no site`);
    assert.deepEqual([...problems, ...index.watch.problems], []);
    assert.deepEqual(await index.evaluate(() => window.__nb.csp), [], 'policy violations');
    await index.close();
  });

  for (const name of examples) {
    for (const screen of SCREENS) {
      const ratio = screen.deviceScaleFactor;
      check(`${name} starts, draws and fills its canvas on a ${screen.width} x ${screen.height} screen at pixel ratio ${ratio}`, page, async () => {
        const background = JSON.parse(readFileSync(join(SITES, name, 'manifest.webmanifest'), 'utf8'))
          .background_color.slice(1).toLowerCase();
        const game = new Game(await open(`/${name}/`, screen));
        const seen = await poll('the first frame drawn', () => game.run(() =>
          window.__example.started !== null || window.__example.ended !== null ? window.__example : null),
        { timeout: 60_000, interval: 50 });
        assert.equal(seen.ended, null, `the program ended: ${seen.ended}`);
        await game.frames(30);
        const image = await game.fillsCanvas(ratio);
        writeFileSync(join(SITES, 'test-output', `${name}-${ratio}x.png`), image.png);
        const drawn = shareNotColour(image, background, UNDRAWN);
        assert.ok(drawn >= LEAST_DRAWN,
          `only ${(100 * drawn).toFixed(2)}% of the canvas is not the background #${background}`);
        const peak = await heapPeak(game);
        assert.ok(peak <= HEAP_LIMIT, `the wasm heap grew to ${(peak / 1048576).toFixed(1)} MiB`);
        assert.deepEqual([...problems, ...current.watch.problems], []);
        assert.deepEqual(await game.run(() => window.__nb.csp), [], 'policy violations');
        await current.close();
      });
    }
  }
});
