// The browser killed (SIGKILL to its whole process group) at random moments while the game
// saves, again and again on one profile: each new browser must find the store whole, with the
// board it had. WEB_KILLS sets how many kills (default 5); WEB_KILL_SEED repeats a run's moments.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { AT, cell, piecesOf, poll, storedCell } from './lib/game.mjs';
import { killBrowser } from './lib/browser.mjs';
import { Session, check } from './lib/session.mjs';

const KILLS = Number(process.env.WEB_KILLS || 5);
const SEED = Number(process.env.WEB_KILL_SEED || Date.now() % 100000);

// A small seeded generator, so that a failing run's moments can be played again.
let state = SEED;
const random = () => {
  state = (state * 1103515245 + 12345) % 2147483648;
  return state / 2147483648;
};

const session = new Session();
let game = null;
const page = () => game && game.page;

async function openGame() {
  await session.launch();
  game = await session.open();
  await game.waitForFirstDraw();
}

// Palette changes save the whole store each time: tap the button without pause until the
// browser is gone.
function keepSaving() {
  let going = true;
  const loop = (async () => {
    while (going) await game.tap(AT.palette);
  })().catch(() => {});
  return { stop: () => { going = false; return loop; } };
}

describe(`the store after ${KILLS} kills of the browser while saving (seed ${SEED})`, () => {
  let board = null;
  before(() => session.start());
  after(() => session.stop());

  check('a first visit saves a board', page, async () => {
    await openGame();
    await game.throughTutorial();
    await game.enterGame(AT.newGame);
    await game.drag(AT.trayVertical, cell(2, 2));
    // A pause while the piece still slides onto its cell would save the board without it.
    await game.piecesAtRest([[2, 2]]);
    await game.tap(AT.score);
    const { x, y } = storedCell(2, 2);
    board = piecesOf(await game.waitForStore('the dragged piece on the saved board',
      (d) => Array.isArray(d.pieces) && d.pieces.length === 1 && d.pieces[0].x === x && d.pieces[0].y === y));
  });

  for (let k = 1; k <= KILLS; k++) {
    check(`kill ${k}: the next browser loads the store whole`, page, async () => {
      assert.ok(board, 'no board was saved before the kills');
      // Saves are under way once the first change is in the store; the kill falls somewhere in
      // the next ones.
      const before = (await game.savedStore()).data.palette;
      const saving = keepSaving();
      await poll('the first palette change saved', async () => {
        const s = await game.savedStore();
        return s && s.data.palette !== before;
      }, { timeout: 30_000 });
      await new Promise((r) => setTimeout(r, random() * 1500));
      await killBrowser(session.browser);
      await saving.stop();

      await openGame();
      // The game reads its store before its first frame; a damaged one would be set aside with
      // a line in the console.
      await game.frames(30);
      const store = await game.savedStore();
      assert.ok(store, 'the store is gone');
      assert.equal(store.data.hasSeenTutorial, true);
      assert.deepEqual(piecesOf(store.data), board);
      const setAside = page().watch.console.filter((line) => /\bStore\b[^:]*:/.test(line));
      assert.deepEqual(setAside, []);
    });
  }

  check('no console error or policy violation in any of the browsers', page, async () => {
    assert.deepEqual(session.allProblems(), []);
  });
});
