#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/Http.hpp"
#include "platform/desktop/BlockingHttp.hpp"

namespace fw {

namespace {

// The host's blocking call on a thread of its own, so that no frame waits on the network.
class ThreadedHttpClient final : public HttpClient {
public:
    ThreadedHttpClient() : _thread([this] { run(); }) {}
    // Waits for a request under way, bounded by its time-out.
    ~ThreadedHttpClient() override {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _thread.join();
    }

    void start(HttpRequest request) override {
        {
            std::lock_guard lock(_mutex);
            _request = std::move(request);
            _answer.reset();
            ++_started;
        }
        _wake.notify_all();
    }

    std::optional<HttpAnswer> take() override {
        std::lock_guard lock(_mutex);
        return std::exchange(_answer, std::nullopt);
    }

private:
    void run() {
        for (;;) {
            HttpRequest request;
            uint64_t number = 0;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return _stopping || _request.has_value(); });
                if (_stopping) return;
                request = std::move(*_request);
                _request.reset();
                number = _started;
            }
            HttpAnswer answer = host::performHttp(request);
            std::lock_guard lock(_mutex);
            // A request started since then has taken this one's place.
            if (number == _started) _answer = std::move(answer);
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::optional<HttpRequest> _request;
    std::optional<HttpAnswer> _answer;
    uint64_t _started = 0;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace

std::unique_ptr<HttpClient> HttpClient::create() { return std::make_unique<ThreadedHttpClient>(); }

std::optional<std::string> givenServiceAddress(const char* variable, const char*) {
    if (const char* value = std::getenv(variable)) return std::string(value);
    return std::nullopt;
}

std::string ownOrigin() { return {}; }

} // namespace fw
