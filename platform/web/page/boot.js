// Starts the program in the page: checks what the browser can do, downloads the program and its
// data packages with a progress bar, then hands them to Emscripten's loader. No inline script and
// no eval: the page runs under "script-src 'self' 'wasm-unsafe-eval'".
(function () {
  'use strict';

  var script = document.currentScript;
  var title = script.dataset.title;
  var program = script.dataset.program;
  var packages = script.dataset.packages ? script.dataset.packages.split(' ') : [];
  var sizes = script.dataset.sizes.split(' ').map(Number);
  var progress = document.getElementById('progress');
  var status = document.getElementById('status');
  var stopped = false;

  // The first reason stands: what the runtime reports after the program ended follows from it.
  function fail(text) {
    if (stopped) return;
    stopped = true;
    document.body.classList.remove('running');
    document.body.classList.add('failed');
    status.textContent = text;
  }

  function hasWebGL() {
    try {
      var canvas = document.createElement('canvas');
      var gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
      if (!gl) return false;
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return true;
    } catch (e) {
      return false;
    }
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail(title + ' needs a browser with WebAssembly.');
    return;
  }
  if (!hasWebGL()) {
    fail(title + ' needs a browser with WebGL.');
    return;
  }

  // Lines over the running game: a save the browser refused, a new version ready, another tab's
  // later game loaded.
  function showLine(id, text) {
    var line = document.getElementById(id);
    line.textContent = text || '';
    line.hidden = !text;
  }

  // A refused save leaves the game running on what it holds; its next save tries again, and the
  // line goes once one is kept. The reason is the error's name, or "unavailable" when the
  // browser keeps no storage for the page at all.
  document.addEventListener('cindergrid-store', function (e) {
    var reason = e.detail;
    showLine('unsaved', !reason ? ''
      : reason === 'QuotaExceededError' ? 'Not saved: the browser has no room left.'
      : reason === 'unavailable' ? 'Not saved: this browser keeps no storage here.'
      : 'Not saved: the browser refused the save.');
  });

  // Offline play after the first visit. The worker is registered once the game has drawn, when
  // the HTTP cache holds every file it keeps. A new version takes over once this page's game has
  // started, not during its loading, and the running game stays as it is: the player is told
  // that a reload plays the new one. A page that runs the kept copy and is still loading when
  // another tab's game lets a new version in starts again, so that its files are of one version;
  // a page loaded from the server runs the newest already.
  var workers = 'serviceWorker' in navigator && window.isSecureContext ? navigator.serviceWorker : null;
  var fromCopy = workers !== null && workers.controller !== null;
  var started = false;
  if (fromCopy) {
    workers.addEventListener('controllerchange', function () {
      if (started) showLine('update', 'A new version is ready: reload to play it.');
      else location.reload();
    });
  }

  function keepOffline() {
    if (!workers) return;
    function takeOver(worker) {
      if (!worker) return;
      if (worker.state === 'installed') {
        worker.postMessage('take-over');
        return;
      }
      worker.addEventListener('statechange', function () {
        if (worker.state === 'installed') worker.postMessage('take-over');
      });
    }
    workers.register('sw.js').then(function (registration) {
      takeOver(registration.waiting || registration.installing);
      registration.addEventListener('updatefound', function () { takeOver(registration.installing); });
      // A game kept open for days (a phone's home screen) looks for a new version when it comes back.
      document.addEventListener('visibilitychange', function () {
        if (document.visibilityState === 'visible') registration.update().catch(function () {});
      });
    }).catch(function (e) {
      console.warn('No offline play: ' + e.message);
    });
  }

  // A phone held sideways shows the game small between wide bars: a hint to turn it covers the
  // page while the game runs on beneath, until the phone stands upright or the player chooses to
  // play as it is (for this page's life).
  var sideways = window.matchMedia
    ? window.matchMedia('(orientation: landscape) and (pointer: coarse) and (max-height: 500px)') : null;
  if (sideways) {
    var turn = document.getElementById('turn');
    var playAnyway = false;
    var showTurn = function () { turn.hidden = playAnyway || !sideways.matches; };
    sideways.addEventListener('change', showTurn);
    document.getElementById('turn-anyway').addEventListener('click', function () {
      playAnyway = true;
      showTurn();
    });
    showTurn();
  }

  // Long presses on the letterbox bars open no menu either.
  document.addEventListener('contextmenu', function (e) { e.preventDefault(); });

  var total = sizes.reduce(function (a, b) { return a + b; }, 0);
  var received = sizes.map(function () { return 0; });

  function showProgress() {
    var sum = received.reduce(function (a, b) { return a + b; }, 0);
    progress.value = total > 0 ? Math.min(1, sum / total) : 0;
  }

  // The body is counted as it arrives; a server's compression does not change the count.
  function download(url, index) {
    return fetch(url).then(function (response) {
      if (!response.ok) throw new Error(url + ': ' + response.status + ' ' + response.statusText);
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (buffer) {
          received[index] = buffer.byteLength;
          showProgress();
          return buffer;
        });
      }
      var reader = response.body.getReader();
      var chunks = [];
      var length = 0;
      function next() {
        return reader.read().then(function (part) {
          if (part.done) {
            var bytes = new Uint8Array(length);
            var at = 0;
            chunks.forEach(function (chunk) {
              bytes.set(chunk, at);
              at += chunk.length;
            });
            return bytes.buffer;
          }
          chunks.push(part.value);
          length += part.value.length;
          received[index] = length;
          showProgress();
          return next();
        });
      }
      return next();
    });
  }

  function loadScripts(urls) {
    urls.forEach(function (url) {
      var element = document.createElement('script');
      element.src = url;
      element.async = false;  // in order: the packages register before the program starts
      element.onerror = function () { fail(title + ' could not be loaded: ' + url + ' is missing.'); };
      document.body.appendChild(element);
    });
  }

  // The page started again because another tab saved a later game (js/storage.js): said until
  // the player's first tap or key.
  var reloaded = false;
  try {
    reloaded = sessionStorage.getItem('cindergrid-reloaded') === '1';
    sessionStorage.removeItem('cindergrid-reloaded');
  } catch (e) {}
  function reloadedSeen() {
    showLine('reloaded', '');
    ['pointerdown', 'keydown'].forEach(function (type) { window.removeEventListener(type, reloadedSeen, true); });
  }

  document.addEventListener('cindergrid-started', function () {
    started = true;
    if (!stopped) document.body.classList.add('running');
    if (reloaded) {
      showLine('reloaded', 'Another tab saved later: its game is loaded here.');
      ['pointerdown', 'keydown'].forEach(function (type) { window.addEventListener(type, reloadedSeen, true); });
    }
    keepOffline();
  });
  document.addEventListener('cindergrid-ended', function (e) {
    fail(e.detail ? title + ' stopped: ' + e.detail : title + ' has ended. Reload the page to play again.');
  });

  var downloads = [download(program + '.wasm', 0)].concat(packages.map(function (name, i) {
    return download(name + '.data', i + 1);
  }));
  Promise.all(downloads).then(function (buffers) {
    var data = {};
    packages.forEach(function (name, i) { data[name + '.data'] = buffers[i + 1]; });
    status.textContent = 'Starting';
    window.Module = {
      canvas: document.getElementById('canvas'),
      wasmBinary: buffers[0],
      // The data packages ask for their bytes here instead of downloading them again.
      getPreloadedPackage: function (name) {
        var buffer = data[name];
        delete data[name];
        return buffer;
      },
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      onAbort: function (what) { fail(title + ' stopped: ' + what); },
    };
    loadScripts(packages.map(function (name) { return name + '.data.js'; }).concat([program + '.js']));
  }).catch(function (e) {
    fail(title + ' could not be loaded: ' + e.message);
  });
})();
