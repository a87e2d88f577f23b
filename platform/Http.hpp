#pragma once
// HTTP requests that no frame waits on: one is started on the main thread and its answer picked
// up by a later frame. Each host brings its own way: libcurl on a thread of its own (Linux),
// WinHTTP on a thread of its own (Windows), the page's fetch (a browser, which has no threads
// to spare). HTTPS checks the server against the system's certificate authorities (the
// browser's in a page).
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fw {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Name and value, sent as they are.
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent when not empty, or whatever the method when it is "POST".
    std::string body;
};

struct HttpAnswer {
    // 0 when no answer came (no connection, a time-out, a refused certificate): `error` says why.
    long status = 0;
    std::string body;
    std::string error;
};

// One request at a time. Main thread only.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Starts `request`; a request still under way is abandoned, its answer never delivered.
    virtual void start(HttpRequest request) = 0;
    // The answer of the request started last, once, when it has come; nullopt before.
    virtual std::optional<HttpAnswer> take() = 0;

    // The host's. A request gets 10 s to connect and about 30 s to be answered (WinHTTP counts
    // each wait for the answer's bytes on its own).
    static std::unique_ptr<HttpClient> create();
};

// The address of a service that this run was given, where the host takes one: the environment
// variable `variable` on the desktop, the parameter `parameter` of the page's address
// in a browser ("?leaderboard=https://..."). nullopt when none was given.
std::optional<std::string> givenServiceAddress(const char* variable, const char* parameter);

// The origin the program was loaded from ("https://example.org") in a browser, where its own
// services are found by default; empty on the desktop.
std::string ownOrigin();

} // namespace fw
