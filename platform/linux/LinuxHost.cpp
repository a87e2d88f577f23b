#include "platform/Host.hpp"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/storage/StoreWriter.hpp"

namespace fw {

namespace {

// Xlib's default reaction to a lost connection is exit(), whose clean-up would talk to the dead
// server again; leave at once instead, once the saves handed over are written.
int onDisplayLost(void*) {
    static const char message[] = "The connection to the display was lost\n";
    ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    StoreWriter::drain();
    ::_exit(1);
}

} // namespace

namespace host {

void prepareProcess() {
    // Images are decoded and reduced in buffers of megabytes, on the loader thread too. A fixed
    // threshold keeps every such buffer in its own mapping, given back when freed; glibc's
    // default raises the threshold after the first one and keeps later ones in the arenas.
    // Fixing it also fixes the trim threshold at 128 KB, and the GL driver's buffers of about a
    // megabyte per frame would then go back to the system at every frame and fault in afresh
    // at the next: a heap keeps up to this much free at its top.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
}

void printStack() {
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

void exitNow(int status, const std::string&) {
    StoreWriter::drain();
    std::_Exit(status);
}

void showFatalError(const std::string&) {}

void openLog(const std::string&) {}

int64_t memoryBytes() {
    std::ifstream in("/proc/self/statm");
    long long pages = 0, resident = 0;
    if (!(in >> pages >> resident) || resident < 0) return 0;
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return 0;
    return resident * static_cast<long long>(pageSize);
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string executablePath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

void storeChanged() {}

bool callAfterFrame(void (*)(void*), void*) { return false; }

void atFork(void (*prepare)(), void (*parent)(), void (*child)()) { pthread_atfork(prepare, parent, child); }

void windowOpened(SDL_Window*) {
    // Only when SDL drives X11 is the library loaded; it is never loaded here just for this.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcasecmp(driver, "x11") != 0) return;
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetIOErrorHandler"))) set(&onDisplayLost);
    ::dlclose(x11);
}

} // namespace host
} // namespace fw
