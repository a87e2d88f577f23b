#include "platform/backend/SdlBackend.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/Assets.hpp"
#include "platform/Error.hpp"
#include "platform/FrameLog.hpp"
#include "platform/Host.hpp"
#include "platform/backend/SdlRenderer.hpp"
#include "platform/image/TextureLevels.hpp"

namespace fw {

namespace {
constexpr int FLAG_FULLSCREEN = 1;
constexpr int FLAG_BORDERLESS = 2;
constexpr int FLAG_RESIZABLE = 4;
constexpr int FLAG_HARDWARE = 8;
constexpr int FLAG_VSYNC = 16;
constexpr Uint32 SUBSYSTEMS = SDL_INIT_VIDEO | SDL_INIT_TIMER;

// True when SDL_VIDEODRIVER (one name or a comma-separated list) names the driver.
bool driverAsked(const char* driver) {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (hint == nullptr) return false;
    const std::string list = hint;
    const size_t n = std::strlen(driver);
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (end - start == n && SDL_strncasecmp(list.c_str() + start, driver, n) == 0) return true;
        start = end + 1;
    }
    return false;
}
} // namespace

SdlBackend::SdlBackend() {
    // A forced render driver turns batching off unless this is set.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
    // Windows: sizes in points and the drawable in the screen's pixels, as on other desktops, so
    // the window keeps its size on a high-DPI screen and is drawn sharp (the program declares
    // itself DPI-aware). Other systems ignore it.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
    // The program has its own main(), not SDL's.
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SUBSYSTEMS) != 0) {
        throw Error(std::string("Cannot start SDL video: ") + SDL_GetError());
    }
    // With no display SDL falls back to drivers that show nothing, and the game would run unseen
    // for ever. They are used only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) &&
        !driverAsked(driver)) {
        const std::string name = driver;
        SDL_QuitSubSystem(SUBSYSTEMS);
        throw Error("Cannot start SDL video: no display is available (only the \"" + name + "\" driver started)");
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        SDL_Log("Controllers unavailable: %s", SDL_GetError());
    } else {
        _controllers = true;
    }
    _start = SDL_GetPerformanceCounter();
    _ticksPerMs = double(SDL_GetPerformanceFrequency()) / 1000.0;
}

SdlBackend::~SdlBackend() {
    closeWindow();
    _input.closeDevices();
    if (_controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SUBSYSTEMS);
}

void SdlBackend::openWindow(const WindowConfig& config) {
    if (_window != nullptr) throw Error("The window is already open.");
    _config = config;
    const int width = std::max(1, config.width);
    const int height = std::max(1, config.height);

    Uint32 windowFlags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.flags & FLAG_FULLSCREEN) windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (config.flags & FLAG_BORDERLESS) windowFlags |= SDL_WINDOW_BORDERLESS;
    if (config.flags & FLAG_RESIZABLE) windowFlags |= SDL_WINDOW_RESIZABLE;
    _window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width, height, windowFlags);
    if (_window == nullptr) {
        throw Error(std::string("Cannot open the window: ") + SDL_GetError());
    }

    const bool wantVsync = (config.flags & FLAG_VSYNC) != 0;
    if (config.flags & FLAG_HARDWARE) {
        _renderer = SDL_CreateRenderer(_window, -1,
                                       SDL_RENDERER_ACCELERATED | (wantVsync ? SDL_RENDERER_PRESENTVSYNC : 0));
        if (_renderer == nullptr) {
            SDL_Log("No accelerated renderer (%s); drawing in software", SDL_GetError());
        }
    }
    if (_renderer == nullptr) {
        _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (_renderer == nullptr) {
        const std::string why = SDL_GetError();
        SDL_DestroyWindow(_window);
        _window = nullptr;
        throw Error("Cannot create a renderer for the window: " + why);
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(_renderer, &info) == 0) {
        _accelerated = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
        _vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }

    host::windowOpened(_window);

    int ww = 0, wh = 0;
    SDL_GetWindowSize(_window, &ww, &wh);
    _input.setWindowToStage(ww, wh, width, height);
    updateOutputScale();
    _input.setTouchEnabled(SdlInput::touchAvailable());
    _draw = std::make_unique<SdlRenderer>(_renderer);

    // Show the background colour at once, before the first frame is drawn.
    SDL_SetRenderDrawColor(_renderer, Uint8(config.color >> 16), Uint8(config.color >> 8),
                           Uint8(config.color), 255);
    SDL_RenderClear(_renderer);
    SDL_RenderPresent(_renderer);
}

// Bitmaps go through textures: loaders may make them ready for the output's pixel size.
void SdlBackend::updateOutputScale() {
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(_renderer, &outW, &outH) == 0 && outW > 0 && outH > 0) {
        Assets::set_outputScale(std::max(double(outW) / std::max(1, _config.width),
                                         double(outH) / std::max(1, _config.height)));
    }
}

void SdlBackend::showStageAt(int windowWidth, int windowHeight) {
    if (_window == nullptr || windowWidth <= 0 || windowHeight <= 0) return;
    SDL_SetWindowSize(_window, windowWidth, windowHeight);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(_window, &ww, &wh);
    _input.setWindowToStage(ww, wh, std::max(1, _config.width), std::max(1, _config.height));
    updateOutputScale();
}

double SdlBackend::clockMs() { return double(SDL_GetPerformanceCounter() - _start) / _ticksPerMs; }

void SdlBackend::pollEvents(std::vector<InputRecord>& out) {
    _input.setTouchEnabled(SdlInput::touchAvailable());
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        // A move to a screen of another pixel density keeps the size in points and changes the
        // drawable's pixels.
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) updateOutputScale();
        _input.translate(event, out);
    }
    _input.endFrame();
}

void SdlBackend::render(Stage& stage) {
    if (_renderer == nullptr) return;
    _draw->renderStage(stage);
    FrameLog::mark(FrameLog::Draw);
    SDL_RenderPresent(_renderer);
}

void SdlBackend::waitUntil(double ms) {
    // A fine sleep wakes within tens of microseconds of its time, so only a short last stretch is
    // spent yielding; a coarse millisecond sleep would leave two milliseconds of spinning a frame.
    constexpr double YIELD_MS = 0.2;
    for (;;) {
        const double left = ms - clockMs();
        if (left <= 0) return;
        if (left > YIELD_MS) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left - YIELD_MS));
        else std::this_thread::yield();
    }
}

void SdlBackend::closeWindow() {
    _draw.reset();
    Assets::set_outputScale(0);
    if (_renderer != nullptr) SDL_DestroyRenderer(_renderer);
    _renderer = nullptr;
    if (_window != nullptr) SDL_DestroyWindow(_window);
    _window = nullptr;
}

bool SdlBackend::supportsTouch() const { return SdlInput::touchAvailable(); }

void SdlBackend::setFullScreen(bool fullScreen) {
    if (_window != nullptr) SDL_SetWindowFullscreen(_window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool SdlBackend::prepareTexture(const BitmapData& bitmap) {
    return !_draw || _draw->prepareTexture(bitmap, levels::forScale(Assets::get_textureScale()));
}

void SdlBackend::prepareDrawing() {
    if (_draw) _draw->prepareDrawing();
}

void SdlBackend::setQuality(const std::string& quality) {
    if (_draw) _draw->setLowQuality(quality == "LOW");
}

} // namespace fw
