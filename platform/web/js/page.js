// The page side of platform/web/WebBackend.cpp and WebPage.cpp: the page's events, its size, and
// whether sound may start. Linked with emcc --js-library; each function is declared extern "C"
// on the C++ side.
mergeInto(LibraryManager.library, {
  // The page's events, as fw_web_page_event() receives them: the same names and numbers as the
  // enum in platform/web/PageEvent.hpp (a test of the desktop build compares the two).
  $fwPageEvent: {HIDDEN: 1, SHOWN: 2, BLUR: 3, FOCUS: 4, RESIZE: 5},

  fw_page_listen_js__deps: ['$fwPageEvent'],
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
    // The browser lets sound start only from a gesture; SDL's own start listens for the first
    // one only, which may come too early to count (a touch start).
    function gesture() {
      page.gestureAt = performance.now();
      var sdl = Module['SDL2'];
      var context = sdl && sdl.audioContext;
      if (context && context.state == 'suspended') context.resume().catch(function() {});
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

  // Sound is heard once the output runs, or is about to: the page holds the player's activation,
  // so the gesture's resume goes through. A touch counts only once it ends, and not at all when
  // the browser cancels it: its effects would wait for the next tap and sound with it. Without
  // the browser's word, a gesture that has just asked the output to start.
  fw_audio_live_js: function() {
    var sdl = Module['SDL2'];
    var context = sdl && sdl.audioContext;
    if (!context || context.state == 'running') return 1;
    if (context.state != 'suspended') return 0;
    if (navigator.userActivation) return navigator.userActivation.isActive ? 1 : 0;
    var page = Module['fwPage'];
    return page && performance.now() - page.gestureAt < 1000 ? 1 : 0;
  },

  // A program run under node (-sENVIRONMENT=node) has no page to tell.
  fw_page_signal_js: function(type, detail) {
    if (typeof document == 'undefined') return;
    document.dispatchEvent(new CustomEvent(UTF8ToString(type), {detail: UTF8ToString(detail)}));
  },
});
