/*
 * Sends HTTP requests through the page's JavaScript side (http.js) and polls for their answers.
 * start() passes the method, URL, headers as one JSON object and the body to fw_http_start_js and
 * keeps the id it returns. Each take() asks that id's status and returns nothing while it is
 * negative; after that it copies the text out, releases the id and builds the answer.
 * givenServiceAddress and ownOrigin copy strings the page side returns, then free them.
 */
#include <cstdlib>
#include <string>

#include "platform/Http.hpp"
#include <nlohmann/json.hpp>

extern "C" {
// platform/web/js/http.js
int fw_http_start_js(const char* method, const char* url, const char* headers, const char* body, int hasBody);
int fw_http_status_js(int id);
int fw_http_text_size_js(int id);
void fw_http_text_js(int id, char* buffer, int size);
void fw_http_forget_js(int id);
char* fw_http_page_parameter_js(const char* name);
char* fw_http_origin_js();
}

namespace fw {

namespace {

// The page's fetch: started at once, its answer picked up by a later frame's take.
class FetchHttpClient final : public HttpClient {
public:
    ~FetchHttpClient() override { forget(); }

    void start(HttpRequest request) override {
        // Releases the id of any request still in flight before a new one replaces it.
        forget();
        nlohmann::json headers = nlohmann::json::object();
        for (const auto& [name, value] : request.headers) headers[name] = value;
        // A POST always sends a body, even an empty one; other methods send one only when it is
        // non-empty.
        const bool hasBody = request.method == "POST" || !request.body.empty();
        _id = fw_http_start_js(request.method.c_str(), request.url.c_str(), headers.dump().c_str(),
                               request.body.c_str(), hasBody ? 1 : 0);
    }

    std::optional<HttpAnswer> take() override {
        if (_id == 0) return std::nullopt;
        const int status = fw_http_status_js(_id);
        if (status < 0) return std::nullopt;
        std::string text(static_cast<size_t>(fw_http_text_size_js(_id)), '\0');
        fw_http_text_js(_id, text.data(), static_cast<int>(text.size()));
        // The size counts one closing character, which the copy ends with and which is dropped
        // here.
        text.pop_back();
        forget();
        HttpAnswer answer;
        answer.status = status;
        (status == 0 ? answer.error : answer.body) = std::move(text);
        // A status of 0 means no HTTP answer came, so the text is the error message; an empty one
        // becomes "no answer".
        if (status == 0 && answer.error.empty()) answer.error = "no answer";
        return answer;
    }

private:
    void forget() {
        if (_id != 0) fw_http_forget_js(_id);
        _id = 0;
    }

    int _id = 0;
};

std::string takeText(char* text) {
    if (!text) return {};
    std::string out = text;
    std::free(text);
    return out;
}

} // namespace

std::unique_ptr<HttpClient> HttpClient::create() { return std::make_unique<FetchHttpClient>(); }

std::optional<std::string> givenServiceAddress(const char*, const char* parameter) {
    char* value = fw_http_page_parameter_js(parameter);
    if (!value) return std::nullopt;
    return takeText(value);
}

std::string ownOrigin() { return takeText(fw_http_origin_js()); }

} // namespace fw
