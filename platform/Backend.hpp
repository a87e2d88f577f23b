#pragma once
// The one seam between the portable framework core and a native backend (window, clock, input,
// presenting frames). `Lib` drives it from the main thread only; no SDL type appears here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw {

class AudioDevice;
class BitmapData;
class Stage;

// What `Lib::create` asks of the window. Sizes are in stage pixels.
struct WindowConfig {
    int width = 0;
    int height = 0;
    double frameRate = 60;
    uint32_t color = 0;   // 0xRRGGBB background
    int flags = 0;        // Lib::FULLSCREEN, Lib::HARDWARE, Lib::VSYNC, ...
    std::string title;
};

// Framework-neutral input, produced by a backend's event pump.
enum class InputKind {
    KeyDown,
    KeyUp,
    MouseDown,      // button: 0 left, 1 middle, 2 right
    MouseUp,
    MouseMove,
    MouseWheel,     // delta: lines, positive away from the user
    TouchBegin,
    TouchMove,
    TouchEnd,
    JoyAxisMove,
    JoyBallMove,
    JoyButtonDown,
    JoyButtonUp,
    JoyHatMove,
    FocusGained,
    FocusLost,
    Resize,         // width/height: new stage size in stage pixels
    Quit            // the window was closed or the process was asked to stop
};

struct InputRecord {
    InputKind kind = InputKind::MouseMove;

    // Keys. keyCode uses the framework's key codes (letters as upper-case ASCII, digits as ASCII,
    // 8 backspace, 9 tab, 13 enter, 16 shift, 17 control, 18 alt, 27 escape, 32 space,
    // 37..40 left/up/right/down, 112.. F1..); charCode is the Unicode character typed, or 0.
    int keyCode = 0;
    int charCode = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    // Pointer and touch position in stage pixels (already mapped from window pixels).
    // For joystick records x, y, z carry the ball/hat/axis values.
    double x = 0;
    double y = 0;
    double z = 0;
    int button = 0;
    int delta = 0;

    // Touch.
    int touchId = 0;
    double sizeX = 1;
    double sizeY = 1;
    double pressure = 1;
    bool primary = true;

    // Joystick: device index, and the button/axis/ball/hat index. For axis records `axes` holds
    // every axis value of the device in [-1, 1].
    int device = 0;
    int id = 0;
    std::vector<double> axes;

    // Resize.
    int width = 0;
    int height = 0;
};

// Implemented by SdlBackend (the real window) and HeadlessBackend (tests). All calls come from the
// main thread. Failures to open the window are thrown as fw::Error.
class Backend {
public:
    virtual ~Backend() = default;

    // Opens the window (or its offscreen stand-in). Called once, before any other call except
    // clockMs.
    virtual void openWindow(const WindowConfig& config) = 0;
    // Milliseconds since the backend was created; monotonic.
    virtual double clockMs() = 0;
    // Appends every pending input record, in arrival order, to `out`.
    virtual void pollEvents(std::vector<InputRecord>& out) = 0;
    // Draws the display tree below `stage` and presents the frame.
    virtual void render(Stage& stage) = 0;
    // Blocks until clockMs() >= ms (returns at once when that time has passed). A headless
    // backend may simply advance its virtual clock.
    virtual void waitUntil(double ms) = 0;

    // Optional hooks with harmless defaults.
    virtual void closeWindow() {}
    virtual bool supportsTouch() const { return false; }
    // The stage's display state changed (true = full screen).
    virtual void setFullScreen([[maybe_unused]] bool fullScreen) {}
    // The stage's quality changed ("LOW", "MEDIUM", "HIGH", "BEST").
    virtual void setQuality([[maybe_unused]] const std::string& quality) {}
    // Makes the bitmap's texture ahead, at the size the output shows it (Assets::get_textureScale),
    // and has the GPU store it, so that its first draw need not: a band of a large picture's
    // rows a call, true once it is whole. Call again, a frame later, until then; a draw of the
    // bitmap meanwhile makes the rest at once.
    virtual bool prepareTexture(const BitmapData& /*bitmap*/) { return true; }
    // Readies what a first draw of each kind would otherwise make on the spot (a GPU's shader
    // programs), drawing nothing visible. For hosts where that first draw stalls a later frame.
    virtual void prepareDrawing() {}
    // The audio device sounds play on: SDL_mixer's unless a backend knows better. Null, with the
    // reason in `error`, when none can be opened.
    virtual std::unique_ptr<AudioDevice> openAudioDevice(std::string* error);
};

// The process-wide backend. setBackend replaces (and destroys) the previous one; backend() is null
// when none is set. Lib::shutdown releases it.
void setBackend(std::unique_ptr<Backend> backend);
Backend* backend();

// Creates the real SDL backend for this host (a window on the desktop, the canvas in a browser);
// defined with the host's files. Lib::create uses it when no backend was set.
std::unique_ptr<Backend> makeSdlBackend();

} // namespace fw
