#pragma once
// Paths are UTF-8 text in this program. std::filesystem reads a plain string in the system's
// narrow encoding, which on Windows is a code page, not UTF-8: these go through char8_t instead.
#include <algorithm>
#include <filesystem>
#include <string>

namespace fw {

inline std::filesystem::path utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The path without separators at its end, except those of its root ("/", "C:\").
inline std::string withoutTrailingSeparators(std::string path) {
    const std::size_t root = utf8Path(path).root_path().u8string().size();
    auto separator = [](char c) { return c == '/' || c == char(std::filesystem::path::preferred_separator); };
    while (path.size() > std::max<std::size_t>(root, 1) && separator(path.back())) path.pop_back();
    return path;
}

} // namespace fw
