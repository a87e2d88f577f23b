#pragma once
// What differs between hosts: Linux, Windows and a page in a browser. Each host defines these in
// its own folder (platform/linux/, platform/windows/, platform/web/), which cmake/Host.cmake
// picks along with the shared folders the host takes part in (platform/desktop/ holds the desktop
// loop, platform/posix/ the POSIX calls that Linux and the browser share).
#include <cstdint>
#include <string>

namespace fw::host {

// Writes the calling stack to standard error, best effort (the uncaught-error policy).
void printStack();

// Ends the program at once with the status, running no static destructors; a page also stops its
// frames and shows `why`.
[[noreturn]] void exitNow(int status, const std::string& why);

// Bytes of memory the program holds: the resident size natively, the WebAssembly memory in a
// browser; 0 when it cannot be read.
int64_t memoryBytes();

// A store file under the data folder was replaced, removed or set aside. Natively the change is
// already durable; a page copies the folder into the browser's lasting storage now.
void storeChanged();

} // namespace fw::host
