// The host functions of a page in a browser (platform/Host.hpp).
#include <emscripten.h>
#include <emscripten/heap.h>

#include <time.h>

#include "platform/Host.hpp"
#include "platform/storage/StoreWriter.hpp"
#include "platform/web/WebPage.hpp"

namespace fw::host {

void printStack() { emscripten_log(EM_LOG_CONSOLE | EM_LOG_ERROR | EM_LOG_C_STACK | EM_LOG_JS_STACK, "Stack:"); }

void exitNow(int status, const std::string& why) {
    StoreWriter::drain();  // what waits for the end of this frame
    emscripten_cancel_main_loop();
    web::pageEnded(why.empty() ? "exit status " + std::to_string(status) : why);
    emscripten_force_exit(status);
    __builtin_unreachable();
}

int64_t memoryBytes() { return static_cast<int64_t>(emscripten_get_heap_size()); }

void prepareProcess() {}

// The page shows why the program ended (exitNow), and the console has the output.
void showFatalError(const std::string&) {}

void openLog(const std::string&) {}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string executablePath() { return ""; }

void windowOpened(SDL_Window*) {}

// A page has one thread: background work waits for the end of the frame.
bool callAfterFrame(void (*fn)(void*), void* arg) {
    emscripten_async_call(fn, arg, 0);
    return true;
}

void atFork(void (*)(), void (*)(), void (*)()) {}

} // namespace fw::host
