#pragma once
// Setting and clearing environment variables in tests, on every host (Windows has no setenv).
#include <cstdlib>
#include <string>

namespace testsupport {

// Sets name to value; with overwrite false, a variable already set keeps its value.
inline void setEnv(const char* name, const char* value, bool overwrite = true) {
#ifdef _WIN32
    if (!overwrite && std::getenv(name) != nullptr) return;
    _putenv_s(name, value);
#else
    ::setenv(name, value, overwrite ? 1 : 0);
#endif
}

inline void unsetEnv(const char* name) {
#ifdef _WIN32
    // An empty value removes the variable.
    _putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

} // namespace testsupport
