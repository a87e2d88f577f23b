// A first visit on a static host that sends no ETag or Last-Modified: the browser can keep what it
// downloads but never revalidate it, so anything asked for twice crosses the network twice. The
// page and its service worker together must still move each file they use once, and none that
// is fetched only when asked for.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join, relative } from 'node:path';
import { after, before, describe } from 'node:test';
import { poll } from './lib/game.mjs';
import { OUTPUT, SITE, Session, check, fetchedWhenAsked } from './lib/session.mjs';

const LOG = join(OUTPUT, 'static-host-requests.log');
rmSync(LOG, { force: true });
process.env.SERVE_LOG = LOG;
process.env.SERVE_NO_VALIDATORS = '1';

const siteFiles = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
  e.isDirectory() ? (e.name === 'test-output' ? [] : siteFiles(join(dir, e.name)))
    : [relative(SITE, join(dir, e.name))]).sort();

const session = new Session();
let game = null;

describe('a static host without validators', () => {
  before(async () => {
    await session.start();
    await session.launch();
  });
  after(() => session.stop());

  check('a first visit downloads each file it uses once', () => game && game.page, async () => {
    game = await session.open();
    await game.waitForFirstDraw();
    await poll('a service worker in control of the page',
      () => game.run(() => navigator.serviceWorker.controller !== null));
    const counts = new Map();
    for (const entry of (existsSync(LOG) ? readFileSync(LOG, 'utf8') : '').split('\n')) {
      const [method, path, status] = entry.split(' ');
      if (method !== 'GET' || status === undefined) continue;
      const file = decodeURIComponent(new URL(path, session.server.origin).pathname.slice(1)) || 'index.html';
      counts.set(file, (counts.get(file) || 0) + 1);
    }
    const headers = game.response.headers();
    assert.ok(!('etag' in headers) && !('last-modified' in headers), 'the server sent validators');
    const files = siteFiles(SITE);
    const want = (f) => (fetchedWhenAsked(f) ? 0 : 1);
    assert.deepEqual(files.filter((f) => (counts.get(f) || 0) !== want(f)).map((f) => `${f} x${counts.get(f) || 0}`), []);
    assert.deepEqual(session.allProblems(), []);
  });
});
