/*
 * Converts text between UTF-8 and UTF-16 with the Windows conversion calls. Each call runs twice:
 * once to measure the output, then to fill a buffer of exactly that length.
 */
#include "platform/windows/WindowsApi.hpp"

#include "platform/windows/WideText.hpp"

#include <climits>

namespace fw::win {

namespace {

std::optional<std::wstring> convert(const std::string& utf8, DWORD flags) {
    if (utf8.empty()) return std::wstring();
    // The calls take int lengths, so longer text is refused.
    if (utf8.size() > INT_MAX) return std::nullopt;
    const int n = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

} // namespace

std::wstring toWide(const std::string& utf8) { return convert(utf8, 0).value_or(std::wstring()); }

// With MB_ERR_INVALID_CHARS, the measuring call fails on invalid UTF-8, which makes the result
// nullopt.
std::optional<std::wstring> toWideExact(const std::string& utf8) { return convert(utf8, MB_ERR_INVALID_CHARS); }

std::string fromWide(const std::wstring& utf16) {
    // Empty, oversized or unconvertible text all give an empty string.
    if (utf16.empty() || utf16.size() > INT_MAX) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

} // namespace fw::win
