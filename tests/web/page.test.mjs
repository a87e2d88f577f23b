// The page around the game in headless Chromium: a first visit moves each file once and leaves
// the service worker holding this version's bytes, offline play, a new version taken only by a
// game already running (with one line saying a reload plays it; a tab still loading starts
// again) and never a file that is not the version's own (a stale copy is fetched again), and a
// save the browser refuses shown on the page while the game goes on.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { after, before, describe } from 'node:test';
import { AT, Game, poll } from './lib/game.mjs';
import { SiteServer } from './lib/server.mjs';
import { launchBrowser, watchedPage, watchWorkers } from './lib/browser.mjs';
import { DESKTOP_VIEWPORT, OUTPUT, SITE, Session, check, fetchedWhenAsked } from './lib/session.mjs';

// serve.py appends every response here: a 200 carried a file's bytes, a 304 did not.
const LOG = join(OUTPUT, 'page-requests.log');
rmSync(LOG, { force: true });
process.env.SERVE_LOG = LOG;

// The site's files, as paths below its root (the tests' own output is not part of it).
function siteFiles(root) {
  const walk = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? (e.name === 'test-output' ? [] : walk(join(dir, e.name))) : [relative(root, join(dir, e.name))]);
  return walk(root).sort();
}

// How many times the server sent each file's bytes, by file ("/" is index.html).
function downloads(port) {
  const counts = new Map();
  for (const line of (existsSync(LOG) ? readFileSync(LOG, 'utf8') : '').split('\n')) {
    const [method, path, status] = line.split(' ');
    if (method !== 'GET' || status !== '200') continue;
    const file = decodeURIComponent(new URL(path, `http://127.0.0.1:${port}`).pathname.slice(1)) || 'index.html';
    counts.set(file, (counts.get(file) || 0) + 1);
  }
  return counts;
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('base64');

// What the page's service worker keeps: { cache key: { path: SHA-256 of the body } }.
async function kept(game) {
  return game.run(async () => {
    const out = {};
    for (const key of await caches.keys()) {
      const cache = await caches.open(key);
      out[key] = {};
      for (const request of await cache.keys()) {
        const bytes = new Uint8Array(await (await cache.match(request)).arrayBuffer());
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
        out[key][new URL(request.url).pathname] = btoa(String.fromCharCode(...digest));
      }
    }
    return out;
  });
}

// The page's line with this id: its text when shown, else null.
const line = (game, id) => game.run((lineId) => {
  const p = document.getElementById(lineId);
  return p && !p.hidden && p.getBoundingClientRect().height > 0 ? p.textContent : null;
}, id);

async function reload(game) {
  await game.page.reload({ waitUntil: 'load' });
  game.moved();
  await game.waitForFirstDraw();
}

// The game keeps drawing: the page's frames that drew go on growing.
async function stillPlaying(game) {
  const drawn = () => game.run(() => window.__nb.frameTimes.length);
  const before = await drawn();
  await poll('frames still drawn', async () => (await drawn()) > before + 5);
}

// A browser whose storage is full while window.__storeFull is set: the game's store file is
// refused, after the folder's other records were put in the same transaction.
function refusingStore() {
  const put = IDBObjectStore.prototype.put;
  window.__storeFull = false;
  IDBObjectStore.prototype.put = function (value, key) {
    if (window.__storeFull && /save\.json$/.test(String(key)))
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    return put.call(this, value, key);
  };
}

const session = new Session();
let game = null;
const page = () => game && game.page;

describe('the page around the game', () => {
  before(async () => {
    await session.start();
    await session.launch();
  });
  after(() => session.stop());

  const onRequest = fetchedWhenAsked;

  check('a first visit downloads each file it uses once, and the service worker keeps every one', page, async () => {
    game = await session.open();
    await game.waitForFirstDraw();
    await poll('a service worker in control of the page',
      () => game.run(() => navigator.serviceWorker.controller !== null));
    const files = siteFiles(SITE);
    assert.ok(files.some(onRequest) && files.some((f) => f.startsWith('licenses/')), 'no licences in the site');
    const counts = downloads(session.server.port);
    const twice = files.filter((f) => (counts.get(f) || 0) > 1).map((f) => `${f} x${counts.get(f)}`);
    assert.deepEqual(twice, [], 'files downloaded more than once on a first visit');
    const never = files.filter((f) => !onRequest(f) && !counts.has(f));
    assert.deepEqual(never, [], 'files that never crossed the network, yet the cache was empty');
    const unasked = files.filter((f) => onRequest(f) && counts.has(f));
    assert.deepEqual(unasked, [], 'files downloaded on a first visit that nothing asked for');

    // One version, holding every file the page uses (the page also as "/"), each with the bytes
    // on the server.
    const caches = await kept(game);
    assert.equal(Object.keys(caches).length, 1, `caches: ${Object.keys(caches).join(', ')}`);
    const stored = Object.values(caches)[0];
    // sw.js is the worker itself, which the browser keeps apart.
    const expected = Object.fromEntries(files.filter((f) => f !== 'sw.js' && !onRequest(f))
      .map((f) => [`/${f}`, sha256(readFileSync(join(SITE, f)))]));
    expected['/'] = expected['/index.html'];
    assert.deepEqual(stored, expected);
  });

  check('the licences are fetched when opened, once, kept, and read offline', page, async () => {
    const licence = siteFiles(SITE).find((f) => f.startsWith('licenses/') && f.endsWith('LICENSE.txt'));
    const p = await watchedPage(session.browser, session.server.origin, DESKTOP_VIEWPORT);
    try {
      await p.goto(`${session.server.origin}/licenses.html`, { waitUntil: 'load' });
      await p.goto(`${session.server.origin}/${licence}`, { waitUntil: 'load' });
      const counts = downloads(session.server.port);
      assert.deepEqual(['licenses.html', licence].map((f) => counts.get(f) || 0), [1, 1]);
      const stored = Object.values(await kept(game))[0];
      for (const f of ['licenses.html', licence])
        assert.equal(stored[`/${f}`], sha256(readFileSync(join(SITE, f))), `${f} kept`);
      await session.server.stop();
      try {
        await p.goto(`${session.server.origin}/licenses.html`, { waitUntil: 'load' });
        assert.ok(await p.evaluate(() => document.querySelectorAll('a[href^="licenses/"]').length > 0),
          'the licences page offline');
      } finally {
        await session.server.start();
      }
    } finally {
      await p.close();
    }
  });

  check('with the server stopped, a reload still plays', page, async () => {
    await session.server.stop();
    try {
      await reload(game);
      await stillPlaying(game);
    } finally {
      await session.server.start();
    }
  });

  check('a save the browser refuses shows one line and changes nothing kept; the game goes on, and the next kept save clears the line', page, async () => {
    await game.page.evaluateOnNewDocument(refusingStore);
    await reload(game);
    await game.throughTutorial();
    // A change the title takes (it is at rest and answers taps), kept.
    const palette = await game.changePalette();
    const records = await game.idbRecords();
    await game.run(() => { window.__storeFull = true; });
    // A palette change saves the store: refused, while the game shows the new palette.
    await game.tap(AT.palette);
    assert.match(await poll('the line of a refused save', () => line(game, 'unsaved')), /no room/);
    await stillPlaying(game);
    assert.deepEqual(await game.idbRecords(), records, 'a refused save changed records');

    await game.run(() => { window.__storeFull = false; });
    // The next change saves what the game holds: both palette changes.
    await game.tap(AT.palette);
    await game.waitForStore('both palette changes kept', (d) => d.palette === (palette + 2) % 9);
    await poll('the line cleared', async () => (await line(game, 'unsaved')) === null);
  });

  let closed = null;
  check('a browser that keeps no storage for the page says so in one line, and the game plays', () => closed && closed.page, async () => {
    const p = await watchedPage(session.browser, session.server.origin, DESKTOP_VIEWPORT);
    await p.evaluateOnNewDocument(() => {
      IDBFactory.prototype.open = () => { throw new DOMException('storage is off in this window', 'SecurityError'); };
    });
    closed = new Game(p);
    await p.goto(`${session.server.origin}/`, { waitUntil: 'load' });
    await closed.waitForFirstDraw();
    assert.match(await poll('the line of a store that cannot open', () => line(closed, 'unsaved')), /keeps no storage/);
    await closed.tap(AT.tutorial);
    await stillPlaying(closed);
    assert.match(await line(closed, 'unsaved'), /keeps no storage/);
    await p.close();
  });

  check('nothing went wrong in the pages that kept their store', page, async () => {
    assert.deepEqual(session.allProblems(), []);
  });
});

// A copy of the site on a server of its own (another origin, so another worker), changed into
// new versions as a deploy would: a file's bytes, its SHA-256 in sw.js and the version.
describe('a new version of the site', () => {
  const root = mkdtempSync(join(tmpdir(), 'numbrook-site-'));
  cpSync(SITE, root, { recursive: true, filter: (path) => !path.includes('test-output') });
  const server = new SiteServer(root);
  const profile = mkdtempSync(join(tmpdir(), 'numbrook-web-'));
  const problems = [];
  const pages = [];
  let browser = null;
  let game = null;
  const page = () => game && game.page;

  // `style` is appended to style.css; `listed` is what sw.js is told its bytes are.
  function deploy(version, style, listed = style) {
    const css = join(root, 'style.css');
    const worker = join(root, 'sw.js');
    const old = readFileSync(css);
    const now = Buffer.concat([old, Buffer.from(style)]);
    const claimed = Buffer.concat([old, Buffer.from(listed)]);
    const oldDigest = `sha256-${sha256(old)}`;
    let text = readFileSync(worker, 'utf8');
    assert.ok(text.includes(oldDigest), 'sw.js lists style.css by its SHA-256');
    text = text.replace(oldDigest, `sha256-${sha256(claimed)}`).replace(/var VERSION = '[^']*'/, `var VERSION = '${version}'`);
    writeFileSync(css, now);
    writeFileSync(worker, text);
  }

  // The version of the style the page runs, and the versions the worker keeps.
  const running = (g) => g.run(() => getComputedStyle(document.body).getPropertyValue('--site-version').trim());
  const cacheKeys = (g) => g.run(() => caches.keys());

  before(async () => {
    await server.start();
    browser = await launchBrowser(profile);
    watchWorkers(browser, server.origin, problems);
  });
  after(async () => {
    if (browser) await browser.close().catch(() => {});
    await server.stop();
    rmSync(profile, { recursive: true, force: true });
    rmSync(root, { recursive: true, force: true });
  });

  check('is taken by a running game only, which then says a reload plays it', page, async () => {
    const p = await watchedPage(browser, server.origin, DESKTOP_VIEWPORT);
    pages.push(p);
    game = new Game(p);
    await p.goto(`${server.origin}/`, { waitUntil: 'load' });
    await game.waitForFirstDraw();
    await poll('the first version in control', () => game.run(() => navigator.serviceWorker.controller !== null));
    const [first] = await cacheKeys(game);

    deploy('second', '\nbody { --site-version: 2; }\n');
    // When the page's game started and when the new version took it over.
    await game.page.evaluateOnNewDocument(() => {
      window.__times = {};
      document.addEventListener('cindergrid-started', () => { window.__times.started = performance.now(); });
      navigator.serviceWorker.addEventListener('controllerchange', () => { window.__times.changed = performance.now(); });
    });
    await reload(game);
    const text = await poll('the line of a new version', () => line(game, 'update'), { timeout: 30_000 });
    assert.equal(text, 'A new version is ready: reload to play it.');
    assert.equal(await running(game), '', 'the new version ran before a reload');
    const times = await game.run(() => window.__times);
    assert.ok(times.started < times.changed, `the new version took over at ${times.changed} ms, the game started at ${times.started} ms`);
    await poll('the first version dropped', async () => !(await cacheKeys(game)).includes(first));

    await reload(game);
    assert.equal(await running(game), '2');
    assert.equal(await line(game, 'update'), null);
  });

  check('is fetched again from the server where the HTTP cache holds an older copy of a file', page, async () => {
    // The first request for style.css after the deploy is answered with the bytes before it,
    // as a cache that kept them without asking would.
    const stale = readFileSync(join(root, 'style.css'));
    deploy('third', '\nbody { --site-version: 3; }\n');
    const cdp = await browser.target().createCDPSession();
    let answered = 0;
    cdp.on('Fetch.requestPaused', ({ requestId }) => {
      answered++;
      cdp.send(answered > 1 ? 'Fetch.continueRequest' : 'Fetch.fulfillRequest', answered > 1 ? { requestId } : {
        requestId, responseCode: 200, body: stale.toString('base64'),
        responseHeaders: [{ name: 'Content-Type', value: 'text/css; charset=utf-8' }],
      }).catch(() => {});
    });
    await cdp.send('Fetch.enable', { patterns: [{ urlPattern: '*/style.css' }] });
    try {
      await reload(game);
      await poll('the line of a new version', () => line(game, 'update'), { timeout: 30_000 });
    } finally {
      await cdp.send('Fetch.disable');
      await cdp.detach();
    }
    assert.ok(answered >= 2, 'style.css was not fetched again after the stale copy');
    const kept = await game.run(async () => {
      const cache = await caches.open((await caches.keys()).find((key) => key.endsWith(':third')));
      return (await (await cache.match('style.css')).text());
    });
    assert.equal(kept, readFileSync(join(root, 'style.css'), 'utf8'));
    await reload(game);
    assert.equal(await running(game), '3');
  });

  check('let in by one tab starts another that is still loading again, on the new version', page, async () => {
    // The second tab's program waits to be compiled until the test lets it.
    const loading = await watchedPage(browser, server.origin, DESKTOP_VIEWPORT);
    pages.push(loading);
    await loading.evaluateOnNewDocument(() => {
      const instantiate = WebAssembly.instantiate;
      WebAssembly.instantiate = (...args) => new Promise((resolve) => {
        const wait = () => (window.__go ? resolve(instantiate.apply(WebAssembly, args)) : setTimeout(wait, 50));
        wait();
      });
    });
    const second = new Game(loading);
    await loading.goto(`${server.origin}/`, { waitUntil: 'load' });
    await second.run(() => { window.__first = true; });

    deploy('fourth', '\nbody { --site-version: 4; }\n');
    // Only the tab in front draws.
    await game.page.bringToFront();
    await reload(game);
    await poll('the line of a new version', () => line(game, 'update'), { timeout: 30_000 });
    await poll('the loading tab started again', () => second.run(() => window.__first === undefined));
    await loading.bringToFront();
    await second.run(() => { window.__go = true; });
    await second.waitForFirstDraw();
    assert.equal(await running(second), '4');
    assert.equal(await line(second, 'update'), null);
    await loading.close();
    await game.page.bringToFront();
  });

  check('whose files do not match their SHA-256 is never kept', page, async () => {
    const keys = await cacheKeys(game);
    deploy('fifth', '\nbody { --site-version: 5; }\n', '\nbody { --site-version: 6; }\n');
    // The state the new worker leaves "installing" for.
    const state = await game.run(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      const found = new Promise((resolve) =>
        registration.addEventListener('updatefound', () => resolve(registration.installing), { once: true }));
      await registration.update();
      const worker = await Promise.race([found, new Promise((resolve) => setTimeout(resolve, 10_000))]);
      if (!worker) return 'no new worker';
      return new Promise((resolve) => {
        const seen = () => { if (worker.state !== 'installing') resolve(worker.state); };
        worker.addEventListener('statechange', seen);
        seen();
      });
    });
    assert.equal(state, 'redundant');
    assert.deepEqual(await cacheKeys(game), keys);
    await reload(game);
    assert.equal(await running(game), '4');
    assert.equal(await line(game, 'update'), null);
  });

  check('nothing went wrong in its pages', page, async () => {
    assert.deepEqual([...problems, ...pages.flatMap((p) => p.watch.problems)], []);
  });
});
