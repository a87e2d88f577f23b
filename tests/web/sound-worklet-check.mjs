// The page's sound output (platform/web/page/sound-worklet.js) run under node on made-up blocks,
// at the program's rate and at a context's other rate: it plays the blocks in order, plays
// silence when they run out and counts that once, never plays a block again, and records what
// it played at the program's rate. Run by the native build's CTest.
// Usage: node sound-worklet-check.mjs <sound-worklet.js>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const RATE = 44100;
const QUANTUM = 128;
const BLOCK = 1024;

function load(file, contextRate) {
  let Processor = null;
  const sandbox = {
    sampleRate: contextRate,
    currentTime: 0,
    AudioWorkletProcessor: class { constructor() { this.port = { postMessage: (m) => sandbox.posted.push(m) }; } },
    registerProcessor: (name, c) => { Processor = c; },
    posted: [],
    Float32Array,
    Math,
  };
  vm.runInNewContext(readFileSync(file, 'utf8'), sandbox, { filename: file });
  const node = new Processor({ processorOptions: { rate: RATE } });
  const send = (data) => node.port.onmessage({ data });
  const run = (quanta) => {
    const out = [];
    for (let q = 0; q < quanta; q++) {
      const left = new Float32Array(QUANTUM), right = new Float32Array(QUANTUM);
      node.process([], [[left, right]]);
      for (let i = 0; i < QUANTUM; i++) out.push([left[i], right[i]]);
    }
    return out;
  };
  return { node, send, run, sandbox };
}

// A block of a ramp that never repeats: frame n is n / 1e5 on the left, its negative on the right.
function block(first) {
  const left = new Float32Array(BLOCK), right = new Float32Array(BLOCK);
  for (let i = 0; i < BLOCK; i++) left[i] = (first + i) / 1e5, (right[i] = -left[i]);
  return { left, right };
}

const file = process.argv[2];
for (const contextRate of [RATE, 48000]) {
  const what = `a context at ${contextRate} Hz`;
  const { send, run, sandbox } = load(file, contextRate);
  send({ record: true });
  for (let b = 0; b < 3; b++) send(block(b * BLOCK));
  // The three blocks and then some: silence, never the last block again.
  const played = run(Math.ceil((3 * BLOCK * contextRate) / RATE / QUANTUM) + 8);
  const step = RATE / contextRate;
  let n = 0;
  for (; n < played.length && n * step < 3 * BLOCK - 1; n++) {
    const want = (n * step) / 1e5;
    assert.ok(Math.abs(played[n][0] - want) < 1e-6, `${what}: frame ${n} plays ${played[n][0]}, not ${want}`);
    assert.equal(played[n][1], -played[n][0], `${what}: frame ${n}'s sides`);
  }
  const tail = played.slice(n + 1);
  assert.ok(tail.length >= 8 * QUANTUM - 1 && tail.every(([l, r]) => l === 0 && r === 0),
    `${what}: after the last block the output plays ${JSON.stringify(tail.find(([l]) => l !== 0))}, not silence`);

  // One more block after the dry spell plays on from where the queue left off.
  send(block(3 * BLOCK));
  const after = run(2);
  assert.ok(Math.abs(after[0][0] - (3 * BLOCK) / 1e5) < 1e-4, `${what}: the block after the silence starts at ${after[0][0]}`);

  const reports = sandbox.posted.filter((m) => m.consumed !== undefined);
  assert.equal(reports[reports.length - 1].underruns, 1, `${what}: underruns counted`);
  sandbox.posted.length = 0;
  send('recording');
  const { recording, silences, rate } = sandbox.posted.find((m) => m.recording);
  assert.equal(rate, RATE, what);
  assert.equal(silences.length, 1, `${what}: silences ${JSON.stringify(silences)}`);
  const [silentAt, silentFrames] = silences[0];
  assert.equal(silentAt, 3 * BLOCK, `${what}: the silence is recorded from frame ${silentAt}`);
  // Recorded at the program's rate: the blocks' frames as they were, the silence between.
  for (let i = 0; i < 3 * BLOCK; i++)
    assert.equal(recording[2 * i], Math.fround(i / 1e5), `${what}: recorded frame ${i}`);
  for (let i = silentAt; i < silentAt + silentFrames; i++)
    assert.equal(recording[2 * i], 0, `${what}: recorded silent frame ${i}`);
  assert.ok(Math.abs(silentFrames - (tail.length + 1) * step) <= 2, `${what}: ${silentFrames} frames of silence recorded`);
  assert.equal(recording[2 * (silentAt + silentFrames)], Math.fround((3 * BLOCK) / 1e5), `${what}: after the silence`);
}
console.log('sound-worklet: in order, silent when dry, recorded at the program\'s rate');
