#include "engine/App.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "assets/DefaultAssetLibrary.hpp"
#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Statics.hpp"
#include "platform/Error.hpp"
#include "platform/Host.hpp"
#include "platform/Lib.hpp"

namespace cg {

std::string App::problems(const Settings& settings) {
    std::vector<std::string> found;
    if (settings.width <= 0 || settings.height <= 0)
        found.push_back("the size must be positive, got " + std::to_string(settings.width) + " x " +
                        std::to_string(settings.height));
    // Written so that NaN fails too.
    if (settings.frameRate && !(*settings.frameRate > 0)) found.push_back("the frame rate must be positive");
    if (settings.company.empty()) found.push_back("no company (it names the store's folder)");
    if (settings.application.empty()) found.push_back("no application (it names the store's folder)");
    std::string line;
    for (const std::string& problem : found) line += (line.empty() ? "App.run: " : "; ") + problem;
    return line;
}

namespace {

// An error outside the game's callbacks: one line on standard output (the log, where there is
// one) and a message box where nobody sees that output.
int failed(const std::string& text) {
    std::printf("Error : %s\n", text.c_str());
    std::fflush(stdout);
    fw::host::showFatalError(text);
    return 255;
}

} // namespace

int App::run(const Settings& settings, GameFactory makeGame) {
    fw::host::prepareProcess();
    // What was written before a crash reaches the terminal or the log.
    std::fflush(stdout);
    std::fflush(stderr);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    const std::string wrong = problems(settings);
    if (!wrong.empty()) return failed(wrong);
    int status = 0;
    try {
        fw::Lib::setPackage(settings.company, settings.application, settings.packageName, settings.version);
        fw::host::openLog(settings.logFile.empty() ? settings.application + ".log" : settings.logFile);
        if (settings.arguments) DefaultAssetLibrary::setArguments(*settings.arguments);
        initStatics();
        fw::Lib::create(
            [makeGame = std::move(makeGame), frameRate = settings.frameRate] {
                DefaultAssetLibrary::initialize();
                std::shared_ptr<Engine> game = makeGame ? makeGame() : nullptr;
                if (!game) fw::throwError("App.run: the game factory made no game");
                // Read when the engine reaches the stage, for the stage and the steps.
                if (frameRate) CGR::assignedFrameRate = *frameRate;
                Engine::start(std::move(game));
            },
            settings.width, settings.height, settings.frameRate.value_or(60), settings.color, settings.flags,
            settings.title.empty() ? settings.application : settings.title);
    } catch (const std::exception& e) {
        status = failed(e.what());
    } catch (...) {
        status = failed("unknown error");
    }
    if (settings.onExit) settings.onExit();
    fw::Lib::shutdown();
    // The stage went with the window: a game the caller still holds must not point at it.
    CGR::stage = nullptr;
    return status;
}

} // namespace cg
