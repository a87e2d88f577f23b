// Node has no Web Audio and no page. This is just enough of both for SDL's own audio driver, the
// one the browser build uses, to open a device; checkAudio.pull() then asks the device for
// samples as the browser would, and gives the loudest one.
if (typeof AudioContext === 'undefined') {
  globalThis.checkAudio = { node: null };
  globalThis.AudioContext = class {
    constructor() {
      this.sampleRate = 22050;
      this.state = 'running';
      this.destination = {};
      this.currentTime = 0;
    }
    createScriptProcessor(frames, inputs, outputs) {
      const node = { frames, outputs, onaudioprocess: null, connect() {}, disconnect() {} };
      globalThis.checkAudio.node = node;
      return node;
    }
    resume() { return Promise.resolve(); }
    suspend() { return Promise.resolve(); }
    close() { return Promise.resolve(); }
  };
  globalThis.checkAudio.pull = function () {
    const node = globalThis.checkAudio.node;
    const channels = [];
    for (let c = 0; c < node.outputs; ++c) channels.push(new Float32Array(node.frames));
    const outputBuffer = { numberOfChannels: node.outputs, getChannelData: (c) => channels[c] };
    node.onaudioprocess({ outputBuffer });
    let loudest = 0;
    for (const data of channels) for (const s of data) loudest = Math.max(loudest, Math.abs(s));
    return loudest;
  };
}
if (typeof navigator === 'undefined') globalThis.navigator = {};
if (typeof document === 'undefined') {
  globalThis.document = {
    getElementById: () => null,
    addEventListener() {},
    removeEventListener() {},
  };
}
