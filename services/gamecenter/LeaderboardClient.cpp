#include "services/gamecenter/LeaderboardClient.hpp"

#ifdef CINDERGRID_LEADERBOARD

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <curl/curl.h>

#include "platform/Trace.hpp"
#include "platform/storage/SharedObject.hpp"
#include "services/gamecenter/GameCenterEvent.hpp"

namespace cg {

namespace {

constexpr auto firstWait = std::chrono::seconds(2);
constexpr auto longestWait = std::chrono::minutes(10);

void traceLeaderboard(const std::string& message) { fw::trace(fw::traceBaseName(__FILE__), __LINE__, message); }

size_t appendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

} // namespace

// One request at a time, on a thread of its own, so that no frame waits on the network.
struct LeaderboardClient::Worker {
    struct Request {
        std::string url;
        std::string body;
        std::string auth;
    };
    struct Answer {
        long status = 0;  // 0: no answer
        std::string body;
        std::string error;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Request> request;
    std::optional<Answer> answer;
    bool stopping = false;
    std::thread thread;

    Worker() {
        static std::once_flag curlReady;
        std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        thread = std::thread([this] { run(); });
    }
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void post(Request r) {
        {
            std::lock_guard lock(mutex);
            request = std::move(r);
        }
        wake.notify_all();
    }
    std::optional<Answer> take() {
        std::lock_guard lock(mutex);
        return std::exchange(answer, std::nullopt);
    }

    void run() {
        for (;;) {
            Request r;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || request.has_value(); });
                if (stopping) return;
                r = std::move(*request);
                request.reset();
            }
            Answer a = perform(r);
            std::lock_guard lock(mutex);
            answer = std::move(a);
        }
    }

    static Answer perform(const Request& r) {
        Answer a;
        CURL* curl = curl_easy_init();
        if (!curl) {
            a.error = "no HTTP handle";
            return a;
        }
        char error[CURL_ERROR_SIZE] = {};
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        if (!r.auth.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + r.auth).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &a.body);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        const CURLcode code = curl_easy_perform(curl);
        if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.status);
        else a.error = error[0] ? error : curl_easy_strerror(code);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return a;
    }
};

LeaderboardClient::LeaderboardClient(std::string url, std::string store)
    : _url(std::move(url)), _store(std::move(store)), _storeObject(fw::SharedObject::getLocal(_store)),
      _worker(std::make_unique<Worker>()) {
    while (!_url.empty() && _url.back() == '/') _url.pop_back();
}

LeaderboardClient::~LeaderboardClient() = default;

fw::Value& LeaderboardClient::data() const {
    fw::Value& data = _storeObject->get_data();
    if (!data.contains("runs") || !data["runs"].is_array()) data["runs"] = fw::Value::array();
    return data;
}

void LeaderboardClient::save(bool durable) {
    const auto status = durable ? _storeObject->flush() : _storeObject->flushLater();
    if (status == fw::SharedObjectFlushStatus::FAILED)
        traceLeaderboard("leaderboard: the queue could not be saved: " + _storeObject->get_lastError());
}

std::size_t LeaderboardClient::pending() const {
    return data()["runs"].size();
}

void LeaderboardClient::authenticate() { _authWanted = true; }

void LeaderboardClient::submit(const std::string& board, const std::string& seed, const fw::Value& moves) {
    fw::Value& data = this->data();
    data["runs"].push_back(fw::Value{{"seed", seed}, {"board", board}, {"moves", moves}});
    // On disk before any attempt to send it: a kill from here on loses nothing.
    save(true);
}

void LeaderboardClient::update(fw::EventDispatcher& events) {
    // A store edited by hand or an answer of the wrong shape must not stop the game.
    try {
        if (_asked != Asked::Nothing) {
            auto answer = _worker->take();
            if (!answer) return;
            finish(events, answer->status, answer->body, answer->error);
        }
        if (_asked == Asked::Nothing && std::chrono::steady_clock::now() >= _nextAttempt) startNext(events);
    } catch (const fw::Value::exception& e) {
        unreachableNow(events, e.what());
    }
}

void LeaderboardClient::startNext(fw::EventDispatcher& events) {
    fw::Value& data = this->data();
    const bool hasPlayer = data.contains("player") && data["player"].is_object() &&
                           data["player"].value("id", "") != "" && data["player"].value("secret", "") != "";
    const bool wantsRun = !data["runs"].empty();
    if (!hasPlayer && (_authWanted || wantsRun)) {
        _asked = Asked::Player;
        _worker->post({_url + "/v1/players", "", ""});
        return;
    }
    if (_authWanted && hasPlayer) {
        _authWanted = false;
        GameCenterEvent e(_signedIn ? GameCenterEvent::AUTH_ALREADY : GameCenterEvent::AUTH_SUCCESS,
                          data["player"].value("id", ""), data["player"].value("name", ""));
        _signedIn = true;
        events.dispatchEvent(e);
    }
    if (!wantsRun) return;
    const fw::Value& run = data["runs"].front();
    fw::Value body{{"seed", run.value("seed", "")}, {"board", run.value("board", "points")}};
    if (run.contains("day")) body["day"] = run["day"];
    body["moves"] = run.contains("moves") ? run["moves"] : fw::Value::array();
    _asked = Asked::Run;
    _worker->post({_url + "/v1/runs", body.dump(),
                   data["player"].value("id", "") + ":" + data["player"].value("secret", "")});
}

void LeaderboardClient::unreachableNow(fw::EventDispatcher& events, const std::string& why) {
    ++_unreachable;
    _backoff = _backoff.count() == 0 ? std::chrono::duration_cast<std::chrono::milliseconds>(firstWait)
                                     : std::min(_backoff * 2, std::chrono::duration_cast<std::chrono::milliseconds>(longestWait));
    _nextAttempt = std::chrono::steady_clock::now() + _backoff;
    traceLeaderboard("leaderboard: " + _url + " not reached (" + why + "); trying again in " +
                     std::to_string(_backoff.count() / 1000) + " s");
    if (_authWanted) {
        _authWanted = false;
        GameCenterEvent e(GameCenterEvent::AUTH_FAILURE, why);
        events.dispatchEvent(e);
    }
}

void LeaderboardClient::finish(fw::EventDispatcher& events, long status, const std::string& text,
                               const std::string& error) {
    const Asked asked = std::exchange(_asked, Asked::Nothing);
    const fw::Value answer = fw::Value::parse(text, nullptr, false);
    const std::string code = answer.is_object() ? answer.value("error", "") : "";
    // Not reached, or the server could not answer now: the same request later.
    if (status == 0 || status == 429 || status >= 500) {
        unreachableNow(events, status == 0 ? error : std::to_string(status) + " " + code);
        return;
    }
    _backoff = {};
    fw::Value& data = this->data();
    if (asked == Asked::Player) {
        if (status == 201 && answer.is_object() && answer.value("id", "") != "" && answer.value("secret", "") != "") {
            data["player"] = fw::Value{{"id", answer["id"]}, {"secret", answer["secret"]}, {"name", answer.value("name", "")}};
            save(true);
        } else {
            unreachableNow(events, "the server made no player (" + std::to_string(status) + ")");
        }
        return;
    }
    if (data["runs"].empty()) return;
    const std::string board = data["runs"].front().value("board", "points");
    if (status == 401) {
        // The server does not know this player (its database was replaced): a new one sends the run.
        traceLeaderboard("leaderboard: the player was refused; making a new one");
        data.erase("player");
        _signedIn = false;
        save(true);
        return;
    }
    data["runs"].erase(data["runs"].begin());
    save(false);
    if (status == 201 || status == 409) {
        std::optional<std::string> score, rank;
        if (status == 201 && answer.is_object()) {
            if (answer.contains("score")) score = answer["score"].dump();
            if (answer.contains(board) && answer[board].is_object() && answer[board].contains("rank"))
                rank = answer[board]["rank"].dump();
        }
        GameCenterEvent e(GameCenterEvent::SCORE_SUCCESS, board, score, rank);
        events.dispatchEvent(e);
    } else {
        // Refused for good (an illegal run, too large, ...): sending it again would change nothing.
        traceLeaderboard("leaderboard: run refused, dropped: " + std::to_string(status) + " " +
                         (answer.is_object() ? answer.value("message", text) : text));
        GameCenterEvent e(GameCenterEvent::SCORE_FAILURE, board, code.empty() ? std::to_string(status) : code);
        events.dispatchEvent(e);
    }
}

} // namespace cg

#endif
