// Background work in a page, which has one thread: it waits for the end of the frame.
#include <emscripten.h>

#include "platform/Host.hpp"

namespace fw::host {

bool callAfterFrame(void (*fn)(void*), void* arg) {
    emscripten_async_call(fn, arg, 0);
    return true;
}

void atFork(void (*)(), void (*)(), void (*)()) {}

} // namespace fw::host
