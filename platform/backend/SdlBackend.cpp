#include "platform/backend/SdlBackend.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <thread>

#include "platform/Error.hpp"
#include "platform/backend/SdlRenderer.hpp"

namespace fw {

namespace {
constexpr int FLAG_FULLSCREEN = 1;
constexpr int FLAG_BORDERLESS = 2;
constexpr int FLAG_RESIZABLE = 4;
constexpr int FLAG_HARDWARE = 8;
constexpr int FLAG_VSYNC = 16;
constexpr Uint32 SUBSYSTEMS = SDL_INIT_VIDEO | SDL_INIT_TIMER;
} // namespace

std::unique_ptr<Backend> makeSdlBackend() { return std::make_unique<SdlBackend>(); }

SdlBackend::SdlBackend() {
    // A forced render driver turns batching off unless this is set.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
    if (SDL_InitSubSystem(SUBSYSTEMS) != 0) {
        throw Error(std::string("Cannot start SDL video: ") + SDL_GetError());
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

    int ww = 0, wh = 0;
    SDL_GetWindowSize(_window, &ww, &wh);
    _input.setWindowToStage(ww, wh, width, height);
    _input.setTouchEnabled(SdlInput::touchAvailable());
    _draw = std::make_unique<SdlRenderer>(_renderer);

    // Show the background colour at once, before the first frame is drawn.
    SDL_SetRenderDrawColor(_renderer, Uint8(config.color >> 16), Uint8(config.color >> 8),
                           Uint8(config.color), 255);
    SDL_RenderClear(_renderer);
    SDL_RenderPresent(_renderer);
}

double SdlBackend::clockMs() { return double(SDL_GetPerformanceCounter() - _start) / _ticksPerMs; }

void SdlBackend::pollEvents(std::vector<InputRecord>& out) {
    _input.setTouchEnabled(SdlInput::touchAvailable());
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) _input.translate(event, out);
    _input.endFrame();
}

void SdlBackend::render(Stage& stage) {
    if (_renderer == nullptr) return;
    _draw->renderStage(stage);
    SDL_RenderPresent(_renderer);
}

void SdlBackend::waitUntil(double ms) {
    for (;;) {
        const double left = ms - clockMs();
        if (left <= 0) return;
        // Sleep coarsely, then yield for the last stretch: SDL_Delay may oversleep by a ms or so.
        if (left > 2.0) SDL_Delay(Uint32(left - 1.5));
        else std::this_thread::yield();
    }
}

void SdlBackend::closeWindow() {
    _draw.reset();
    if (_renderer != nullptr) SDL_DestroyRenderer(_renderer);
    _renderer = nullptr;
    if (_window != nullptr) SDL_DestroyWindow(_window);
    _window = nullptr;
}

bool SdlBackend::supportsTouch() const { return SdlInput::touchAvailable(); }

void SdlBackend::setFullScreen(bool fullScreen) {
    if (_window != nullptr) SDL_SetWindowFullscreen(_window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlBackend::setQuality(const std::string& quality) {
    if (_draw) _draw->setLowQuality(quality == "LOW");
}

} // namespace fw
