// Sound before the player's first tap. The browser, as the tests start it, runs a page's audio
// only after a user activation, as a phone's does; until then the game still runs, and every effect it asked for would wait in the
// mixer and sound all at once when the output starts. Touches that the browser cancels (a
// system gesture takes them) play the game without activating the page, so they stand for
// everything a player can do before the first tap that counts.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { AT, cell, poll } from './lib/game.mjs';
import { Session, check } from './lib/session.mjs';

// The sound's energy in the first WINDOW_MS of output after a tap; a burst of queued effects is
// several times one tap's own.
const WINDOW_MS = 300;
const BURST = 2;
// A block of 1024 samples whose squares add up to less than this is silence (an RMS of 0.01).
const SILENT = 0.1;

const session = new Session();
let game = null;
const page = () => game && game.page;

const audio = () => game.run(() => window.__nb.audio);
const cancelledTap = (place) => game.touchTap(place, 'touchCancel');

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

describe('sound before and after the first tap', () => {
  before(async () => {
    await session.start();
    await session.launch();
  });
  after(() => session.stop());

  let first = null;

  check('cancelled touches play the game with the audio context still suspended', page, async () => {
    game = await session.open(undefined, { recordAudio: true });
    await game.waitForFirstDraw();
    await game.throughTutorial(300, cancelledTap);
    // Without the music, what the output carries after a tap is the effects alone.
    await game.stillFrame('the title at rest');
    await cancelledTap(AT.music);
    await game.waitForStore('the music switched off', (data) => data.musicIsMuted === true);
    await game.enterGame(AT.newGame, cancelledTap);
    await game.touchDrag(AT.trayVertical, cell(2, 2), 'touchCancel');
    await game.touchDrag(AT.trayHorizontal, cell(2, 4), 'touchCancel');
    await game.piecesAtRest([[2, 2], [2, 4]]);
    assert.equal(await game.run(() => navigator.userActivation.hasBeenActive), false);
    const a = await audio();
    assert.ok(a.contexts > 0 && !a.states.includes('running'), `audio states: ${a.states.join(', ')}`);
    assert.deepEqual(a.blocks, []);
  });

  check('the first tap starts the sound with no burst of the effects before it', page, async () => {
    // A pause, and its button's sound from the context's first moment.
    await game.tap(AT.score);
    await poll('a running audio context', async () => (await audio()).states.includes('running'));
    first = await soundAfter(0);
    assert.ok(first.peak > 0.05, `the first tap's own sound is not heard (loudest sample ${first.peak})`);
  });

  check("as loud as the same tap's sound once the sound runs", page, async () => {
    assert.ok(first, 'no first tap was heard');
    await game.enterGame(AT.resume);
    const blocks = (await audio()).blocks;
    const now = blocks[blocks.length - 1][0];
    await game.tap(AT.score);
    const again = await soundAfter(now);
    assert.ok(again.peak > 0.05, `the pause's sound is not heard (loudest sample ${again.peak})`);
    assert.ok(first.energy <= BURST * again.energy,
      `the first tap's sound carries ${(first.energy / again.energy).toFixed(2)} times the energy of the same tap ` +
      `later (${first.energy.toFixed(1)} against ${again.energy.toFixed(1)}): the effects played before it were queued; ` +
      `blocks ${first.blocks} against ${again.blocks}`);
  });

  check('no console error or policy violation but the browser refusing to cancel a touchcancel', page, async () => {
    // The page cancels every touch event it handles; a touchcancel cannot be, and the browser says so.
    const problems = session.allProblems().filter((p) => !/Ignored attempt to cancel a touchcancel event/.test(p));
    assert.deepEqual(problems, []);
  });
});
