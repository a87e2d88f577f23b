// The site served by numbrook-server on one origin, as `make serve` runs it: the game finds its
// leaderboard server at its own origin under the site's security policy, makes its player there,
// and a finished run waiting in its store (played while the server could not be reached) is sent
// with the page's fetch, replayed by the server and seen on the board, once.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe } from 'node:test';
import { poll } from './lib/game.mjs';
import { BLANK, LeaderboardSiteServer } from './lib/server.mjs';
import { Session, check } from './lib/session.mjs';

const SERVER = process.env.NUMBROOK_SERVER || '';
const STORE = 'CindergridLeaderboard\\.json$';
const RECORDED = join(dirname(fileURLToPath(import.meta.url)), '../model/recorded-games.txt');

// The first finished game of the model's recorded games, its moves in the server's form.
function recordedGame() {
  for (const line of readFileSync(RECORDED, 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [seed, score, over, , ...moves] = line.trim().split(/\s+/);
    if (over !== '1') continue;
    return {
      seed, score: Number(score), moves: moves.map((m) => (m === 'f' ? { t: 'flip' }
        : m[0] === 'c' ? { t: 'clear', col: Number(m[1]), row: Number(m[2]) }
          : { t: 'place', piece: m[0], col: Number(m[1]), row: Number(m[2]) })),
    };
  }
  throw new Error('no finished recorded game');
}

const session = new Session((site) => new LeaderboardSiteServer(site, SERVER));
let game = null;
let player = null;

const leaderboardStore = async () => {
  const record = (await game.idbRecords()).find((r) => new RegExp(STORE).test(r.key));
  return record ? JSON.parse(record.text) : null;
};
const api = async (path, init) => (await fetch(`${session.server.origin}${path}`, init)).json();

describe('the leaderboard server on the site\'s own origin', () => {
  before(async () => {
    assert.ok(existsSync(SERVER), `no numbrook-server at "${SERVER}" (NUMBROOK_SERVER; scripts/web/test-web.sh names the build's)`);
    await session.start();
    await session.launch();
  });
  after(() => session.stop());

  check('the game makes its player at its own origin', () => game && game.page, async () => {
    game = await session.open();
    await game.waitForFirstDraw();
    const store = await poll('a player in the leaderboard store', async () => {
      const s = await leaderboardStore();
      return s && s.player ? s : null;
    });
    player = store.player;
    assert.match(player.id, /^[0-9a-f]{32}$/);
    const me = await api('/v1/players/me', { headers: { Authorization: `Bearer ${player.id}:${player.secret}` } });
    assert.equal(me.name, player.name);
    assert.deepEqual(session.allProblems(), []);
  });

  check('a finished run waiting in the store is sent and seen on the board, once', () => game && game.page, async () => {
    assert.ok(player, 'no player was made');
    const run = recordedGame();
    const page = game.page;
    await page.goto(`${session.server.origin}${BLANK}`);
    const store = await leaderboardStore();
    store.runs = [{ seed: run.seed, board: 'points', moves: run.moves }];
    await game.replaceSavedStore(JSON.stringify(store), STORE);
    await page.goto(`${session.server.origin}/`, { waitUntil: 'load' });
    game.moved();
    await game.waitForFirstDraw();

    const board = await poll('the run on the board', async () => {
      const b = await api('/v1/boards/points');
      return b.total > 0 ? b : null;
    });
    assert.equal(board.total, 1);
    assert.equal(board.entries[0].player, player.id);
    assert.equal(board.entries[0].score, run.score);
    await poll('the run gone from the store', async () => {
      const s = await leaderboardStore();
      return s && Array.isArray(s.runs) && s.runs.length === 0;
    });
    const metrics = await (await fetch(`${session.server.origin}/metrics`)).text();
    assert.match(metrics, /^numbrook_runs_recorded_total 1$/m);
    assert.doesNotMatch(metrics, /duplicate_run/);
    assert.deepEqual(session.allProblems(), []);
  });
});
