// Whatever the window's flags, the picture fills the canvas at the screen's pixel ratio: when it
// opens on a phone, after the first tap, and after the page is resized. The browser tests' own
// program (tests/web/flags/, which scripts/web/examples.sh builds) takes its flags from the page's
// address and draws a picture to every edge of its stage, in software (no WebGL call): the
// renderer the faults were in. WebGL at each ratio is game.test.mjs's; with HARDWARE here, the
// resize to another ratio on a loaded machine hung headless Chromium in two runs of four.
// The program is built against the installed engine as a user's is: an engine error it meets
// stops the page with the error's own text. Skipped when the program was not built.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe } from 'node:test';
import { launchBrowser, watchedPage } from './lib/browser.mjs';
import { Game, poll } from './lib/game.mjs';
import { SiteServer } from './lib/server.mjs';
import { check } from './lib/session.mjs';

const SITE = resolve(process.env.WEB_FLAGS_SITE
  || '../../build-web-examples-tree/test-sites/web_flags');
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
// The same kind of device (a change would reload the page), turned and at another ratio.
const TURNED = { ...PHONE, width: 844, height: 390, deviceScaleFactor: 2 };

// fw::Lib's window flags.
const FULLSCREEN = 1, BORDERLESS = 2, RESIZABLE = 4, VSYNC = 16;
const CASES = [
  ['none', 0],
  ['VSYNC', VSYNC],
  ['FULLSCREEN', FULLSCREEN],
  ['BORDERLESS', BORDERLESS],
  ['RESIZABLE', RESIZABLE],
];

describe('the window\'s flags in the browser', { skip: existsSync(join(SITE, 'index.html')) ? false : `no program built in ${SITE}` }, () => {
  let server = null, browser = null, current = null;
  const page = () => current;

  before(async () => {
    server = new SiteServer(SITE);
    await server.start();
    browser = await launchBrowser(undefined);
  });
  after(async () => {
    if (browser) await browser.close().catch(() => {});
    if (server) await server.stop();
  });

  for (const [name, flags] of CASES) {
    check(`with ${name}, the picture fills the canvas on opening, after a tap and after a resize`, page, async () => {
      current = await watchedPage(browser, server.origin, PHONE);
      await current.evaluateOnNewDocument(() => {
        window.__started = false;
        document.addEventListener('cindergrid-started', () => { window.__started = true; });
      });
      await current.goto(`${server.origin}/?flags=${flags}`, { waitUntil: 'load' });
      const game = new Game(current);
      await poll('the first frame drawn', () => game.run(() => window.__started), { timeout: 60_000, interval: 50 });
      await game.frames(5);
      await game.fillsCanvas(PHONE.deviceScaleFactor);

      const r = await game.canvasRect();
      await current.mouse.click(r.x + r.width / 2, r.y + r.height / 2);
      await game.frames(5);
      assert.equal(await game.run(() => document.fullscreenElement === null), true, 'the page went full screen');
      await game.fillsCanvas(PHONE.deviceScaleFactor);

      await current.setViewport(TURNED);
      await game.frames(5);
      game.moved();
      await game.fillsCanvas(TURNED.deviceScaleFactor);

      assert.equal(await game.run(() => window.__nb.frameTimes.length), 0, 'drew with WebGL');
      assert.deepEqual(current.watch.problems, []);
      await current.close();
    });
  }

  check('an engine error stops the page with its text', page, async () => {
    current = await watchedPage(browser, server.origin, PHONE);
    await current.goto(`${server.origin}/?missing`, { waitUntil: 'load' });
    await poll('the page stopped', () => current.evaluate(() => document.body.classList.contains('failed')),
      { timeout: 60_000 });
    const status = await current.$eval('#status', (e) => e.textContent);
    assert.match(status, /^Window flags stopped: Could not load the image asset "images\/missing\.png"/);
    await current.close();
  });
});
