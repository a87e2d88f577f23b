// The page side of platform/web/WebBackend.cpp and WebPage.cpp: the page's events, its size, and
// whether sound may start. Linked with emcc --js-library; each function is declared extern "C"
// on the C++ side.
mergeInto(LibraryManager.library, {
  // The page's events, as fw_web_page_event() receives them: the same names and numbers as the
  // enum in platform/web/PageEvent.hpp (a test of the desktop build compares the two).
  $fwPageEvent: {HIDDEN: 1, SHOWN: 2, BLUR: 3, FOCUS: 4, RESIZE: 5},

  fw_page_listen_js__deps: ['$fwPageEvent', '$fwSound'],
  fw_page_listen_js: function() {
    if (Module['fwPage']) return;
    var page = Module['fwPage'] = {gestureAt: -1e9};
    function send(kind) { _fw_web_page_event(kind); }
    document.addEventListener('visibilitychange', function() {
      send(document.visibilityState == 'hidden' ? fwPageEvent.HIDDEN : fwPageEvent.SHOWN);
    });
    window.addEventListener('pagehide', function() { send(fwPageEvent.HIDDEN); });
    window.addEventListener('pageshow', function() {
      if (document.visibilityState != 'hidden') send(fwPageEvent.SHOWN);
    });
    window.addEventListener('blur', function() { send(fwPageEvent.BLUR); });
    window.addEventListener('focus', function() { send(fwPageEvent.FOCUS); });
    window.addEventListener('resize', function() { send(fwPageEvent.RESIZE); });
    // Moving to a screen of another pixel ratio need not resize the page.
    function watchRatio() {
      var query = window.matchMedia('(resolution: ' + window.devicePixelRatio + 'dppx)');
      function changed() {
        query.removeEventListener('change', changed);
        send(fwPageEvent.RESIZE);
        watchRatio();
      }
      query.addEventListener('change', changed);
    }
    if (window.matchMedia) watchRatio();
    // The browser lets sound start only from a gesture, and the first may come too early to
    // count (a touch start): each one starts it.
    function gesture() {
      page.gestureAt = performance.now();
      fwSound.start();
    }
    ['pointerdown', 'pointerup', 'touchend', 'mousedown', 'keydown', 'click'].forEach(function(type) {
      window.addEventListener(type, gesture, true);
    });
    var canvas = Module['canvas'];
    if (canvas) canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
  },

  // The layout's size, which a pinch-zoom leaves alone (the window's inner size follows the zoom).
  fw_page_width_js: function() { return document.documentElement.clientWidth || window.innerWidth; },
  fw_page_height_js: function() { return document.documentElement.clientHeight || window.innerHeight; },

  // Whether effects played now would be heard (sound.js).
  fw_audio_live_js__deps: ['$fwSound'],
  fw_audio_live_js: function() { return fwSound.live(); },

  // A program run under node (-sENVIRONMENT=node) has no page to tell.
  fw_page_signal_js: function(type, detail) {
    if (typeof document == 'undefined') return;
    document.dispatchEvent(new CustomEvent(UTF8ToString(type), {detail: UTF8ToString(detail)}));
  },
});
