#pragma once
// The one exception type of the system: errors are thrown as text, and the text is kept exactly.
#include <stdexcept>
#include <string>

namespace fw {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
    const std::string text() const { return what(); }
};

[[noreturn]] inline void throwError(const std::string& text) { throw Error(text); }

} // namespace fw
