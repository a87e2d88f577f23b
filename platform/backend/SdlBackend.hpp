#pragma once
// The real backend: an SDL2 window with SDL's renderer, the wall clock, SDL's event queue and
// frame pacing by sleeping to the deadline the Lib asks for.
#include <memory>
#include <string>

#include "platform/Backend.hpp"
#include "platform/backend/SdlInput.hpp"

struct SDL_Window;
struct SDL_Renderer;

namespace fw {

class SdlRenderer;

class SdlBackend : public Backend {
public:
    // Initialises SDL's video, timer, joystick and game-controller subsystems. Throws fw::Error
    // with SDL's message when video cannot start.
    SdlBackend();
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // Window of config.width x config.height points, titled config.title. HARDWARE asks for an
    // accelerated renderer (software when none can be had), VSYNC presents with vsync. Throws
    // fw::Error when neither window nor any renderer can be created.
    void openWindow(const WindowConfig& config) override;
    double clockMs() override;
    void pollEvents(std::vector<InputRecord>& out) override;
    void render(Stage& stage) override;
    // Sleeps until the deadline, even when vsync already throttled the present (monitors faster
    // than the stage frame rate would otherwise run the game too fast).
    void waitUntil(double ms) override;
    void closeWindow() override;
    bool supportsTouch() const override;
    void setFullScreen(bool fullScreen) override;
    void setQuality(const std::string& quality) override;
    bool prepareTexture(const BitmapData& bitmap) override;
    void prepareDrawing() override;

    // Null until openWindow succeeded. Owned by the backend.
    SDL_Window* window() const { return _window; }
    SDL_Renderer* renderer() const { return _renderer; }
    bool accelerated() const { return _accelerated; }
    bool vsync() const { return _vsync; }

protected:
    // Shows the whole stage in a window of another size, in window points: the pointer's mapping
    // and the scale textures are made for follow it, while the stage keeps its size.
    void showStageAt(int windowWidth, int windowHeight);
    const WindowConfig& config() const { return _config; }

private:
    void updateOutputScale();

    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    std::unique_ptr<SdlRenderer> _draw;
    SdlInput _input;
    WindowConfig _config;
    uint64_t _start = 0;
    double _ticksPerMs = 1;
    bool _accelerated = false;
    bool _vsync = false;
    bool _controllers = false;
};

} // namespace fw
