// The real game in headless Chromium, played through from a first visit on one profile: the
// page loads clean, draws what the desktop draws, takes the mouse and a finger, keeps its store
// over reloads, makes sound after the first tap, plays offline, and fills a phone's screen.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe } from 'node:test';
import { compareImages, decodePng, encodePng, shareNotColour } from './lib/png.mjs';
import { AT, COLOURS, cell, piecesOf, poll, storedCell } from './lib/game.mjs';
import { BLANK, CSP } from './lib/server.mjs';
import { OUTPUT, Session, check } from './lib/session.mjs';

// The desktop draws through Mesa's GL and the browser through WebGL on SwiftShader: the same
// art, text and layout, with edges filtered a little differently. A pixel counts as different
// when a channel is off by more than CHANNEL_TOLERANCE (of 255); a frame matches when at most
// SHARE_TOLERANCE of its pixels differ. A missing logo, a page of text, a shifted or rescaled
// picture or another palette are each several times that.
const CHANNEL_TOLERANCE = 40;
const SHARE_TOLERANCE = 0.01;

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
  const result = compareImages(image, desktop, CHANNEL_TOLERANCE);
  writeFileSync(join(OUTPUT, `${name}-browser.png`), image.png);
  writeFileSync(join(OUTPUT, `${name}-diff.png`), encodePng(result.diff));
  assert.ok(result.share <= SHARE_TOLERANCE,
    `${(100 * result.share).toFixed(2)}% of the ${name}'s pixels differ from the desktop's by more than ` +
    `${CHANNEL_TOLERANCE} (at most ${100 * SHARE_TOLERANCE}% may); see ${name}-browser.png and ${name}-diff.png in ${OUTPUT}`);
}

describe('the game in the browser', () => {
  before(async () => {
    await session.start();
    await session.launch();
  });
  after(() => session.stop());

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

  check('the first tap starts the audio context', page, async () => {
    const before = await game.run(() => window.__nb.audio);
    assert.ok(!before.states.includes('running'), `audio ran before any tap: ${before.states.join(', ')}`);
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

  let phone = null;
  check('a phone-sized screen is filled across, sharp, with no scroll bar', () => phone && phone.page, async () => {
    phone = await session.open({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    await phone.waitForFirstDraw();
    await phone.frames(5);
    const r = await phone.canvasRect();
    assert.ok(Math.abs(r.x) <= 0.5 && Math.abs(r.width - 390) <= 0.5, `the canvas spans ${r.x} to ${r.x + r.width} of 390`);
    assert.ok(r.y >= 0 && r.y + r.height <= 844.5, `the canvas spans ${r.y} to ${r.y + r.height} of 844 down`);
    assert.ok(Math.abs(r.pixelWidth - 1170) <= 3, `the canvas draws ${r.pixelWidth} pixels across, not 390 x 3`);
    const scroll = await phone.run(() => ({
      width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight,
      innerWidth, innerHeight,
    }));
    assert.ok(scroll.width <= scroll.innerWidth && scroll.height <= scroll.innerHeight,
      `the page scrolls: ${scroll.width} x ${scroll.height} in ${scroll.innerWidth} x ${scroll.innerHeight}`);
    await phone.page.close();
  });

  check('nothing went wrong in any page of the session', page, async () => {
    assert.deepEqual(session.allProblems(), []);
  });
});
