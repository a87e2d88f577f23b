// The game's sound as the browser plays it, recorded by the page's own output (it keeps what it
// plays, silences included) while a player goes through the music switches, as
// scripts/record-mix.sh records the desktop's: the tutorial's pages, a new game, a drag, then pause
// and resume twice. The recording goes through the same step finder (scripts/mix-steps.py): no
// block played twice, and no silence inside sound but those the output reported for want of
// blocks (a main thread stalled longer than the output's queue). The steps it lists are printed
// with its summary; the recording and its marks are left in the output folder,
// sound/browser.raw and .marks.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe } from 'node:test';
import { AT, cell, poll } from './lib/game.mjs';
import { OUTPUT, Session, check } from './lib/session.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const RATE = 44100;
// What the recording must run on for after the last step: the step finder's window after a switch.
const TAIL_SECONDS = 1.5;

const session = new Session();
let game = null;
const page = () => game && game.page;

before(async () => {
  await session.start();
  await session.launch();
});
after(() => session.stop());

describe("the browser's mix", () => {
  const marks = [];
  let recording = null;

  // Frames the output has played (silences included): the recording's length at this moment, to
  // within one of the output's reports.
  const played = async () => {
    const s = await game.run(() => Module.sound.stats());
    return Math.round(s.consumed + s.silent);
  };
  const marked = (name, act) => async (...args) => {
    marks.push(`${name} ${await played()}`);
    return act(...args);
  };

  check('is recorded through the music switches', page, async () => {
    game = await session.open();
    await game.waitForFirstDraw();
    const before = await game.run(() => Module.sound.stats());
    assert.equal(before.context, 'none', 'the audio context was made before any tap');
    await game.run(() => Module.sound.record());

    await game.throughTutorial(300, marked('tutorial-tap', (p) => game.tap(p)));
    const stats = await game.run(() => Module.sound.stats());
    assert.deepEqual([stats.context, stats.output, stats.rate], ['running', 'worklet', RATE]);
    await game.enterGame(AT.newGame, marked('new-game', (p) => game.tap(p)));
    await marked('drag', (a, b) => game.drag(a, b))(AT.trayVertical, cell(2, 2));
    for (let round = 0; round < 2; round++) {
      await marked('pause', (p) => game.tap(p))(AT.score);
      await poll('the pause screen', async () => !(await game.inGameView()));
      await game.enterGame(AT.resume, marked('resume', (p) => game.tap(p)));
    }
    const end = Number(marks[marks.length - 1].split(' ')[1]) + TAIL_SECONDS * RATE;
    await poll('the sound after the last step', async () => (await played()) >= end, { timeout: 30_000 });

    // Out of the page in pieces: one string of it all would be tens of megabytes.
    const info = await game.run(async () => {
      const r = await Module.sound.recording();
      window.__mix = new Uint8Array(r.recording.buffer);
      return { bytes: window.__mix.length, silences: r.silences, rate: r.rate };
    });
    const PIECE = 1 << 21;
    const pieces = [];
    for (let at = 0; at < info.bytes; at += PIECE) {
      const text = await game.run(([from, to]) => {
        const bytes = window.__mix.subarray(from, to);
        let binary = '';
        for (let i = 0; i < bytes.length; i += 0x8000)
          binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(binary);
      }, [at, Math.min(info.bytes, at + PIECE)]);
      pieces.push(Buffer.from(text, 'base64'));
    }
    recording = { ...info, raw: Buffer.concat(pieces) };
    assert.equal(recording.rate, RATE);
    assert.equal(recording.raw.length, info.bytes);
    // The marks count from the output's first block, as the recording does.
    assert.ok(recording.raw.length / 8 >= end - RATE / 10,
      `the recording holds ${recording.raw.length / 8} frames, the journey ${end}`);
  });

  check('plays no block twice and falls silent only where it reported running dry', page, async () => {
    assert.ok(recording, 'nothing was recorded');
    const folder = join(OUTPUT, 'sound');
    mkdirSync(folder, { recursive: true });
    const raw = join(folder, 'browser.raw');
    writeFileSync(raw, recording.raw);
    const underruns = recording.silences.map(([at, frames]) => `underrun ${at} ${frames}`);
    writeFileSync(join(folder, 'browser.marks'), [...marks, ...underruns].join('\n') + '\n');

    const samples = new Float32Array(recording.raw.buffer, recording.raw.byteOffset, recording.raw.length / 4);
    let peak = 0;
    for (const s of samples) peak = Math.max(peak, Math.abs(s));
    assert.ok(peak > 0.05, `the recording is silent (loudest sample ${peak})`);

    const finder = spawnSync('python3', [join(ROOT, 'scripts', 'mix-steps.py'), '--check', raw], { encoding: 'utf8' });
    const report = finder.stdout + finder.stderr;
    // The figures, for the log: how often the output ran dry, and the finder's summary.
    const silent = recording.silences.reduce((sum, [, frames]) => sum + frames, 0);
    console.log(`the output ran dry ${recording.silences.length} times, ${Math.round(silent * 1000 / RATE)} ms in all; ` +
      report.trim().split('\n').pop());
    assert.equal(finder.status, 0, `the step finder found faults in ${raw}:\n${report}`);
  });
});

check('nothing went wrong in the page', () => null, async () => {
  assert.deepEqual(session.allProblems(), []);
});
