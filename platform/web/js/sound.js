// The page side of platform/web/WebSound.cpp: the program's sound, mixed ahead on the main thread
// and played by an audio worklet (page/sound-worklet.js). Linked with emcc --js-library.
//
// SDL opens its audio on a stand-in context whose "script processor" is never run by the browser:
// the program pulls blocks from it (fwSound.fill, through _fw_web_sound_pump) at every frame and
// at every report of the worklet, until AHEAD_MS are queued. A main thread late by less than that
// goes unheard; a later one leaves a silence, which the worklet counts. The real context is made
// at the player's first gesture (browsers start sound only from one, and making it costs time the
// first frame should not wait for), at the mixer's rate, so nothing is resampled on the way.
mergeInto(LibraryManager.library, {
  $fwSound__postset: "Module['sound'] = fwSound.api();",
  $fwSound: {
    RATE: 44100,
    AHEAD_MS: 150,
    WORKLET: 'sound-worklet.js',
    context: null,   // the page's own, from the first gesture
    output: null,    // what plays the queued blocks: the worklet's node, or a script processor
    mixer: null,     // SDL's node on the stand-in context, whose onaudioprocess mixes a block
    blockFrames: 0,
    posted: 0,       // frames sent to the output
    consumed: 0,     // frames the output has played, as last reported
    reportTime: -1,  // the context's time of that report
    underruns: 0,
    silent: 0,
    recording: false,
    queue: [],       // the script processor's blocks, when there is no worklet

    // Before SDL opens its audio: the stand-in it takes for a context.
    prepare: function() {
      var sdl = Module['SDL2'] || (Module['SDL2'] = {});
      if (sdl.audioContext) return;
      sdl.audioContext = {
        'sampleRate': fwSound.RATE,
        'destination': {},
        'createScriptProcessor': function(frames) {
          var node = {
            'connect': function() {},
            'disconnect': function() { if (fwSound.mixer === node) fwSound.mixer = null; },
            'onaudioprocess': null,
          };
          fwSound.mixer = node;
          fwSound.blockFrames = frames;
          return node;
        },
        'close': function() { return Promise.resolve(); },
      };
    },

    // At every gesture: the first makes the context, each resumes it while the browser holds it.
    start: function() {
      var s = fwSound;
      if (!s.context) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        try {
          s.context = new Context({sampleRate: s.RATE, latencyHint: 'interactive'});
        } catch (e) {
          try { s.context = new Context(); } catch (e2) { return; }
        }
        s.connect();
      }
      if (s.context.state == 'suspended') s.context.resume().catch(function() {});
    },

    connect: function() {
      var s = fwSound, context = s.context;
      if (!context.audioWorklet || typeof AudioWorkletNode != 'function') return s.scriptOutput();
      context.audioWorklet.addModule(s.WORKLET).then(function() {
        var node = new AudioWorkletNode(context, 'cindergrid-mix', {
          numberOfInputs: 0, outputChannelCount: [2], processorOptions: {rate: s.RATE},
        });
        node.port.onmessage = function(e) { s.heard(e.data); };
        if (s.recording) node.port.postMessage({record: true});
        node.connect(context.destination);
        s.output = node;
        s.pump();
      }).catch(function(e) {
        console.warn('sound: the audio worklet did not load (' + e + '); playing from the main thread');
        s.scriptOutput();
      });
    },

    // Where there is no worklet (a page not served securely): a script processor on the main
    // thread plays the same queue, at the same rate only.
    scriptOutput: function() {
      var s = fwSound, context = s.context;
      if (context.sampleRate != s.RATE) {
        console.warn('sound: no audio worklet, and the output runs at ' + context.sampleRate + ' Hz: no sound');
        return;
      }
      var node = context.createScriptProcessor(2048, 0, 2);
      var head = 0;
      node.onaudioprocess = function(e) {
        var out = e.outputBuffer, left = out.getChannelData(0), right = out.getChannelData(1);
        for (var n = 0; n < left.length; ) {
          var block = s.queue[0];
          if (!block) {
            left.fill(0, n);
            right.fill(0, n);
            if (s.consumed > 0) s.underruns++, (s.silent += left.length - n);
            break;
          }
          var take = Math.min(left.length - n, block.left.length - head);
          left.set(block.left.subarray(head, head + take), n);
          right.set(block.right.subarray(head, head + take), n);
          n += take, (head += take), (s.consumed += take);
          if (head == block.left.length) s.queue.shift(), (head = 0);
        }
        s.reportTime = context.currentTime;
        s.pump();
      };
      node.connect(context.destination);
      s.output = node;
      s.pump();
    },

    // A report from the worklet.
    heard: function(data) {
      var s = fwSound;
      if (data.recording) {
        var done = s.onRecording;
        s.onRecording = null;
        if (done) done(data);
        return;
      }
      s.consumed = data.consumed;
      s.reportTime = data.time;
      s.underruns = data.underruns;
      s.silent = data.silent;
      s.pump();
    },

    pump: function() {
      try {
        _fw_web_sound_pump();
      } catch (e) {
        // The program has ended: the output goes quiet.
        if (fwSound.output) fwSound.output.disconnect();
        fwSound.output = null;
      }
    },

    // Frames queued and not yet played, by the last report and the context's clock since.
    ahead: function() {
      var s = fwSound, elapsed = 0;
      if (s.reportTime >= 0 && s.context.state == 'running')
        elapsed = Math.max(0, (s.context.currentTime - s.reportTime) * s.RATE);
      return s.posted - s.consumed - elapsed;
    },

    // Mixes blocks until AHEAD_MS are queued. Called by the program, under its own mark that the
    // mix runs on the main thread.
    fill: function() {
      var s = fwSound, mixer = s.mixer;
      if (!mixer || !mixer['onaudioprocess'] || !s.output) return;
      var target = s.AHEAD_MS * s.RATE / 1000;
      for (var n = 0; n < 32 && s.ahead() < target; n++) {
        var left = new Float32Array(s.blockFrames), right = new Float32Array(s.blockFrames);
        mixer['onaudioprocess']({'outputBuffer': {
          'numberOfChannels': 2,
          'getChannelData': function(c) { return c ? right : left; },
        }});
        s.posted += left.length;
        if (s.output.port) s.output.port.postMessage({left: left, right: right}, [left.buffer, right.buffer]);
        else s.queue.push({left: left, right: right});
      }
    },

    // Whether effects started now would be heard: the output runs, or is about to, since the
    // page holds the player's activation and the gesture's resume goes through. A touch counts
    // only once it ends, and not at all when the browser cancels it: its effects would wait for
    // the next tap and sound with it. Without the browser's word, a gesture that has just asked
    // the output to start.
    live: function() {
      var context = fwSound.context;
      if (!context) return 0;
      if (context.state == 'running') return 1;
      if (context.state != 'suspended') return 0;
      if (navigator.userActivation) return navigator.userActivation.isActive ? 1 : 0;
      var page = Module['fwPage'];
      return page && performance.now() - page.gestureAt < 1000 ? 1 : 0;
    },

    // For tests and tools, as Module.sound: what the output did, and a recording of it.
    api: function() {
      var s = fwSound;
      return {
        'stats': function() {
          return {
            'context': s.context ? s.context.state : 'none',
            'rate': s.context ? s.context.sampleRate : 0,
            'output': !s.output ? 'none' : s.output.port ? 'worklet' : 'script processor',
            'posted': s.posted, 'consumed': s.consumed, 'underruns': s.underruns, 'silent': s.silent,
          };
        },
        // Keeps everything the output plays from now on (from its start, when it has none yet).
        'record': function() {
          s.recording = true;
          if (s.output && s.output.port) s.output.port.postMessage({record: true});
        },
        // Ends the recording and gives what was played since record(): {recording: interleaved
        // stereo Float32Array at `rate`, silences: [first frame, frames] of each silence for want
        // of blocks}.
        'recording': function() {
          if (!s.output || !s.output.port) return Promise.reject(new Error('no worklet output'));
          s.recording = false;
          return new Promise(function(resolve) {
            s.onRecording = resolve;
            s.output.port.postMessage('recording');
          });
        },
      };
    },
  },

  fw_sound_prepare_js__deps: ['$fwSound'],
  fw_sound_prepare_js: function() { fwSound.prepare(); },
  fw_sound_fill_js__deps: ['$fwSound'],
  fw_sound_fill_js: function() { fwSound.fill(); },
});
