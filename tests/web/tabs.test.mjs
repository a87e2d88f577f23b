// Two tabs of the game on one profile, each playing a game of its own: every save writes the
// whole store, so the later save wins, and a tab that goes away afterwards must not put its
// older copy back over it.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { AT, cell, piecesOf, storedCell } from './lib/game.mjs';
import { Session, check } from './lib/session.mjs';

const session = new Session();
let first = null, second = null, current = null;
const page = () => current && current.page;

// A board holding exactly the piece the store records at (col, row).
const onlyPieceAt = (col, row, vert) => (data) => {
  const { x, y } = storedCell(col, row);
  const pieces = data.pieces || [];
  return pieces.length === 1 && pieces[0].x === x && pieces[0].y === y && pieces[0].vert === vert;
};

describe('two tabs of the game on one profile', () => {
  before(async () => {
    await session.start();
    await session.launch();
  });
  after(() => session.stop());

  let firstBoard = null, secondBoard = null;

  check('the first tab saves its game', page, async () => {
    current = first = await session.open();
    await first.waitForFirstDraw();
    await first.throughTutorial();
    await first.enterGame(AT.newGame);
    await first.drag(AT.trayVertical, cell(2, 2));
    await first.piecesAtRest([[2, 2]]);
    await first.tap(AT.score);
    firstBoard = piecesOf(await first.waitForStore('the first tab\'s piece in the store', onlyPieceAt(2, 2, true)));
  });

  check('a second tab in front of it saves another game, later', page, async () => {
    // The new tab comes to the front: the first is hidden, and saves what it holds as it goes.
    current = second = await session.open();
    await second.waitForFirstDraw();
    assert.equal(await first.run(() => document.visibilityState), 'hidden');
    await second.enterGame(AT.newGame);
    await second.touchDrag(AT.trayHorizontal, cell(0, 5));
    await second.piecesAtRest([[0, 5]]);
    await second.tap(AT.score);
    secondBoard = piecesOf(await second.waitForStore('the second tab\'s piece in the store', onlyPieceAt(0, 5, false)));
    assert.notDeepEqual(secondBoard, firstBoard);
  });

  check('closing the hidden first tab leaves the later save in place', page, async () => {
    // Its page goes away: the save it made when hidden was confirmed, so it writes nothing.
    await first.page.close();
    await second.frames(10);
    assert.deepEqual(piecesOf((await second.savedStore()).data), secondBoard);
  });

  check('a reload shows the later board, read whole from the store', page, async () => {
    await second.page.reload({ waitUntil: 'load' });
    second.moved();
    await second.waitForFirstDraw();
    await second.enterGame(AT.resume);
    const shot = await second.shot();
    assert.ok(second.pieceAt(shot, [0, 5]), 'the later board\'s piece is not drawn after the reload');
    assert.ok(!second.pieceAt(shot, [2, 2]), 'the earlier board\'s piece is drawn after the reload');
    await second.tap(AT.score);
    const again = await second.waitForStore('the resumed game saved again', () => true);
    assert.deepEqual(piecesOf(again), secondBoard);
  });

  check('no console error or policy violation in either tab', page, async () => {
    assert.deepEqual(session.allProblems(), []);
  });
});
