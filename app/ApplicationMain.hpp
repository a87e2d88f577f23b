#pragma once
// The application shell: the game's identity and window, started through cg::App::run. No
// instances.
#include <string>
#include <vector>

#include "engine/App.hpp"

namespace nb {

class ApplicationMain {
public:
    ApplicationMain() = delete;

    // Runs the game until its window closes and returns the exit status: cg::App::run with
    // settings(arguments) and makeGame. An error while starting (no window could be opened) is
    // one line "Error : <text>" and status 255; errors inside the game follow the framework's
    // uncaught-error policy (stderr, exit status 1).
    static int main(std::vector<std::string> arguments = {});

    // What cg::App::run is given: the window, the package's identity, the log, and the clean-up
    // of the game's statics before the framework shuts down.
    static cg::App::Settings settings(std::vector<std::string> arguments);

    // Called once the window and its stage exist: the game's engine, Main.
    static std::shared_ptr<cg::Engine> makeGame();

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
