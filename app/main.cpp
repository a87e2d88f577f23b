// Process entry: static initialisation, then the application. An error that escapes both (not
// one from a framework callback, which the framework reports itself) ends the process with
// "Error : <text>" on standard output and status 255.
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/ApplicationMain.hpp"
#include "app/Statics.hpp"
#include "assets/DefaultAssetLibrary.hpp"
#include "game/Main.hpp"
#include "platform/Lib.hpp"

namespace {

// The game's sounds stop while the audio device still exists, and the window and the display
// connection close here, never from static destructors.
void teardown() {
    nb::Main::initStatics();
    fw::Lib::shutdown();
}

} // namespace

int main(int argc, char** argv) {
    // Images are decoded and reduced in buffers of megabytes, on the loader thread too. A fixed
    // threshold keeps every such buffer in its own mapping, given back when freed; glibc's
    // default raises the threshold after the first one and keeps later ones in the arenas.
    // Fixing it also fixes the trim threshold at 128 KB, and the GL driver's buffers of about a
    // megabyte per frame would then go back to the system at every frame and fault in afresh
    // at the next: a heap keeps up to this much free at its top.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    try {
        cg::DefaultAssetLibrary::setArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
        nb::initStatics();
        nb::ApplicationMain::main();
    } catch (const std::exception& e) {
        std::printf("Error : %s\n", e.what());
        teardown();
        return -1;
    } catch (...) {
        std::printf("Error : %s\n", "unknown error");
        teardown();
        return -1;
    }
    teardown();
    return 0;
}
