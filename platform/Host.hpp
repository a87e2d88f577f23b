#pragma once
// What differs between the native program and the page in a browser. Each side defines these in
// its own folder (platform/native/, platform/web/), and the build compiles one of the two, along
// with that side's Lib::create and Lib::runLoop.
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
