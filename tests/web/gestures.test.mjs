// A finger plays an engine user's game in the browser: the browser's own touch events (as a phone
// sends them) reach the engine, which knows of touch from the first one on (a browser shows no
// touch device before it), and each gesture kind is recognised: tap, double tap, long press,
// move, pinch and two-finger tap. The browser tests' own program (tests/web/gestures/, which
// scripts/web/examples.sh builds) turns the gestures on and tells the page what it saw. Skipped
// when the program was not built.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe } from 'node:test';
import { launchBrowser, watchedPage } from './lib/browser.mjs';
import { Game, poll } from './lib/game.mjs';
import { SiteServer } from './lib/server.mjs';
import { check } from './lib/session.mjs';

const SITE = resolve(process.env.WEB_GESTURES_SITE
  || '../../build-web-examples-tree/test-sites/web_gestures');
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const STAGE = { width: 300, height: 400 };

describe('gestures by finger in the browser', { skip: existsSync(join(SITE, 'index.html')) ? false : `no program built in ${SITE}` }, () => {
  let server = null, browser = null, page = null, game = null, cdp = null;

  before(async () => {
    server = new SiteServer(SITE);
    await server.start();
    browser = await launchBrowser(undefined);
    page = await watchedPage(browser, server.origin, PHONE);
    await page.evaluateOnNewDocument(() => {
      window.__started = false;
      document.addEventListener('cindergrid-started', () => { window.__started = true; });
    });
    await page.goto(server.origin, { waitUntil: 'load' });
    game = new Game(page);
    await poll('the first frame drawn', () => game.run(() => window.__started), { timeout: 60_000, interval: 50 });
    cdp = await page.createCDPSession();
  });
  after(async () => {
    if (browser) await browser.close().catch(() => {});
    if (server) await server.stop();
  });

  // Fingers at stage places: [[x, y], ...] with ids 1, 2, ... in order; none lifts them all.
  async function fingers(type, places = []) {
    const r = game.rect || (game.rect = await game.canvasRect());
    const touchPoints = places.map(([x, y], i) => ({
      x: r.x + (x * r.width) / STAGE.width, y: r.y + (y * r.height) / STAGE.height, id: i + 1, radiusX: 4, radiusY: 4, force: 1,
    }));
    await cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  }
  const seen = () => game.run(() => (window.__gestures || []).map((g) => g.kind));
  const down = (n) => poll(`${n} finger(s) down in the engine`,
    () => game.run((count) => window.__touch && window.__touch.down === count, n), { interval: 20 });
  const began = (kind) => poll(`a ${kind} seen`, async () => (await seen()).includes(kind), { interval: 20 });
  // One finger down and up again, once the engine has counted it.
  async function tap([x, y]) {
    await fingers('touchStart', [[x, y]]);
    await down(1);
    await fingers('touchEnd');
  }
  // A fresh start for the next case: the double-tap window (half a second) closed, nothing seen.
  async function settle() {
    await down(0);
    await game.frames(45);
    await game.run(() => { window.__gestures = []; });
  }
  const page_ = () => page;

  check('touch is known once the first finger arrives', page_, async () => {
    assert.equal(await game.run(() => window.__touch.supported), false, 'touch known before any touch');
    await tap([150, 200]);
    await began('tap');
    assert.equal(await game.run(() => window.__touch.supported), true);
    assert.deepEqual(await seen(), ['tap']);
    const [g] = await game.run(() => window.__gestures);
    assert.ok(Math.abs(g.x - 150) <= 1 && Math.abs(g.y - 200) <= 1, `the tap at ${g.x}, ${g.y}`);
    await settle();
  });

  check('two quick taps: a tap, then a double tap', page_, async () => {
    await tap([150, 200]);
    await began('tap');
    await tap([152, 200]);
    await began('double');
    assert.deepEqual(await seen(), ['tap', 'double']);
    await settle();
  });

  check('a finger held still: a long press while it is down, and its lift is no tap', page_, async () => {
    await fingers('touchStart', [[150, 200]]);
    await began('long');
    await fingers('touchEnd');
    await down(0);
    await game.frames(10);
    assert.deepEqual(await seen(), ['long']);
    await settle();
  });

  check('a finger moved: a move, and its lift is no tap', page_, async () => {
    await fingers('touchStart', [[100, 100]]);
    await down(1);
    for (let i = 1; i <= 8; ++i) {
      await fingers('touchMove', [[100 + 10 * i, 100 + 5 * i]]);
      await game.frames(1);
    }
    await began('move');
    await fingers('touchEnd');
    await down(0);
    await game.frames(10);
    assert.deepEqual(await seen(), ['move']);
    await settle();
  });

  check('two fingers spread: a pinch', page_, async () => {
    await fingers('touchStart', [[120, 200], [180, 200]]);
    await down(2);
    for (let i = 1; i <= 6; ++i) {
      await fingers('touchMove', [[120 - 10 * i, 200], [180 + 10 * i, 200]]);
      await game.frames(1);
    }
    await began('pinch');
    await fingers('touchEnd');
    await down(0);
    await game.frames(10);
    assert.deepEqual(await seen(), ['pinch']);
    const pinch = (await game.run(() => window.__gestures))[0];
    assert.ok(pinch.magnitude > 0 && pinch.magnitude < 1, `spread fingers give a magnitude below 1: ${pinch.magnitude}`);
    assert.ok(Math.abs(pinch.x - 150) <= 1, `the pinch's middle at ${pinch.x}`);
    await settle();
  });

  check('two fingers down and up: a two-finger tap', page_, async () => {
    await fingers('touchStart', [[120, 200], [180, 200]]);
    await down(2);
    await fingers('touchEnd');
    await began('two');
    await down(0);
    await game.frames(10);
    assert.deepEqual(await seen(), ['two']);
    assert.deepEqual(page.watch.problems, []);
  });
});
