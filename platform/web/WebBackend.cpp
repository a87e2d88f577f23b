// The SDL backend in a page (see WebPage.hpp): the canvas is the window, and the page's events
// stand for what a window manager tells a desktop program.
#include <SDL2/SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "platform/Backend.hpp"
#include "platform/Lib.hpp"
#include "platform/backend/SdlBackend.hpp"
#include "platform/media/AudioGate.hpp"
#include "platform/web/PageEvent.hpp"
#include "platform/web/WebPage.hpp"
#include "platform/web/WebStorage.hpp"

// The page side, in js/page.js.
extern "C" {
// Starts sending the page's events to fw_web_page_event (once).
void fw_page_listen_js();
// The page's size in CSS pixels.
double fw_page_width_js();
double fw_page_height_js();
// Whether effects played now would be heard: the output runs or a gesture is starting it.
int fw_audio_live_js();
}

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
        web::prepareSound();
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
        case web::HIDDEN: _visible = false; break;
        case web::SHOWN: _visible = true; break;
        case web::BLUR: _windowFocused = false; break;
        case web::FOCUS: _windowFocused = true; break;
        case web::RESIZE: fit(); return;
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

} // namespace fw
