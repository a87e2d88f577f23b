// The real game in headless Chromium, played through from a first visit on one profile: the
// page loads clean, draws what the desktop draws, takes the mouse and a finger, keeps its store
// over reloads, makes sound after the first tap (recorded through the music switches of its first
// game and checked as the desktop's mix is), plays offline, and fills a phone's screen. Then
// two tabs take turns, each loading the other's later save as it comes back to the front, and in
// a new page the effects played before the first tap do not all sound at it.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe } from 'node:test';
import { compareFrames, describeDifference } from './lib/compare.mjs';
import { decodePng, encodePng, shareNotColour } from './lib/png.mjs';
import { AT, COLOURS, cell, piecesOf, poll, storedCell } from './lib/game.mjs';
import { BLANK, CSP } from './lib/server.mjs';
import { checkMix, recordMix } from './lib/mix.mjs';
import { OUTPUT, Session, check } from './lib/session.mjs';

// The desktop draws through Mesa's GL and the browser through WebGL on SwiftShader: the same
// art, text and layout, with edges filtered a little differently, which compareFrames lets pass
// while a sprite out of place by two pixels fails.

const session = new Session();
let game = null;
const page = () => game && game.page;

// Pauses (a tap on the score), which saves the running game, and waits for the store to hold
// `accept`.
async function pauseAndRead(what, accept, tap = (p) => game.tap(p)) {
  await tap(AT.score);
  return game.waitForStore(what, accept);
}

function compareWithDesktop(image, name) {
  const desktop = decodePng(readFileSync(join(OUTPUT, 'desktop', `${name}.png`)));
  assert.ok(Math.abs(image.width - desktop.width) <= 1 && Math.abs(image.height - desktop.height) <= 1,
    `the canvas is ${image.width} x ${image.height}, the desktop window ${desktop.width} x ${desktop.height}`);
  const result = compareFrames(image, desktop);
  writeFileSync(join(OUTPUT, `${name}-browser.png`), image.png);
  writeFileSync(join(OUTPUT, `${name}-diff.png`), encodePng(result.diff));
  assert.ok(result.matches, `the ${name} differs from the desktop's: ${describeDifference(result)}; ` +
    `see ${name}-browser.png and ${name}-diff.png in ${OUTPUT}`);
}

before(async () => {
  await session.start();
  await session.launch();
});
after(() => session.stop());

describe('the game in the browser', () => {
  let splash = null;

  check('the page loads with no console error, policy violation or request elsewhere', page, async () => {
    game = await session.open();
    assert.equal(game.response.headers()['content-security-policy'], CSP);
    await game.waitForFirstDraw();
    await game.frames(10);
    assert.deepEqual(session.allProblems(), []);
  });

  check('it draws the splash as the desktop does', page, async () => {
    // The logo fades in, then holds still until the main scene.
    splash = await game.stillFrame('the splash at rest', (image) => shareNotColour(image, COLOURS.bg) > 0.005);
    compareWithDesktop(splash, 'splash');
  });

  check('then the tutorial as the desktop does', page, async () => {
    const tutorial = await game.stillFrame('the tutorial at rest', (image) => !image.png.equals(splash.png));
    compareWithDesktop(tutorial, 'tutorial');
  });

  check('the first tap makes the audio context and starts it', page, async () => {
    const before = await game.run(() => window.__nb.audio);
    assert.equal(before.contexts, 0, `an audio context was made before any tap: ${before.states.join(', ')}`);
    await recordMix(game);
    await game.tap(AT.tutorial);
    await poll('a running audio context', () => game.run(() => window.__nb.audio.states.includes('running')));
  });

  check('the tutorial ends on the title and is remembered', page, async () => {
    await game.throughTutorial();
  });

  check("the game's sound reaches the audio context", page, async () => {
    const audio = await poll('sound at the audio output', async () => {
      const a = await game.run(() => window.__nb.audio);
      return a.peak > 0.01 ? a : null;
    });
    assert.ok(audio.toDestination > 0);
  });

  check('a piece dragged with the mouse lands on the board', page, async () => {
    await game.enterGame(AT.newGame);
    await game.drag(AT.trayVertical, cell(2, 2));
    await game.piecesAtRest([[2, 2]]);
    const { x, y } = storedCell(2, 2);
    await pauseAndRead('the dragged piece in the store',
      (data) => (data.pieces || []).some((p) => p.x === x && p.y === y && p.vert === true));
  });

  check('a piece dragged with a finger lands on the board', page, async () => {
    const touchTap = (p) => game.touchTap(p);
    await game.enterGame(AT.resume, touchTap);
    await game.touchDrag(AT.trayHorizontal, cell(0, 5));
    await game.piecesAtRest([[2, 2], [0, 5]]);
    const { x, y } = storedCell(0, 5);
    await pauseAndRead('the piece dragged by touch in the store',
      (data) => (data.pieces || []).some((p) => p.x === x && p.y === y && p.vert === false), touchTap);
  });

  check('the sound through those music switches plays no block twice and falls silent only where it ran dry', page, async () => {
    console.log(await checkMix(game, 'first-visit'));
  });

  check('a reload resumes the same board', page, async () => {
    const saved = piecesOf((await game.savedStore()).data);
    assert.equal(saved.length, 2);
    await page().reload({ waitUntil: 'load' });
    game.moved();
    await game.waitForFirstDraw();
    await game.enterGame(AT.resume);
    const shot = await game.shot();
    for (const place of [[2, 2], [0, 5]])
      assert.ok(game.pieceAt(shot, place), `no piece drawn at column ${place[0]}, row ${place[1]} after the reload`);
    // Pausing saves what the game holds: the board it read back.
    const again = await pauseAndRead('the resumed game saved again', () => true);
    assert.deepEqual(piecesOf(again), saved);
  });

  check('the best score survives a reload', page, async () => {
    // A board of fives (which never match) with one vertical hole: the next piece ends the
    // game with the 12 points already scored, a new best.
    const pieces = [];
    const add = (col, row, vert) => pieces.push({ ...storedCell(col, row), vert, first: 5, second: 5 });
    for (const row of [0, 1, 2, 3]) for (const col of [0, 2, 4]) add(col, row, false);
    for (const row of [4, 5]) for (const col of [0, 2]) add(col, row, false);
    add(4, 4, true);
    const store = {
      hasSeenTutorial: true, palette: 0, pieces, savedScore: 12, numberList: [5, 5, 5, 5, 5, 5],
      currentVPiece: { first: 5, second: 5 }, currentHPiece: { first: 5, second: 5 }, hasFlip: false, flipCountdown: 5,
    };
    await page().goto(`${session.server.origin}${BLANK}`);
    await game.replaceSavedStore(JSON.stringify(store));
    await page().goto(`${session.server.origin}/`, { waitUntil: 'load' });
    game.moved();
    await game.waitForFirstDraw();
    await game.enterGame(AT.resume);
    await game.drag(AT.trayVertical, cell(5, 4));
    await game.waitForStore('the best score in the store', (data) => data.normalScore === 12);

    await page().reload({ waitUntil: 'load' });
    game.moved();
    await game.waitForFirstDraw();
    // A palette change saves the whole store from what the game read.
    await game.changePalette();
    assert.equal((await game.savedStore()).data.normalScore, 12);
  });

  check('with the server stopped, a reload still plays', page, async () => {
    await poll('a service worker in control of the page',
      () => game.run(() => navigator.serviceWorker && navigator.serviceWorker.controller !== null));
    await session.server.stop();
    try {
      await page().reload({ waitUntil: 'load' });
      game.moved();
      await game.waitForFirstDraw();
      await game.changePalette();
    } finally {
      await session.server.start();
    }
  });

  // The picture, not only the canvas: a canvas sized right may show the picture in a corner.
  let phone = null;
  for (const ratio of [1, 2, 3]) {
    check(`a phone's screen at pixel ratio ${ratio} is filled across by the picture, at that ratio, with no scroll bar`, () => phone && phone.page, async () => {
      phone = await session.open({ width: 390, height: 844, deviceScaleFactor: ratio, isMobile: true, hasTouch: true });
      await phone.waitForFirstDraw();
      await phone.frames(5);
      const r = await phone.canvasRect();
      assert.ok(Math.abs(r.x) <= 0.5 && Math.abs(r.width - 390) <= 0.5, `the canvas spans ${r.x} to ${r.x + r.width} of 390`);
      assert.ok(r.y >= 0 && r.y + r.height <= 844.5, `the canvas spans ${r.y} to ${r.y + r.height} of 844 down`);
      await phone.fillsCanvas(ratio);
      const scroll = await phone.run(() => ({
        width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight,
        innerWidth, innerHeight,
      }));
      assert.ok(scroll.width <= scroll.innerWidth && scroll.height <= scroll.innerHeight,
        `the page scrolls: ${scroll.width} x ${scroll.height} in ${scroll.innerWidth} x ${scroll.innerHeight}`);
      await phone.page.close();
    });
  }
});

// Two tabs on the profile, each playing a game of its own: every save writes the whole store, so
// a tab that comes back to the front after the other saved starts again on that later game and
// says so, instead of playing on its older board and saving it over the other's moves; a tab
// that goes away afterwards must not put its older copy back.
describe('a second tab of the game on the same profile', () => {
  let second = null, firstBoard = null, secondBoard = null, laterBoard = null;
  let front = null;
  const current = () => (front || second || game).page;

  // A board holding exactly the piece the store records at (col, row).
  const onlyPieceAt = (col, row, vert) => (data) => {
    const { x, y } = storedCell(col, row);
    const pieces = data.pieces || [];
    return pieces.length === 1 && pieces[0].x === x && pieces[0].y === y && pieces[0].vert === vert;
  };

  // Brings the tab to the front and waits for it to start again on the other tab's later save,
  // saying so over the game, and to draw.
  async function reloadedInFront(tab) {
    front = tab;
    await tab.page.bringToFront();
    tab.moved();
    const said = await poll('the tab started again on the later save', () => tab.run(() => {
      const line = document.getElementById('reloaded');
      return line && !line.hidden && window.__nb && window.__nb.firstDrawAt !== null ? line.textContent : null;
    }).catch(() => null), { timeout: 60_000, interval: 100 });
    assert.match(said, /^Another tab saved later: its game is loaded here\.$/);
    await tab.waitForFirstDraw();
  }

  check('the first tab saves its game', current, async () => {
    await game.page.bringToFront();
    // The looks at the screen know the first palette's colours.
    while ((await game.savedStore()).data.palette !== 0) await game.changePalette();
    await game.enterGame(AT.newGame);
    await game.drag(AT.trayVertical, cell(2, 2));
    await game.piecesAtRest([[2, 2]]);
    await game.tap(AT.score);
    firstBoard = piecesOf(await game.waitForStore("the first tab's piece in the store", onlyPieceAt(2, 2, true)));
  });

  check('a second tab in front of it saves another game, later', current, async () => {
    // The new tab comes to the front: the first is hidden, and saves what it holds as it goes.
    second = await session.open();
    await second.waitForFirstDraw();
    assert.equal(await game.run(() => document.visibilityState), 'hidden');
    await second.enterGame(AT.newGame);
    await second.touchDrag(AT.trayHorizontal, cell(0, 5));
    await second.piecesAtRest([[0, 5]]);
    await second.tap(AT.score);
    secondBoard = piecesOf(await second.waitForStore("the second tab's piece in the store", onlyPieceAt(0, 5, false)));
    assert.notDeepEqual(secondBoard, firstBoard);
  });

  check('the first tab brought back loads the later game, says so, and plays on from it', current, async () => {
    await reloadedInFront(game);
    assert.equal(await second.run(() => document.visibilityState), 'hidden');
    assert.deepEqual(piecesOf((await game.savedStore()).data), secondBoard, 'starting again wrote over the later save');
    await game.enterGame(AT.resume);
    const shot = await game.shot();
    assert.ok(game.pieceAt(shot, [0, 5]), "the later board's piece is not drawn");
    assert.ok(!game.pieceAt(shot, [2, 2]), "the older board's piece is drawn");
    assert.equal(await game.run(() => document.getElementById('reloaded').hidden), true, 'the line stays after a tap');
    // A move played now adds to the second tab's game: none of its moves is lost.
    await game.drag(AT.trayVertical, cell(5, 0));
    await game.piecesAtRest([[0, 5], [5, 0]]);
    await game.tap(AT.score);
    laterBoard = piecesOf(await game.waitForStore('both tabs\' pieces in the store', (data) => {
      const { x, y } = storedCell(5, 0);
      const pieces = data.pieces || [];
      return pieces.length === 2 && pieces.some((p) => p.x === x && p.y === y && p.vert === true);
    }));
    assert.ok(secondBoard.every((p) => laterBoard.includes(p)), `the second tab's piece is gone: ${laterBoard}`);
  });

  check('the second tab brought back loads the first tab\'s later save in turn', current, async () => {
    await reloadedInFront(second);
    assert.deepEqual(piecesOf((await second.savedStore()).data), laterBoard);
    await second.enterGame(AT.resume);
    const shot = await second.shot();
    assert.ok(second.pieceAt(shot, [0, 5]) && second.pieceAt(shot, [5, 0]), 'the later board is not drawn whole');
  });

  check('closing the hidden first tab leaves the later save in place', current, async () => {
    // Its page goes away: the save it made when hidden was confirmed, so it writes nothing.
    front = null;
    await game.page.close();
    await second.frames(10);
    assert.deepEqual(piecesOf((await second.savedStore()).data), laterBoard);
  });

  check('a reload shows the later board, read whole from the store', current, async () => {
    await second.page.reload({ waitUntil: 'load' });
    second.moved();
    await second.waitForFirstDraw();
    assert.equal(await second.run(() => document.getElementById('reloaded').hidden), true,
      'a reload of its own is said to be another tab\'s');
    await second.enterGame(AT.resume);
    const shot = await second.shot();
    assert.ok(second.pieceAt(shot, [0, 5]) && second.pieceAt(shot, [5, 0]), "the later board's pieces are not drawn after the reload");
    assert.ok(!second.pieceAt(shot, [2, 2]), "the earlier board's piece is drawn after the reload");
    await second.tap(AT.score);
    const again = await second.waitForStore('the resumed game saved again', () => true);
    assert.deepEqual(piecesOf(again), laterBoard);
  });
});

// Sound before the player's first tap. The browser, as the tests start it, runs a page's audio
// only after a user activation, as a phone's does; until then the game still runs, and every
// effect it asked for would wait in the mixer and sound all at once when the output starts.
// Touches that the browser cancels (a system gesture takes them) play the game without
// activating the page, so they stand for everything a player can do before the first tap that
// counts. A new page has had no activation, whatever the others had.
describe('sound before and after the first tap', () => {
  // The sound's energy in the first WINDOW_MS of output after a tap; a burst of queued effects
  // is several times one tap's own.
  const WINDOW_MS = 300;
  const BURST = 2;
  // A block of 1024 samples whose squares add up to less than this is silence (an RMS of 0.01).
  const SILENT = 0.1;

  let player = null, first = null;
  const current = () => player && player.page;
  const audio = () => player.run(() => window.__nb.audio);
  const cancelledTap = (place) => player.touchTap(place, 'touchCancel');

  // The sound that starts at or after `from`: its energy and loudest sample over WINDOW_MS from
  // the first block that is not silent, and the blocks' energies, once the output has gone past.
  async function soundAfter(from) {
    const onset = (blocks) => blocks.find(([at, squares]) => at >= from && squares > SILENT);
    const blocks = await poll(`a sound from ${Math.round(from)} ms on, ${WINDOW_MS} ms of it`, async () => {
      const a = await audio();
      const start = onset(a.blocks);
      return start && a.blocks[a.blocks.length - 1][0] >= start[0] + WINDOW_MS ? a.blocks : null;
    });
    const start = onset(blocks)[0];
    const inside = blocks.filter(([at]) => at >= start && at < start + WINDOW_MS);
    return {
      energy: inside.reduce((sum, [, squares]) => sum + squares, 0),
      peak: Math.max(...inside.map(([, , p]) => p)),
      blocks: inside.map(([, squares]) => Math.round(squares)).join(' '),
    };
  }

  check('cancelled touches play a game with the audio context still suspended', current, async () => {
    player = await session.open(undefined, { recordAudio: true });
    await player.waitForFirstDraw();
    // Without the music, what the output carries after a tap is the effects alone. A tap during
    // the splash does nothing.
    await poll('the music switched off', async () => {
      await cancelledTap(AT.music);
      return player.waitForStore('the switch saved', (data) => data.musicIsMuted === true, 1_000).catch(() => false);
    }, { timeout: 30_000, interval: 0 });
    await player.enterGame(AT.newGame, cancelledTap);
    await player.touchDrag(AT.trayVertical, cell(2, 2), 'touchCancel');
    await player.touchDrag(AT.trayHorizontal, cell(2, 4), 'touchCancel');
    await player.piecesAtRest([[2, 2], [2, 4]]);
    assert.equal(await player.run(() => navigator.userActivation.hasBeenActive), false);
    const a = await audio();
    assert.ok(a.contexts > 0 && !a.states.includes('running'), `audio states: ${a.states.join(', ')}`);
    assert.deepEqual(a.blocks, []);
  });

  check('the first tap starts the sound with no burst of the effects before it', current, async () => {
    // A pause, and its button's sound from the context's first moment.
    await player.tap(AT.score);
    await poll('a running audio context', async () => (await audio()).states.includes('running'));
    first = await soundAfter(0);
    assert.ok(first.peak > 0.05, `the first tap's own sound is not heard (loudest sample ${first.peak})`);
  });

  check("as loud as the same tap's sound once the sound runs", current, async () => {
    assert.ok(first, 'no first tap was heard');
    await player.enterGame(AT.resume);
    const blocks = (await audio()).blocks;
    const now = blocks[blocks.length - 1][0];
    await player.tap(AT.score);
    const again = await soundAfter(now);
    assert.ok(again.peak > 0.05, `the pause's sound is not heard (loudest sample ${again.peak})`);
    assert.ok(first.energy <= BURST * again.energy,
      `the first tap's sound carries ${(first.energy / again.energy).toFixed(2)} times the energy of the same tap ` +
      `later (${first.energy.toFixed(1)} against ${again.energy.toFixed(1)}): the effects played before it were queued; ` +
      `blocks ${first.blocks} against ${again.blocks}`);
  });
});

check('nothing went wrong in any page of the session', () => null, async () => {
  // The page cancels every touch event it handles; a touchcancel cannot be, and the browser says
  // so as an error.
  const problems = session.allProblems().filter((p) => !/Ignored attempt to cancel a touchcancel event/.test(p));
  assert.deepEqual(problems, []);
});
