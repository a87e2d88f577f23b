#pragma once
// The application's entry into the framework: identity, window creation and the main loop.
//
// Everything runs on the main thread. One frame of the loop:
//   1. pump the backend's input and dispatch it: keys to the focus (or the stage); mouse and touch
//      events to the object under the pointer (Stage::getPointerTarget, else the stage), bubbling
//      up to the stage, "click" when press and release hit the same object; the primary touch
//      also presses, moves and releases the left mouse button at its position; joystick events to
//      the stage; focus changes as "activate"/"deactivate" on the stage; a resize through
//      Stage::resize; a window close as "deactivate" and then the end of the loop;
//   2. fire due timers, in due order;
//   3. dispatch "enterFrame" (Stage::broadcast);
//   4. render through the backend;
//   5. wait for the next frame time (1000 / stage frameRate ms after the previous one), firing
//      timers that fall due meanwhile.
//
// Error policy: an exception escaping a framework callback (the on-created handler, any event,
// frame or timer handler) goes to the uncaught handler. The default prints the text and a stack
// trace to stderr (only the text for an Error of kind Resource) and exits the process with status 1.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace fw {

class BitmapData;
class MovieClip;
class Stage;
struct InputRecord;

class Lib {
public:
    // Window flags for create(), joined with |; 0 is a plain window of the stage's size drawn by
    // SDL's software renderer.
    //
    // On the desktop each does what its comment says. In a browser the canvas is the window: it
    // always fills the page at the stage's aspect, drawn at the screen's pixel ratio whatever the
    // flags, and the stage keeps its size. There HARDWARE draws with WebGL (software where the
    // browser has none); without it the software renderer draws each frame in the program's
    // memory and copies it to the canvas, slower the more pixels the screen has. FULLSCREEN,
    // BORDERLESS, RESIZABLE and VSYNC have no effect there (the page fills the browser's window,
    // and the browser paces the frames).
    static constexpr int FULLSCREEN = 1;  // the window covers the screen
    static constexpr int BORDERLESS = 2;  // no title bar or frame
    static constexpr int RESIZABLE = 4;   // the user may resize the window (the stage follows)
    static constexpr int HARDWARE = 8;    // an accelerated renderer when there is one, else software
    static constexpr int VSYNC = 16;      // with HARDWARE: frames wait for the display's refresh
    // The flags below are accepted and have no effect with the backends of this framework.
    static constexpr int HW_AA = 32;
    static constexpr int HW_AA_HIRES = 96;  // (no effect)
    static constexpr int ALLOW_SHADERS = 128;  // (no effect)
    static constexpr int REQUIRE_SHADERS = 256;  // (no effect)
    static constexpr int DEPTH_BUFFER = 512;  // (no effect)
    static constexpr int STENCIL_BUFFER = 1024;  // (no effect)

    // Called once the stage and the root exist.
    using OnCreated = std::function<void()>;
    // Makes the stage of a size and colour, for a program with a stage class of its own.
    using StageFactory = std::function<std::shared_ptr<Stage>(int width, int height, uint32_t color)>;
    // Receives the error text and the exception. If it returns, the failed callback is abandoned
    // and the loop goes on.
    using UncaughtHandler = std::function<void(const std::string& text, std::exception_ptr error)>;

    // The application's identity; backends read company and file for the storage folder.
    static void setPackage(const std::string& company, const std::string& file,
                           const std::string& packageName, const std::string& version);
    static const std::string& company();  // as given to setPackage ("" before)
    static const std::string& file();  // as given to setPackage ("" before)
    static const std::string& packageName();  // as given to setPackage ("" before)
    static const std::string& version();  // as given to setPackage ("" before)

    // createWindow, then runLoop until the window closes, then closes the window through the
    // backend. The rest of the framework state stays until the process ends (or shutdown()). In a
    // browser it does not return: the page's frames run the loop, and the window opens once the
    // browser's stored data has been read into the data folder.
    static void create(OnCreated onCreated, int width, int height, double frameRate = 60,
                       uint32_t color = 0xFFFFFF, int flags = 0, const std::string& title = "",
                       std::shared_ptr<BitmapData> icon = nullptr, StageFactory stageClass = nullptr);

    // Opens the window through the backend (the SDL one, made by makeSdlBackend(), when none was
    // set), creates the stage (through stageClass when given) and the root MovieClip on it, tells
    // Multitouch whether touch is supported, then calls onCreated under the error policy. Throws
    // fw::Error when a window already exists or the backend cannot open one (the icon is not used).
    static void createWindow(OnCreated onCreated, int width, int height, double frameRate = 60,
                             uint32_t color = 0xFFFFFF, int flags = 0, const std::string& title = "",
                             std::shared_ptr<BitmapData> icon = nullptr,
                             StageFactory stageClass = nullptr);
    // Runs one frame (see above). Returns false once the loop should end (window closed or
    // close() called); then it does nothing more.
    static bool runFrame();
    // Runs frames until runFrame returns false. In a browser it hands the frames to the page's
    // animation frames instead and does not return.
    static void runLoop();
    // Dispatches one input record now, between frames, as step 1 of a frame would: a page being
    // hidden may get no further frame. Ignored without a stage or once the loop has ended.
    static void dispatchInput(const InputRecord& record);
    // Asks the loop to end after the current frame.
    static void close();
    // Stops and joins the loader threads (Assets::shutdown), closes the window and resets every
    // static of the framework (stage, root, backend, identity, clock origin, uncaught handler,
    // Multitouch), so that a test can start again.
    static void shutdown();

    // The display root, a MovieClip on the stage; null before createWindow.
    static std::shared_ptr<MovieClip> current();
    static std::shared_ptr<Stage> stage();  // the stage; null before createWindow

    // Milliseconds since createWindow (since the backend's origin before), from the backend clock.
    static int32_t getTimer();
    // The same clock in seconds, as a Float.
    static double getTimeStamp();
    // The backend clock in ms (0 without a backend); timers use it.
    static double clockMs();

    // Replaces the uncaught-error handler (an empty one restores the default).
    static void setUncaughtHandler(UncaughtHandler handler);
    // Runs fn under the error policy: returns true when it finished, false when it threw (after
    // the handler ran).
    static bool guard(const std::function<void()>& fn);
    // The default policy: text and stack on stderr (no stack for an Error of kind Resource), exit
    // status 1.
    [[noreturn]] static void defaultUncaught(const std::string& text, std::exception_ptr error);
};

} // namespace fw
