/*
 * Sends one HTTP request through libcurl's easy interface and blocks until it ends. Each call sets
 * up a fresh handle with the request's headers, body, method and timeouts, runs it, and then frees
 * the header list and the handle. The result carries the status code and body, or an error text
 * with an empty body. Global curl setup runs once per process, guarded by a once flag.
 */
#include <mutex>

#include <curl/curl.h>

#include "platform/desktop/BlockingHttp.hpp"

namespace fw::host {

namespace {

// Returning the full byte count lets the transfer go on; returning any other count makes curl
// abort it.
size_t appendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

} // namespace

HttpAnswer performHttp(const HttpRequest& request) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.error = "no HTTP handle";
        return answer;
    }
    // Zeroed so that an empty buffer after a failure falls back to curl_easy_strerror.
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // A non-POST method with a body also sends the body as post fields, and the custom verb set
    // below replaces POST (for example, PUT with a body).
    if (request.method == "POST" || !request.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    if (request.method != "GET" && request.method != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Keeps curl's timeouts from relying on signals, which other threads could receive.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Only http and https URLs are followed; any other scheme fails the request.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
        answer.error = error[0] ? error : curl_easy_strerror(code);
        // Partial data from a failed transfer is dropped, and the status keeps its default.
        answer.body.clear();
    }
    // Freed only after perform, because curl uses the list throughout the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

} // namespace fw::host
