#pragma once
// The one exception type of the system: errors are thrown as text, and the text is kept exactly.
//
// Its kind tells a fault of the program (the default) from a resource the program needs and
// cannot have, such as an asset that is missing or damaged: the program cannot go on, but a
// stack trace would only point at the loader. The uncaught-error policy prints it without one.
#include <stdexcept>
#include <string>

namespace fw {

class Error : public std::runtime_error {
public:
    enum class Kind { Program, Resource };

    explicit Error(const std::string& text, Kind kind = Kind::Program)
        : std::runtime_error(text), _kind(kind) {}
    const std::string text() const { return what(); }
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

[[noreturn]] inline void throwError(const std::string& text) { throw Error(text); }
// For a resource that cannot be had (a missing or damaged file): see Error::Kind.
[[noreturn]] inline void throwResourceError(const std::string& text) {
    throw Error(text, Error::Kind::Resource);
}

} // namespace fw
