// The page's sound output, on the browser's audio thread: it plays the blocks the program mixed
// ahead of time on the main thread (sound.js), so that a late main thread costs nothing while
// blocks are queued. When the queue runs dry it plays silence, never a block again, and counts
// the underrun. Blocks are mixed at the program's rate; a context at another rate takes them
// resampled, linearly.
//
// Messages from the main thread: {left, right} (Float32Arrays of one block), {record: true}
// (keeps everything played from now on, at the program's rate, the silences included) and
// 'recording' (ends that and posts what was kept, with each silence for want of blocks as [first
// frame, frames]). To the main thread: {consumed, time, underruns, silent} now
// and then, where consumed counts the frames of blocks played by `time` (the context's seconds).
'use strict';

const QUANTUM_REPORT_FRAMES = 2048;

class MixOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = (options && options.processorOptions) || {};
    this.step = (o.rate || sampleRate) / sampleRate;  // source frames per output frame
    this.blocks = [];
    this.at = 0;  // in the first block, as a fraction when resampling
    this.consumed = 0;
    this.underruns = 0;
    this.silent = 0;  // source frames of silence played for want of blocks
    this.started = false;  // nothing counts as an underrun before the first block
    this.dry = false;
    this.sinceReport = 0;
    this.record = null;
    this.silences = [];  // in the recording: [first frame, the frame after]
    this.port.onmessage = (e) => this.message(e.data);
  }

  message(data) {
    if (data === 'recording') {
      const r = this.record || [];
      let frames = 0;
      for (const part of r) frames += part.length / 2;
      const samples = new Float32Array(frames * 2);
      let at = 0;
      for (const part of r) samples.set(part, at), (at += part.length);
      this.record = null;
      // A silence still going on ends with the recording.
      const silences = this.silences.map(([at, end]) => [at, (end === undefined ? frames : end) - at]);
      this.silences = [];
      this.port.postMessage({recording: samples, silences, rate: sampleRate * this.step}, [samples.buffer]);
    } else if (data && data.record) {
      if (!this.record) {
        this.record = [];
        this.recordedFrames = 0;
        this.silences = this.dry ? [[0]] : [];
      }
    } else if (data && data.left) {
      this.blocks.push(data);
      this.started = true;
    }
  }

  report() {
    this.sinceReport = 0;
    this.port.postMessage({consumed: this.consumed, time: currentTime, underruns: this.underruns,
                           silent: this.silent});
  }

  // The sample `i` frames past the read position of `side`, across block boundaries; 0 past the end.
  peek(side, i) {
    for (const b of this.blocks) {
      const plane = side ? b.right : b.left;
      if (i < plane.length) return plane[i];
      i -= plane.length;
    }
    return 0;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const frames = left.length;
    const keep = this.record ? new Float32Array(Math.ceil(frames * this.step + 1) * 2) : null;
    let kept = 0;
    for (let n = 0; n < frames; n++) {
      if (this.blocks.length === 0) {
        left[n] = right[n] = 0;
        if (this.started) {
          if (!this.dry) {
            this.dry = true;
            this.underruns++;
            if (this.record) this.silences.push([this.recordedFrames + kept]);
          }
          this.silent += this.step;
          // The silence is recorded at the program's rate, one frame per source frame it stands for.
          if (keep) {
            const whole = Math.floor(this.silent) - Math.floor(this.silent - this.step);
            for (let k = 0; k < whole; k++) keep[2 * kept] = keep[2 * kept + 1] = 0, kept++;
          }
        }
        continue;
      }
      if (this.dry && this.record && this.silences.length)
        this.silences[this.silences.length - 1][1] = this.recordedFrames + kept;
      this.dry = false;
      const block = this.blocks[0];
      const i = Math.floor(this.at), f = this.at - i;
      if (f === 0) {
        left[n] = block.left[i];
        right[n] = block.right[i];
      } else {
        left[n] = block.left[i] + f * (this.peek(0, i + 1) - block.left[i]);
        right[n] = block.right[i] + f * (this.peek(1, i + 1) - block.right[i]);
      }
      const next = this.at + this.step;
      // Every source frame passed over is recorded as it was mixed.
      for (let k = i; k < Math.floor(next) && k < block.left.length; k++) {
        if (keep) keep[2 * kept] = block.left[k], keep[2 * kept + 1] = block.right[k], kept++;
      }
      this.at = next;
      while (this.blocks.length && this.at >= this.blocks[0].left.length) {
        this.at -= this.blocks[0].left.length;
        this.consumed += this.blocks[0].left.length;
        this.blocks.shift();
        // A pass beyond the first block's end continues in the next one's frames.
        if (keep && this.blocks.length) {
          for (let k = 0; k < Math.floor(this.at); k++)
            keep[2 * kept] = this.blocks[0].left[k], keep[2 * kept + 1] = this.blocks[0].right[k], kept++;
        }
      }
    }
    if (keep && kept) {
      this.record.push(keep.subarray(0, 2 * kept));
      this.recordedFrames += kept;
    }
    this.sinceReport += frames;
    if (this.sinceReport >= QUANTUM_REPORT_FRAMES) this.report();
    return true;
  }
}

registerProcessor('cindergrid-mix', MixOutput);
