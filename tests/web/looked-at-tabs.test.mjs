// Two tabs of the game on one profile, B playing first and C later: B, brought to the front,
// starts again on C's later game and says so; a tab that is only brought to the front and hidden
// or closed again writes nothing, so C's later game stays in the store and a new tab resumes it.
// B is shown and then C is closed first, or C is brought back, which has nothing to load.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { AT, cell, piecesOf, poll, storedCell } from './lib/game.mjs';
import { Session, check } from './lib/session.mjs';

const session = new Session();
let current = null;
const page = () => current && current.page;

before(async () => {
  await session.start();
  await session.launch();
});
after(() => session.stop());

// A store whose running game is exactly one piece at (col, row).
const onlyPieceAt = (col, row, vert) => (data) => {
  const { x, y } = storedCell(col, row);
  const pieces = data.pieces || [];
  return pieces.length === 1 && pieces[0].x === x && pieces[0].y === y && pieces[0].vert === vert;
};

// A new tab of the game, drawn.
async function openTab() {
  current = await session.open();
  await current.waitForFirstDraw();
  return current;
}

// A new game in the tab with one piece dropped on the cell, then a pause, which saves it.
async function playAndPause(tab, from, [col, row], vert) {
  current = tab;
  await tab.page.bringToFront();
  await tab.enterGame(AT.newGame);
  await tab.drag(from, cell(col, row));
  await tab.piecesAtRest([[col, row]]);
  await tab.tap(AT.score);
  return piecesOf(await tab.waitForStore(`the piece at ${col},${row} in the store`, onlyPieceAt(col, row, vert)));
}

// Brings the tab to the front and lets it run, untouched.
async function show(tab) {
  current = tab;
  await tab.page.bringToFront();
  await tab.frames(30);
  assert.equal(await tab.run(() => document.visibilityState), 'visible');
}

// Brings the tab to the front, where it starts again on the other tab's later save and says so,
// and lets it run, untouched.
async function showReloaded(tab) {
  current = tab;
  await tab.page.bringToFront();
  tab.moved();
  const said = await poll('the tab started again on the later save', () => tab.run(() => {
    const line = document.getElementById('reloaded');
    return line && !line.hidden && window.__nb && window.__nb.firstDrawAt !== null ? line.textContent : null;
  }).catch(() => null), { timeout: 60_000, interval: 100 });
  assert.match(said, /^Another tab saved later/);
  await tab.frames(30);
  assert.equal(await tab.run(() => document.visibilityState), 'visible');
}

// Closes the tab as a player does: the page is hidden and unloaded.
async function closeTab(tab) {
  await tab.page.close({ runBeforeUnload: true });
  await new Promise((r) => setTimeout(r, 500));
}

async function storedPieces(tab) {
  return piecesOf((await tab.savedStore()).data);
}

for (const cComesBack of [false, true]) {
  describe(cComesBack ? 'B only shown, then C brought back' : 'B only shown, then C closed first', () => {
    let b = null, c = null, later = null;

    check('B plays and pauses, then C, opened later, plays another game and pauses', page, async () => {
      b = await openTab();
      const seen = await b.savedStore();
      if (!seen || seen.data.hasSeenTutorial !== true) await b.throughTutorial();
      const earlier = await playAndPause(b, AT.trayVertical, [2, 2], true);
      c = await openTab();
      assert.equal(await b.run(() => document.visibilityState), 'hidden');
      later = await playAndPause(c, AT.trayHorizontal, [0, 5], false);
      assert.notDeepEqual(later, earlier);
    });

    check('B brought to the front loads C\'s later game, says so, and writes nothing', page, async () => {
      await c.run(() => { window.__stayed = true; });
      await showReloaded(b);
      assert.equal(await c.run(() => document.visibilityState), 'hidden');
      assert.deepEqual(await storedPieces(b), later);
    });

    if (cComesBack) {
      check('C brought back hides B, which writes nothing', page, async () => {
        await show(c);
        assert.equal(await c.run(() => window.__stayed === true), true, 'C started again, with nothing later to load');
        assert.deepEqual(await storedPieces(c), later);
      });
      check('closing B, then C, leaves C\'s game in the store', page, async () => {
        await closeTab(b);
        assert.deepEqual(await storedPieces(c), later);
        await closeTab(c);
      });
    } else {
      check('closing C, then B, leaves C\'s game in the store', page, async () => {
        await closeTab(c);
        assert.deepEqual(await storedPieces(b), later);
        await closeTab(b);
      });
    }

    check('a new tab resumes C\'s game', page, async () => {
      const d = await openTab();
      assert.deepEqual(await storedPieces(d), later);
      await d.enterGame(AT.resume);
      const shot = await d.shot();
      assert.ok(d.pieceAt(shot, [0, 5]), "C's piece is not drawn");
      assert.ok(!d.pieceAt(shot, [2, 2]), "B's piece is drawn");
      await closeTab(d);
      current = null;
    });
  });
}
