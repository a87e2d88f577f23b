#pragma once
// The application shell: records the application's identity, asks the framework for the window
// and hands over to the game once the stage exists. No instances.

namespace nb {

class ApplicationMain {
public:
    ApplicationMain() = delete;

    // Returns when the framework's main loop ends (the window was closed). Errors thrown by the
    // framework's set-up (no window could be opened) propagate to the caller; errors thrown inside
    // framework callbacks follow the framework's uncaught-error policy (stderr, exit status 1).
    static void main();

    // Called by the framework once, when the window and its stage exist.
    static void onWindowCreated();

    // The window configuration handed to the framework.
    static constexpr int WIDTH = 320;
    static constexpr int HEIGHT = 568;
    static constexpr double FRAME_RATE = 60.0;
    static constexpr unsigned COLOR = 0x333333;
    static constexpr int FLAGS = 152; // HARDWARE | VSYNC | ALLOW_SHADERS
    static constexpr const char* TITLE = "Numbrook";
    // The log's file name in the data folder, on a host that keeps one there.
    static constexpr const char* LOG_FILE = "numbrook.log";
    // The one error shown when the content folder (its manifest) is not where the game looks.
    static constexpr const char* CONTENT_MISSING = "the game's content folder is missing: reinstall";
};

} // namespace nb
