// The game on a phone's screen in headless Chromium: held sideways, a hint to turn the phone
// covers the page while the game runs on beneath it, and goes when the phone stands upright or
// the player plays on as it is, all within a phone's memory; two fingers zoom the page while one finger still plays the game;
// and on a 360 pixel wide phone every place a finger taps is at least 44 CSS pixels across.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe } from 'node:test';
import { AT, WINDOW, cell, poll } from './lib/game.mjs';
import { HEAP_LIMIT, heapPeak } from './lib/heap.mjs';
import { OUTPUT, Session, check } from './lib/session.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const UPRIGHT = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const SIDEWAYS = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
// The game's world, which its art is drawn for (the art's sizes are in its pixels).
const WORLD_WIDTH = 1242;
const MIN_TARGET = 44;

const session = new Session();
let game = null;
const page = () => game && game.page;

// The hint's state: shown, what it says, and whether it covers the middle of the page.
const hint = (g) => g.run(() => {
  const turn = document.getElementById('turn');
  const shown = !turn.hidden && turn.getBoundingClientRect().width > 0;
  const middle = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
  return { shown, text: turn.textContent.replace(/\s+/g, ' ').trim(), covers: shown && turn.contains(middle) };
});

const framesDrawn = (g) => g.run(() => window.__nb.frameTimes.length);

async function keepsDrawing(g, what) {
  const before = await framesDrawn(g);
  await poll(what, async () => (await framesDrawn(g)) > before + 10);
}

async function screenshot(g, name) {
  writeFileSync(join(OUTPUT, `${name}.png`), Buffer.from(await g.page.screenshot()));
}

before(async () => {
  await session.start();
  await session.launch();
});
after(() => session.stop());

describe('a phone held sideways', () => {
  check('shows the hint to turn it over the page, and the game runs on beneath', page, async () => {
    game = await session.open(SIDEWAYS);
    await poll('the first frame drawn', () => game.run(() => window.__nb.firstDrawAt !== null), { timeout: 60_000 });
    const h = await hint(game);
    assert.ok(h.shown && h.covers, `the hint is ${h.shown ? 'shown but does not cover the page' : 'not shown'}`);
    assert.match(h.text, /Turn your phone upright/);
    await keepsDrawing(game, 'frames drawn under the hint');
    await screenshot(game, 'phone-sideways');
  });

  check('turned upright, the hint goes and the game fills the width; sideways again, it comes back', page, async () => {
    await game.page.setViewport(UPRIGHT);
    await poll('the hint gone', async () => !(await hint(game)).shown);
    game.moved();
    await game.frames(5);
    const r = await game.canvasRect();
    assert.ok(Math.abs(r.width - UPRIGHT.width) <= 0.5, `the canvas is ${r.width} wide, not ${UPRIGHT.width}`);
    await screenshot(game, 'phone-upright');
    await game.page.setViewport(SIDEWAYS);
    await poll('the hint back', async () => (await hint(game)).covers);
  });

  check('"Play as it is" takes the hint away, and a finger plays the game sideways', page, async () => {
    const cdp = await game.page.createCDPSession();
    const button = await game.run(() => {
      const r = document.getElementById('turn-anyway').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2, width: r.width, height: r.height };
    });
    assert.ok(button.width >= MIN_TARGET && button.height >= MIN_TARGET, `the button is ${button.width} x ${button.height}`);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: button.x, y: button.y, id: 1 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await poll('the hint gone', async () => !(await hint(game)).shown);
    game.moved();
    await game.waitForFirstDraw();
    // Taps reach the game through the canvas: the tutorial is played through and remembered.
    await game.throughTutorial(300, (p) => game.touchTap(p));
    await screenshot(game, 'phone-sideways-played');
    // Upright and sideways at ratio 3, from the splash's loads through the tutorial.
    const peak = await heapPeak(game);
    assert.ok(peak <= HEAP_LIMIT, `the wasm heap grew to ${(peak / 1048576).toFixed(1)} MiB`);
    assert.deepEqual(session.allProblems(), []);
    await game.page.close();
  });
});

// At pixel ratio 1: the looks at a still screen take a few times longer at 3.
describe('a phone held upright', () => {
  check('one finger on the game plays it: a drag lands a piece, and the page neither zooms nor scrolls', page, async () => {
    game = await session.open({ ...UPRIGHT, deviceScaleFactor: 1 });
    await game.waitForFirstDraw();
    await game.enterGame(AT.newGame, (p) => game.touchTap(p));
    await game.touchDrag(AT.trayVertical, cell(2, 2));
    await game.piecesAtRest([[2, 2]]);
    const view = await game.run(() => ({ scale: visualViewport.scale, x: scrollX, y: scrollY }));
    assert.deepEqual(view, { scale: 1, x: 0, y: 0 });
  });

  check('two fingers zoom the page, and its layout and the game stay as they were', page, async () => {
    game.moved();
    const viewport = await game.run(() => document.querySelector('meta[name=viewport]').content);
    assert.doesNotMatch(viewport, /user-scalable\s*=\s*no|maximum-scale/, `the page's viewport: ${viewport}`);
    const r = await game.canvasRect();
    // In the bar above the game, where the page's own touch handling is the browser's. Headless
    // Chromium zooms through its default pinch only, which a page that forbids zooming stops.
    const at = { x: UPRIGHT.width / 2, y: Math.max(10, r.y / 2) };
    const cdp = await game.page.createCDPSession();
    await cdp.send('Input.synthesizePinchGesture', { x: at.x, y: at.y, scaleFactor: 2 });
    const scale = await poll('the page zoomed', () => game.run(() => (visualViewport.scale > 1.2 ? visualViewport.scale : null)));
    await game.frames(5);
    const zoomed = await game.canvasRect();
    assert.deepEqual([zoomed.width, zoomed.height, zoomed.pixelWidth, zoomed.pixelHeight],
      [r.width, r.height, r.pixelWidth, r.pixelHeight], `the canvas at zoom ${scale}`);
    await keepsDrawing(game, 'frames drawn while zoomed');
    assert.deepEqual(session.allProblems(), []);
    await game.page.close();
  });

  // The art's sizes are in world pixels; the page shows the world across the phone's width.
  check('on a 360 pixel wide phone every tap target is at least 44 CSS pixels across', page, async () => {
    game = await session.open({ width: 360, height: 740, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    await game.waitForFirstDraw();
    const r = await game.canvasRect();
    assert.ok(Math.abs(r.width - 360) <= 0.5, `the canvas is ${r.width} wide`);
    const perWorld = r.width / WORLD_WIDTH;
    const images = JSON.parse(readFileSync(join(ROOT, 'content/graphics/images.json'), 'utf8')).images;
    const size = (file) => {
      const e = images.find((i) => i.file === file);
      return e.size || e.frame['2'];
    };
    // Every button, a board cell (a piece is held by one), and the flip badge.
    const targets = ['small_button_bg.png', 'new_game_button.png', 'resume_button.png', 'pause_button.png',
      'retry_button.png', 'menu_button.png', 'exclamation.png', 'piece_vertical.png'];
    const measured = targets.map((file) => {
      const [w, h] = size(file);
      const cellWise = file.startsWith('piece_') ? [w, h / 2] : [w, h];
      return { file, width: +(cellWise[0] * perWorld).toFixed(1), height: +(cellWise[1] * perWorld).toFixed(1) };
    });
    writeFileSync(join(OUTPUT, 'phone-targets.json'), JSON.stringify(measured, null, 1) + '\n');
    const small = measured.filter((t) => Math.min(t.width, t.height) < MIN_TARGET);
    assert.deepEqual(small, [], 'tap targets under 44 CSS pixels');
    // The board as the tests' own places see it: its cells as wide on the page.
    const cellWidth = ((cell(1, 0)[0] - cell(0, 0)[0]) * r.width) / WINDOW.width;
    assert.ok(cellWidth >= MIN_TARGET, `a board cell is ${cellWidth} CSS pixels wide`);
    await game.page.close();
  });
});
