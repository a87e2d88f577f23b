// What every browser test file shares: the site's folder and server, a fresh profile folder,
// the pages' problems, and a screenshot of the page whenever a test case fails.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { test } from 'node:test';
import { SiteServer } from './server.mjs';
import { launchBrowser, watchedPage, watchWorkers } from './browser.mjs';
import { Game } from './game.mjs';

export const SITE = resolve(process.env.WEB_SITE || 'build-web');
export const OUTPUT = join(SITE, 'test-output');
mkdirSync(OUTPUT, { recursive: true });

// The desktop game's window at a pixel ratio of 1: the browser draws what the desktop draws.
// Files of the site that the service worker fetches only when something asks for them: the
// licences and the large icons. A first visit downloads none of them.
export const fetchedWhenAsked = (f) =>
  f === 'licenses.html' || f.startsWith('licenses/') || /^icon-(512|maskable-\d+)\.png$/.test(f);
export const DESKTOP_VIEWPORT = { width: 320, height: 568, deviceScaleFactor: 1, hasTouch: true };

export class Session {
  // `makeServer(site)`: the site's server (default serve.py, a static host).
  constructor(makeServer = (site) => new SiteServer(site)) {
    this.makeServer = makeServer;
  }

  async start() {
    this.server = this.makeServer(SITE);
    await this.server.start();
    this.profile = mkdtempSync(join(tmpdir(), 'numbrook-web-'));
    this.problems = [];
    this.pages = [];
  }

  async launch() {
    this.browser = await launchBrowser(this.profile);
    watchWorkers(this.browser, this.server.origin, this.problems);
    return this.browser;
  }

  // A watched page with the game at the site's address; `options` as watchedPage takes them.
  async open(viewport = DESKTOP_VIEWPORT, options = {}) {
    const page = await watchedPage(this.browser, this.server.origin, viewport, options, !!this.server.leaderboard);
    this.pages.push(page);
    const game = new Game(page);
    game.response = await page.goto(`${this.server.origin}/`, { waitUntil: 'load' });
    return game;
  }

  allProblems() {
    return [...this.problems, ...this.pages.flatMap((p) => p.watch.problems)];
  }

  async stop() {
    if (this.browser) await this.browser.close().catch(() => {});
    await this.server.stop();
    if (!process.env.KEEP_PROFILE) rmSync(this.profile, { recursive: true, force: true });
  }
}

const fileName = (name) => name.replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '').toLowerCase();

// A test case that leaves a screenshot of the current page and its console in the output
// folder when it fails.
export function check(name, currentPage, fn) {
  test(name, async (t) => {
    try {
      await fn(t);
    } catch (error) {
      const page = currentPage();
      if (page && !page.isClosed()) {
        const base = join(OUTPUT, fileName(name));
        await page.screenshot({ path: `${base}.png` }).catch(() => {});
        writeFileSync(`${base}.console.txt`, (page.watch ? page.watch.console : []).join('\n') + '\n');
        error.message += `\n  (screenshot and console in ${base}.png, .console.txt)`;
      }
      throw error;
    }
  });
}
