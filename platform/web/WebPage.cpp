#include "platform/web/WebPage.hpp"

#include <SDL2/SDL.h>
#include <emscripten.h>
#include <emscripten/heap.h>
#include <emscripten/html5.h>

#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/Backend.hpp"
#include "platform/Host.hpp"
#include "platform/Lib.hpp"
#include "platform/backend/SdlBackend.hpp"
#include "platform/media/AudioGate.hpp"
#include "platform/web/WebStorage.hpp"

namespace {

enum PageEvent { HIDDEN = 1, SHOWN = 2, BLUR = 3, FOCUS = 4, RESIZE = 5 };

} // namespace

extern "C" void fw_web_page_event(int kind);

EM_JS(void, fw_page_listen_js, (), {
    if (Module["fwPage"]) return;
    var page = Module["fwPage"] = {gestureAt: -1e9};
    function send(kind) { _fw_web_page_event(kind); }
    document.addEventListener("visibilitychange", function() {
        send(document.visibilityState == "hidden" ? 1 : 2);
    });
    window.addEventListener("pagehide", function() { send(1); });
    window.addEventListener("pageshow", function() {
        if (document.visibilityState != "hidden") send(2);
    });
    window.addEventListener("blur", function() { send(3); });
    window.addEventListener("focus", function() { send(4); });
    window.addEventListener("resize", function() { send(5); });
    /* Moving to a screen of another pixel ratio need not resize the page. */
    function watchRatio() {
        var query = window.matchMedia("(resolution: " + window.devicePixelRatio + "dppx)");
        function changed() {
            query.removeEventListener("change", changed);
            send(5);
            watchRatio();
        }
        query.addEventListener("change", changed);
    }
    if (window.matchMedia) watchRatio();
    /* The browser lets sound start only from a gesture; SDL"s own start listens for the first
       one only, which may come too early to count (a touch start). */
    function gesture() {
        page.gestureAt = performance.now();
        var sdl = Module["SDL2"];
        var context = sdl && sdl.audioContext;
        if (context && context.state == "suspended") context.resume().catch(function() {});
    }
    ["pointerdown", "pointerup", "touchend", "mousedown", "keydown", "click"].forEach(function(type) {
        window.addEventListener(type, gesture, true);
    });
    var canvas = Module["canvas"];
    if (canvas) canvas.addEventListener("contextmenu", function(e) { e.preventDefault(); });
});

EM_JS(double, fw_page_width_js, (), { return window.innerWidth; });
EM_JS(double, fw_page_height_js, (), { return window.innerHeight; });

// Sound is heard once the output runs, or is about to: the page holds the player's activation,
// so the gesture's resume goes through. A touch counts only once it ends, and not at all when
// the browser cancels it: its effects would wait for the next tap and sound with it. Without
// the browser's word, a gesture that has just asked the output to start.
EM_JS(int, fw_audio_live_js, (), {
    var sdl = Module["SDL2"];
    var context = sdl && sdl.audioContext;
    if (!context || context.state == "running") return 1;
    if (context.state != "suspended") return 0;
    if (navigator.userActivation) return navigator.userActivation.isActive ? 1 : 0;
    var page = Module["fwPage"];
    return page && performance.now() - page.gestureAt < 1000 ? 1 : 0;
});

EM_JS(void, fw_page_signal_js, (const char* type, const char* detail), {
    document.dispatchEvent(new CustomEvent(UTF8ToString(type), {detail: UTF8ToString(detail)}));
});

namespace fw {

namespace {

class WebBackend : public SdlBackend {
public:
    ~WebBackend() override {
        if (_current == this) _current = nullptr;
    }

    void openWindow(const WindowConfig& config) override {
        // SDL applies the pixel ratio to what WebGL draws only: its software renderer fills a
        // frame of the window's size, which would cover the canvas's top-left corner alone. So
        // the window is sized in the canvas's own pixels, whichever renderer draws, and fit()
        // sets its size on the page.
        SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
        // Nor may a full-screen window take the page's whole size at another aspect, to be
        // stretched over the screen at the first gesture: the page already fills the browser.
        WindowConfig windowed = config;
        windowed.flags &= ~Lib::FULLSCREEN;
        SdlBackend::openWindow(windowed);
        _current = this;
        fw_page_listen_js();
        fit();
    }

    void pollEvents(std::vector<InputRecord>& out) override {
        const size_t first = out.size();
        SdlBackend::pollEvents(out);
        // The page decides focus, and the stage keeps its size whatever the canvas does.
        out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                 [](const InputRecord& r) {
                                     return r.kind == InputKind::Resize || r.kind == InputKind::FocusGained ||
                                            r.kind == InputKind::FocusLost;
                                 }),
                  out.end());
    }

    // The browser paces the frames; waiting here would only stall the page.
    void waitUntil(double) override {}

    std::unique_ptr<AudioDevice> openAudioDevice(std::string* error) override {
        std::unique_ptr<AudioDevice> mixer = SdlBackend::openAudioDevice(error);
        if (!mixer) return nullptr;
        return std::make_unique<AudioGate>(std::move(mixer), [] { return fw_audio_live_js() != 0; });
    }

    static void pageEvent(int kind) {
        if (_current != nullptr) _current->onPageEvent(kind);
    }

private:
    void onPageEvent(int kind) {
        switch (kind) {
        case HIDDEN: _visible = false; break;
        case SHOWN: _visible = true; break;
        case BLUR: _windowFocused = false; break;
        case FOCUS: _windowFocused = true; break;
        case RESIZE: fit(); return;
        default: return;
        }
        const bool focused = _visible && _windowFocused;
        if (focused != _focused) {
            _focused = focused;
            InputRecord r;
            r.kind = focused ? InputKind::FocusGained : InputKind::FocusLost;
            Lib::dispatchInput(r);
        }
        if (!focused) web::saveUnconfirmedStore();
    }

    // The largest size at the stage's aspect that the page holds, in CSS pixels, drawn in that
    // size times the pixel ratio.
    void fit() {
        const WindowConfig& c = config();
        if (c.width <= 0 || c.height <= 0) return;
        const double pageW = std::max(1.0, fw_page_width_js());
        const double pageH = std::max(1.0, fw_page_height_js());
        const double aspect = double(c.width) / c.height;
        const int w = std::max(1, int(std::floor(std::min(pageW, pageH * aspect))));
        const int h = std::max(1, std::min(int(std::floor(pageH)), int(std::lround(w / aspect))));
        const double ratio = emscripten_get_device_pixel_ratio();
        const int pixelW = std::max(1, int(std::lround(w * ratio)));
        const int pixelH = std::max(1, int(std::lround(h * ratio)));
        if (w == _width && h == _height && pixelW == _pixelWidth && pixelH == _pixelHeight) return;
        if (pixelW != _pixelWidth || pixelH != _pixelHeight) showStageAt(pixelW, pixelH);
        emscripten_set_element_css_size("#canvas", w, h);
        _width = w;
        _height = h;
        _pixelWidth = pixelW;
        _pixelHeight = pixelH;
    }

    static inline WebBackend* _current = nullptr;
    bool _visible = true;
    bool _windowFocused = true;
    bool _focused = true;
    int _width = 0;  // on the page
    int _height = 0;
    int _pixelWidth = 0;  // the canvas's and the window's
    int _pixelHeight = 0;
};

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void fw_web_page_event(int kind) { WebBackend::pageEvent(kind); }

std::unique_ptr<Backend> makeSdlBackend() { return std::make_unique<WebBackend>(); }

namespace web {

void pageStarted() { fw_page_signal_js("cindergrid-started", ""); }

void pageEnded(const std::string& error) { fw_page_signal_js("cindergrid-ended", error.c_str()); }

} // namespace web

namespace host {

void printStack() { emscripten_log(EM_LOG_CONSOLE | EM_LOG_ERROR | EM_LOG_C_STACK | EM_LOG_JS_STACK, "Stack:"); }

void exitNow(int status, const std::string& why) {
    emscripten_cancel_main_loop();
    web::pageEnded(why.empty() ? "exit status " + std::to_string(status) : why);
    emscripten_force_exit(status);
    __builtin_unreachable();
}

int64_t memoryBytes() { return static_cast<int64_t>(emscripten_get_heap_size()); }

void prepareProcess() {}

// The page shows why the program ended (exitNow), and the console has the output.
void showFatalError(const std::string&) {}

void openLog(const std::string&) {}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string executablePath() { return ""; }

void windowOpened(SDL_Window*) {}

} // namespace host

} // namespace fw
