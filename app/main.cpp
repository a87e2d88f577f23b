// Process entry: static initialisation, then the application. An error that escapes both (not
// one from a framework callback, which the framework reports itself) ends the process with
// "Error : <text>" on standard output and status 255.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/ApplicationMain.hpp"
#include "app/Statics.hpp"
#include "game/Main.hpp"
#include "assets/DefaultAssetLibrary.hpp"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    try {
        cg::DefaultAssetLibrary::setArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
        nb::initStatics();
        nb::ApplicationMain::main();
        // The game's sounds stop while the audio device still exists, not from static
        // destructors after it has gone.
        nb::Main::initStatics();
    } catch (const std::exception& e) {
        std::printf("Error : %s\n", e.what());
        return -1;
    } catch (...) {
        std::printf("Error : %s\n", "unknown error");
        return -1;
    }
    return 0;
}
