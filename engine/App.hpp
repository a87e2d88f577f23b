#pragma once
// The usual start of a program in one call, from a small record of settings:
//
//     int main() {
//         return cg::App::run({.width = 320, .height = 240, .title = "My game",
//                              .company = "Me", .application = "MyGame"},
//                             [] { return std::make_shared<Game>(); });
//     }
//
// run() does what such a program otherwise writes out. First the host's start-up: the process's
// settings (fw::host::prepareProcess), standard output and error unbuffered, fw::Lib::setPackage
// with the company and the application, then the log (fw::host::openLog: on Windows, a program
// started without a console writes its output to <logFile> in the store's folder). Then
// cg::initStatics(), fw::Lib::create with the window's settings, and in its callback
// cg::DefaultAssetLibrary::initialize() and cg::Engine::start with the game the factory makes.
// Every one of those calls stays public, for a program that needs another order.
//
// The game is made inside the window's callback, after the asset library is registered, so its
// constructor may already make texts and load assets; the engine's statics are fresh by then.
// The factory is kept by value: in a browser it runs after main has returned.
//
// Errors: settings that cannot start a window (a size or a frame rate that is not positive, no
// company or application) and an error raised while opening the window print one line,
// "Error : <text>", on standard output, as any error outside a framework callback does, show it
// in a message box where nobody sees that output (fw::host::showFatalError: a windowed Windows
// program), and run() returns 255 without calling the factory. An error inside the game (its
// factory and everything after) follows the framework's policy: the text and a stack on standard
// error, exit status 1 (and the message box).
//
// Returns 0 once the window closed (or fw::Lib::close() was called), after Settings::onExit and
// fw::Lib::shutdown(): the game was released, the loader threads joined and the window closed. A
// game the caller still holds may be read afterwards, but it has no stage any more (CGR::stage is
// null): read what needs the running game (the pointer, the store's file) before the window
// closes. A headless test sets its backend with fw::setBackend before run(). In a browser run()
// does not return.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cg {

class Engine;

class App {
public:
    App() = delete;

    // Designated initialisers name the fields in this order; leave out any that keep their default.
    // Every field has an initialiser of its own, so that leaving one out is no warning under
    // -Wextra (-Wmissing-field-initializers).
    struct Settings {
        int width = 0;  // the window's width in pixels (required)
        int height = 0;  // the window's height in pixels (required)
        // Frames (and steps) per second, for the window and the game alike, over the rate the
        // game's cg::Engine constructor was given; left out, the engine's rate rules (60 unless
        // its constructor says otherwise).
        std::optional<double> frameRate = {};
        uint32_t color = 0x000000;  // 0xRRGGBB behind everything
        std::string title = {};  // the window's title; empty: the application's name
        // The store's folder is <data folder>/<company>/<application>/ (see cg::Data): both names
        // are required, so that two programs never share one.
        std::string company = {};  // who makes the program (required)
        std::string application = {};  // the program's name (required)
        int flags = 0;  // fw::Lib's window flags (RESIZABLE, HARDWARE, VSYNC, ...) joined with |
        std::string packageName = {};  // given to fw::Lib::setPackage; the framework does not read it
        std::string version = {};  // given to fw::Lib::setPackage; the framework does not read it
        // The log's file name in the store's folder, where the host keeps one (Windows, a program
        // started without a console); empty: <application>.log.
        std::string logFile = {};
        // The command line after the program's name, for the asset library's live reload (see
        // cg::DefaultAssetLibrary::setArguments); left out, the process's own where the host
        // shows them.
        std::optional<std::vector<std::string>> arguments = {};
        // Runs once the window has closed (or the start failed), before the framework shuts down:
        // the place to release what the game keeps in statics (sounds, images), so that nothing
        // outlives the audio device or the window.
        std::function<void()> onExit = {};
    };

    // Makes the game once the window and the asset library exist.
    using GameFactory = std::function<std::shared_ptr<Engine>()>;

    // Starts the program and runs it until its window closes; see above. Returns the exit status.
    static int run(const Settings& settings, GameFactory makeGame);

    // What is wrong with the settings, as one line ("" when nothing is).
    static std::string problems(const Settings& settings);
};

} // namespace cg
