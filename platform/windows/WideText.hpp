#pragma once
// UTF-8, the program's text, to and from UTF-16, Windows' own: every path and text handed to a
// Windows call goes through these, never the code page's narrow calls.
#include <optional>
#include <string>

namespace fw::win {

// Invalid sequences become U+FFFD.
std::wstring toWide(const std::string& utf8);
std::string fromWide(const std::wstring& utf16);
// toWide for text that must arrive exact, such as a path: nullopt when it is not valid UTF-8.
std::optional<std::wstring> toWideExact(const std::string& utf8);

} // namespace fw::win
