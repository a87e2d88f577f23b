// Debian's chromium, headless, drawing WebGL through SwiftShader, with a profile folder of its
// own; and what the tests watch in every page: console errors, policy violations, requests to
// other origins, drawn frames and the Web Audio graph.
import puppeteer from 'puppeteer-core';

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

const FLAGS = [
  '--no-sandbox', // the tests run as root
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
  '--disable-features=Translate,MediaRouter,OptimizationHints',
];

export async function launchBrowser(profile) {
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: profile,
    args: FLAGS,
    defaultViewport: null,
    // A killed browser is the point of some tests: puppeteer must not try to clean up after it.
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
    protocolTimeout: 60_000,
  });
  return browser;
}

// SIGKILL to the browser's whole process group (puppeteer starts it as a group leader), as a
// crash or a phone's task killer would end it, and waits for the main process to go.
export async function killBrowser(browser) {
  const child = browser.process();
  const exited = new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once('exit', resolve);
  });
  try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
  await exited;
  browser.disconnect().catch(() => {});
}

// Installed in every document before its own scripts run; its findings are in window.__nb.
// With `recordAudio`, every block of sound that reaches a context's output is kept as
// [start in ms of the context's time, sum of its samples' squares, loudest sample].
function observePage({ recordAudio = false } = {}) {
  if (window.__nb) return;
  const nb = (window.__nb = {
    csp: [],
    // The rAF timestamp and the callback's own time of every frame that drew with WebGL.
    frameTimes: [],
    frameWork: [],
    // When each of those frames' callbacks began: a late frame's rAF timestamp can be earlier
    // than something that happened in the frame before it.
    frameStarts: [],
    firstDrawAt: null,
    memories: [],
    audio: { contexts: 0, states: [], toDestination: 0, peak: 0, blocks: [] },
  });
  document.addEventListener('securitypolicyviolation', (e) =>
    nb.csp.push(`${e.violatedDirective} blocked ${e.blockedURI || '(inline)'} at ${e.sourceFile}:${e.lineNumber}`));

  let drew = false;
  for (const C of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    if (!C) continue;
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = C.prototype[name];
      C.prototype[name] = function (...args) { drew = true; return draw.apply(this, args); };
    }
  }
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((ts) => {
    drew = false;
    const t0 = performance.now();
    try {
      callback(ts);
    } finally {
      if (drew) {
        const t1 = performance.now();
        if (nb.firstDrawAt === null) nb.firstDrawAt = t1;
        nb.frameTimes.push(ts);
        nb.frameWork.push(t1 - t0);
        nb.frameStarts.push(t0);
      }
    }
  });

  // The module's memory, whichever way it is instantiated.
  const keep = (result) => {
    const instance = result && (result.instance || result);
    for (const v of Object.values((instance && instance.exports) || {}))
      if (v instanceof WebAssembly.Memory) nb.memories.push(v);
    return result;
  };
  for (const name of ['instantiate', 'instantiateStreaming']) {
    const original = WebAssembly[name];
    if (original) WebAssembly[name] = (...args) => original.apply(WebAssembly, args).then(keep);
  }

  // Everything connected to a context's output also feeds an analyser, whose loudest sample
  // is kept: proof that the game's sound reaches the context, muted or not.
  const Base = window.AudioContext || window.webkitAudioContext;
  if (!Base) return;
  const connect = AudioNode.prototype.connect;
  class Observed extends Base {
    constructor(...args) {
      super(...args);
      nb.audio.contexts++;
      nb.audio.states.push(this.state);
      this.addEventListener('statechange', () => nb.audio.states.push(this.state));
      const analyser = this.createAnalyser();
      analyser.fftSize = 2048;
      const silent = this.createGain();
      silent.gain.value = 0;
      connect.call(analyser, silent);
      connect.call(silent, this.destination);
      const samples = new Float32Array(analyser.fftSize);
      setInterval(() => {
        analyser.getFloatTimeDomainData(samples);
        for (const s of samples) if (Math.abs(s) > nb.audio.peak) nb.audio.peak = Math.abs(s);
      }, 20);
      this.__nbAnalyser = analyser;
      if (recordAudio) {
        // The analyser passes its input on; the recorder's own output is silent.
        const recorder = this.createScriptProcessor(1024, 2, 1);
        connect.call(analyser, recorder);
        connect.call(recorder, silent);
        recorder.onaudioprocess = ({ inputBuffer, playbackTime }) => {
          let squares = 0, peak = 0;
          for (let c = 0; c < inputBuffer.numberOfChannels; c++) {
            for (const s of inputBuffer.getChannelData(c)) {
              squares += s * s;
              if (Math.abs(s) > peak) peak = Math.abs(s);
            }
          }
          nb.audio.blocks.push([playbackTime * 1000, squares, peak]);
        };
      }
    }
  }
  window.AudioContext = Observed;
  if (window.webkitAudioContext) window.webkitAudioContext = Observed;
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode && this.context.__nbAnalyser) {
      nb.audio.toDestination++;
      connect.call(this, this.context.__nbAnalyser);
    }
    return result;
  };
}

// The game calls its leaderboard server at its own origin, under /v1/. A static host has none and
// refuses those requests, and the game plays on: not a problem, unless the site's origin serves
// the leaderboard (`leaderboardServed`).
const leaderboardRequest = (url) => { try { return new URL(url).pathname.startsWith('/v1/'); } catch { return false; } };

// A new page that records what went wrong in it: `problems` gathers console errors, uncaught
// exceptions, policy violations and requests to any origin but `origin`. `options` go to
// observePage.
export async function watchedPage(browser, origin, viewport, options = {}, leaderboardServed = false) {
  const page = await browser.newPage();
  const watch = { problems: [], console: [] };
  const refusedAsExpected = (url) => !leaderboardServed && leaderboardRequest(url);
  page.on('console', (m) => {
    watch.console.push(`${m.type()}: ${m.text()}`);
    if (m.type() === 'error' && !(/^Failed to load resource/.test(m.text()) && refusedAsExpected(m.location().url || '')))
      watch.problems.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => watch.problems.push(`uncaught: ${e.message}`));
  page.on('response', (r) => {
    if (r.status() >= 400 && !refusedAsExpected(r.url())) watch.problems.push(`${r.status()} for ${r.url()}`);
  });
  page.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith('data:') && !url.startsWith('blob:') && new URL(url).origin !== origin)
      watch.problems.push(`request to another origin: ${url}`);
  });
  await page.evaluateOnNewDocument(observePage, options);
  await page.setViewport(viewport);
  page.watch = watch;
  return page;
}

// Requests made by service workers do not pass through any page: their targets are watched too.
export function watchWorkers(browser, origin, problems) {
  browser.on('targetcreated', async (target) => {
    if (target.type() !== 'service_worker') return;
    try {
      const session = await target.createCDPSession();
      session.on('Network.requestWillBeSent', ({ request }) => {
        if (!request.url.startsWith('data:') && new URL(request.url).origin !== origin)
          problems.push(`service worker request to another origin: ${request.url}`);
      });
      await session.send('Network.enable');
    } catch { /* the worker went away */ }
  });
}
