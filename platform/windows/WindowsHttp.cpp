/*
 * Performs one blocking HTTP or HTTPS request through WinHTTP and fills an HttpAnswer with the
 * status and body, or with an error text. performHttp splits the URL, then opens a session, a
 * connection and a request in that order. Each is held by a Handle, so every early return closes
 * what was opened, the request first. Each failing step is named and passed to describe for the
 * system's error text.
 */
#include "platform/windows/WindowsApi.hpp"
#include <winhttp.h>

#include <string>

#include "platform/desktop/BlockingHttp.hpp"
#include "platform/windows/WideText.hpp"

namespace fw::host {

namespace {

// Owns one WinHTTP handle and closes it when destroyed. Copies are deleted so no handle is closed
// twice, and a null handle from a failed open is skipped.
struct Handle {
    HINTERNET handle = nullptr;
    explicit Handle(HINTERNET h) : handle(h) {}
    ~Handle() {
        if (handle) WinHttpCloseHandle(handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// WinHTTP's own messages live in its module, not in the system's table.
std::string describe(DWORD code) {
    wchar_t* text = nullptr;
    // With both FROM_HMODULE and FROM_SYSTEM, the module is searched first and the system after
    // it, so ordinary Windows errors get their text too; ALLOCATE_BUFFER makes the call allocate
    // text, freed below with LocalFree.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        GetModuleHandleW(L"winhttp.dll"), code, 0,
                                        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length && text ? win::fromWide(std::wstring(text, length)) : "";
    if (text) LocalFree(text);
    // System texts end in a period and a line break, trimmed so the code can follow in brackets:
    // "Access is denied.\r\n" with code 5 becomes "Access is denied (5)".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return (message.empty() ? "WinHTTP error" : message) + " (" + std::to_string(code) + ")";
}

} // namespace

HttpAnswer performHttp(const HttpRequest& request) {
    HttpAnswer answer;
    // Zeroes the status and drops any partial body, so a caller gets either a whole answer or an
    // error.
    auto failed = [&answer](const char* step) {
        answer.error = std::string(step) + ": " + describe(GetLastError());
        answer.status = 0;
        answer.body.clear();
        return answer;
    };
    const std::wstring url = win::toWide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A non-zero length with null pointers asks for pointers into url itself, so host and path are
    // built from pointer and length while url lives.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return failed("the address");
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        answer.error = "not an http or https address: " + request.url;
        return answer;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    const Handle session(WinHttpOpen(L"Cindergrid", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.handle) return failed("WinHttpOpen");
    // Resolving, connecting, sending, and each wait for the answer's bytes.
    WinHttpSetTimeouts(session.handle, 10000, 10000, 30000, 30000);
    const Handle connection(WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
    if (!connection.handle) return failed("WinHttpConnect");
    const std::wstring method = win::toWide(request.method);
    const Handle exchange(WinHttpOpenRequest(connection.handle, method.c_str(), path.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!exchange.handle) return failed("WinHttpOpenRequest");
    // As the other hosts: a redirect is an answer, not followed (a POST would lose its body).
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(exchange.handle, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);

    std::wstring headers;
    // Each header becomes one "Name: value\r\n" line; length -1 below tells WinHTTP the block ends
    // at its terminating null.
    for (const auto& [name, value] : request.headers) headers += win::toWide(name + ": " + value) + L"\r\n";
    const DWORD size = static_cast<DWORD>(request.body.size());
    if (!WinHttpSendRequest(exchange.handle, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1),
                            size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA, size, size, 0))
        return failed("sending");
    if (!WinHttpReceiveResponse(exchange.handle, nullptr)) return failed("receiving");
    DWORD status = 0, statusSize = sizeof status;
    if (!WinHttpQueryHeaders(exchange.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX))
        return failed("the answer's status");
    // Each round grows the body by the size announced, reads into the new end and trims back to
    // what was read. No more data, or a read of zero, ends the loop.
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(exchange.handle, &available)) return failed("receiving");
        if (available == 0) break;
        const size_t at = answer.body.size();
        answer.body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(exchange.handle, answer.body.data() + at, available, &read)) return failed("receiving");
        answer.body.resize(at + read);
        if (read == 0) break;
    }
    // Set only once the whole body has arrived; a redirect's 3xx status is returned as it is.
    answer.status = static_cast<long>(status);
    return answer;
}

} // namespace fw::host
