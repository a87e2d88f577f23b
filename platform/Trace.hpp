#pragma once
// Trace output: one line per call, "file:line: message", on standard output, through one
// replaceable hook (the debug console captures it; tests silence or record it).
#include <functional>
#include <string>

namespace fw {

using TraceHook = std::function<void(const std::string& file, int line, const std::string& message)>;

// Sends one trace line through the current hook. The default hook prints "%s:%d: %s\n" to stdout
// and flushes.
void trace(const std::string& file, int line, const std::string& message);

// Replaces the hook and returns the previous one (an empty hook restores the default).
TraceHook setTraceHook(TraceHook hook);

// The default hook, for a replacement that also wants the standard line.
void defaultTraceHook(const std::string& file, int line, const std::string& message);

// The file name without its folders.
constexpr const char* traceBaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

} // namespace fw

#define FW_TRACE(msg) ::fw::trace(::fw::traceBaseName(__FILE__), __LINE__, (msg))
