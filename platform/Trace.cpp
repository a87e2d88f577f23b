/*
 * Routes trace lines through one process-wide hook kept in a function-local static. An empty hook
 * falls back to the printf default, and setTraceHook swaps in a new hook and hands back the old
 * one.
 */
#include "platform/Trace.hpp"

#include <cstdio>

namespace fw {

namespace {
TraceHook& hook() {
    static TraceHook h;
    return h;
}
} // namespace

void defaultTraceHook(const std::string& file, int line, const std::string& message) {
    std::printf("%s:%d: %s\n", file.c_str(), line, message.c_str());
    std::fflush(stdout);
}

void trace(const std::string& file, int line, const std::string& message) {
    // Copy: a hook may replace itself while it runs.
    TraceHook h = hook();
    if (h) h(file, line, message);
    else defaultTraceHook(file, line, message);
}

TraceHook setTraceHook(TraceHook h) {
    TraceHook old = std::move(hook());
    hook() = std::move(h);
    return old;
}

} // namespace fw
