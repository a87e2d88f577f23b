/*
 * Builds and reads journal lines: line adds a check to each entry, parse keeps entries only while
 * every line's check matches, and read loads the file through AtomicFile's bounded read and hands
 * its bytes to parse.
 */
#include "platform/storage/Journal.hpp"

#include <cstdint>
#include <cstdio>

#include "platform/Error.hpp"
#include "platform/storage/AtomicFile.hpp"

namespace fw {

namespace {

// 32-bit FNV-1a, printed as eight lower-case hex digits; hex has room for the terminating NUL.
std::string check(const std::string& entry) {
    uint32_t h = 2166136261u;
    for (unsigned char c : entry) {
        h ^= c;
        h *= 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(h));
    return hex;
}

} // namespace

std::string Journal::line(const std::string& entry) {
    std::string text = entry;
    for (char& c : text)
        if (c == '\n') c = ' ';
    // The check covers the text after newlines became spaces, which is what parse sees.
    return text + " " + check(text) + "\n";
}

std::vector<std::string> Journal::parse(const std::string& bytes, size_t* whole) {
    std::vector<std::string> entries;
    size_t start = 0;
    if (whole) *whole = 0;
    for (;;) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string::npos) break;  // torn: its newline never reached the disk
        const std::string text = bytes.substr(start, end - start);
        const size_t space = text.rfind(' ');
        // The last space must be followed by exactly eight characters: "ab 1234abcd" has 11 bytes
        // and its space at 2, so 11 - 2 = 9.
        if (space == std::string::npos || text.size() - space != 9) break;
        std::string entry = text.substr(0, space);
        if (text.compare(space + 1, 8, check(entry)) != 0) break;
        entries.push_back(std::move(entry));
        start = end + 1;
        if (whole) *whole = start;
    }
    return entries;
}

std::vector<std::string> Journal::read(const std::string& path) {
    try {
        if (auto bytes = AtomicFile::read(path, MAX_BYTES)) return parse(*bytes);
    } catch (const Error&) {
    }
    return {};
}

} // namespace fw
