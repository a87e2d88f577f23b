// The game's sound as the page's own output played it (Module.sound records it, silences
// included), checked by the step finder the desktop's recordings go through
// (scripts/mix-steps.py): no block played twice, and no silence inside sound but those the output
// reported for want of blocks (a main thread stalled longer than the output's queue).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { OUTPUT } from './session.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const RATE = 44100;

// Keeps what the output plays from now on (from its first block, when it has none yet).
export const recordMix = (game) => game.run(() => Module.sound.record());

// Ends the recording, leaves it in OUTPUT/sound/<name>.raw with the output's silences in .marks,
// and fails when the step finder finds a fault. Returns the finder's summary with how often the
// output ran dry.
export async function checkMix(game, name) {
  // Out of the page in pieces: one string of it all would be tens of megabytes.
  const info = await game.run(async () => {
    const r = await Module.sound.recording();
    window.__mix = new Uint8Array(r.recording.buffer);
    return { bytes: window.__mix.length, silences: r.silences, rate: r.rate };
  });
  assert.equal(info.rate, RATE);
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
  await game.run(() => { delete window.__mix; });
  const raw = Buffer.concat(pieces);
  assert.equal(raw.length, info.bytes);

  const samples = new Float32Array(raw.buffer, raw.byteOffset, raw.length / 4);
  let peak = 0;
  for (const s of samples) peak = Math.max(peak, Math.abs(s));
  assert.ok(peak > 0.05, `the recording is silent (loudest sample ${peak})`);

  const folder = join(OUTPUT, 'sound');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, `${name}.raw`);
  writeFileSync(file, raw);
  writeFileSync(join(folder, `${name}.marks`), info.silences.map(([at, n]) => `underrun ${at} ${n}\n`).join(''));
  const finder = spawnSync('python3', [join(ROOT, 'scripts', 'mix-steps.py'), '--check', file], { encoding: 'utf8' });
  const report = finder.stdout + finder.stderr;
  assert.equal(finder.status, 0, `the step finder found faults in ${file}:\n${report}`);
  const silent = info.silences.reduce((sum, [, n]) => sum + n, 0);
  return `${(raw.length / 8 / RATE).toFixed(1)} s recorded; the output ran dry ${info.silences.length} times, ` +
    `${Math.round((silent * 1000) / RATE)} ms in all; ${report.trim().split('\n').pop()}`;
}
