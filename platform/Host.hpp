#pragma once
// What differs between hosts: Linux, Windows and a page in a browser. Each host defines these in
// its own folder (platform/linux/, platform/windows/, platform/web/), which cmake/Host.cmake
// picks along with the shared folders the host takes part in (platform/desktop/ holds the desktop
// loop, platform/posix/ the POSIX calls that Linux and the browser share).
//
// Paths are UTF-8 here whatever the host; a host converts them where its own calls want another
// encoding.
#include <cstdint>
#include <string>

struct SDL_Window;

namespace fw::host {

// Settings of the process itself, made first thing in main() (the allocator's thresholds on
// Linux).
void prepareProcess();

// Writes the calling stack to standard error, best effort (the uncaught-error policy).
void printStack();

// Ends the program with the status once the saves handed to the store's thread are written
// (StoreWriter::drain), running no static destructors; a page also stops its frames and shows
// `why`, Windows shows a non-zero status's `why` in a message box.
[[noreturn]] void exitNow(int status, const std::string& why);

// Tells the player of an error that ends the program, where the output would go unseen: a
// message box on Windows when the program was started without standard handles (from Explorer);
// nothing where the output is a terminal, a file or the page's console.
void showFatalError(const std::string& text);

// Sends standard output and standard error (the trace, the errors, SDL's log) to a file the
// player can find, where a program has no terminal to show them: on Windows, when it was started
// without standard handles, the file `name` in the data folder (beside the saves), started afresh
// each run with the previous run's kept as `name`.old. Elsewhere, or with no data folder, they
// stay where they are. Called once the package's identity is set.
void openLog(const std::string& name);

// Bytes of memory the program holds: the resident size on the desktop, the WebAssembly memory
// in a browser; 0 when it cannot be read.
int64_t memoryBytes();

// CPU time the calling thread has used, in milliseconds (the frame log's cost of a frame).
double threadCpuMs();

// The running executable's full path, "" when it cannot be found (a browser).
std::string executablePath();

// A store file under the data folder was replaced, removed or set aside. On the desktop the
// change is already durable; a page copies the folder into the browser's lasting storage now.
void storeChanged();

// Runs fn(arg) on this thread once the current frame has ended, where the host has no threads
// for background work (a page): true when it will. Hosts with threads return false.
bool callAfterFrame(void (*fn)(void*), void* arg);

// Handlers run around fork() by the thread that calls it, as pthread_atfork's; nothing on a
// host without fork. Only tests fork: their children carry none of the parent's threads.
void atFork(void (*prepare)(), void (*parent)(), void (*child)());

// The window is open: the host hooks what its desktop tells a window beyond SDL's events. X11:
// a lost display connection ends the process at once. Windows: the end of the session (log-off,
// shut-down) closes the game as the window's close does, before the system ends the process.
void windowOpened(SDL_Window* window);

} // namespace fw::host
