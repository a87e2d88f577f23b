// Process entry: static initialisation, then the application. An error that escapes both (not
// one from a framework callback, which the framework reports itself) ends the process with
// "Error : <text>" on standard output and status 255 (and a message box on Windows, where that
// output goes to the log).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/ApplicationMain.hpp"
#include "app/Statics.hpp"
#include "assets/DefaultAssetLibrary.hpp"
#include "game/Main.hpp"
#include "platform/Host.hpp"
#include "platform/Lib.hpp"

namespace {

// The game's sounds stop while the audio device still exists, and the window and the display
// connection close here, never from static destructors.
void teardown() {
    nb::Main::initStatics();
    fw::Lib::shutdown();
}

int fail(const char* text) {
    std::printf("Error : %s\n", text);
    fw::host::showFatalError(text);
    teardown();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    fw::host::prepareProcess();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    try {
        cg::DefaultAssetLibrary::setArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
        nb::initStatics();
        nb::ApplicationMain::main();
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("unknown error");
    }
    teardown();
    return 0;
}
