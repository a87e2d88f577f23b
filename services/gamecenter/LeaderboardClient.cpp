#include "services/gamecenter/LeaderboardClient.hpp"

#ifdef CINDERGRID_LEADERBOARD

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/Http.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/SharedObject.hpp"
#include "platform/storage/StoreFormat.hpp"
#include "services/gamecenter/GameCenterEvent.hpp"

namespace cg {

namespace {

constexpr auto firstWait = std::chrono::seconds(2);
constexpr auto longestWait = std::chrono::minutes(10);
// Half of what a store may hold, so that the player and the rest always fit beside the runs.
constexpr std::size_t queueBytes = fw::StoreFormat::MAX_BYTES / 2;

void traceLeaderboard(const std::string& message) { fw::trace(fw::traceBaseName(__FILE__), __LINE__, message); }

} // namespace

LeaderboardClient::LeaderboardClient(std::string url, std::string store)
    : _url(std::move(url)), _store(std::move(store)), _storeObject(fw::SharedObject::getLocal(_store)),
      _http(fw::HttpClient::create()) {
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

int64_t LeaderboardClient::dropped() const {
    const fw::Value& data = this->data();
    return data.contains("dropped") && data["dropped"].is_number_integer() ? data["dropped"].get<int64_t>() : 0;
}

void LeaderboardClient::authenticate() { _authWanted = true; }

void LeaderboardClient::submit(const std::string& board, const std::string& seed, const fw::Value& moves) {
    fw::Value& data = this->data();
    fw::Value& runs = data["runs"];
    runs.push_back(fw::Value{{"seed", seed}, {"board", board}, {"moves", moves}});
    // A program kept offline for months must not grow its store without end, nor past what a
    // store can read back: the oldest runs give way, counted so that the game can tell the player.
    std::size_t bytes = runs.dump().size();
    int64_t droppedNow = 0;
    while (runs.size() > 1 && (runs.size() > _queueLimit || bytes > queueBytes)) {
        traceLeaderboard("leaderboard: " + std::to_string(runs.size() - 1) + " runs wait already; the oldest (seed " +
                         runs.front().value("seed", "?") + ", " + runs.front().value("board", "?") +
                         ") is dropped unsent");
        bytes -= runs.front().dump().size() + 1;
        runs.erase(runs.begin());
        ++droppedNow;
    }
    // Not in the loop: a key added to the record moves the list that `runs` refers to.
    if (droppedNow > 0) data["dropped"] = dropped() + droppedNow;
    // On disk before any attempt to send it: a kill from here on loses nothing.
    save(true);
}

void LeaderboardClient::update(fw::EventDispatcher& events) {
    // A store edited by hand or an answer of the wrong shape must not stop the game.
    try {
        if (_asked != Asked::Nothing) {
            auto answer = _http->take();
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
        send("POST", "/v1/players", "", "");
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
    _sending = run;
    send("POST", "/v1/runs", body.dump(), data["player"].value("id", "") + ":" + data["player"].value("secret", ""));
}

void LeaderboardClient::send(const std::string& method, const std::string& path, std::string body,
                             const std::string& auth) {
    fw::HttpRequest request;
    request.method = method;
    request.url = _url + path;
    request.body = std::move(body);
    if (!request.body.empty()) request.headers.emplace_back("Content-Type", "application/json");
    if (!auth.empty()) request.headers.emplace_back("Authorization", "Bearer " + auth);
    _http->start(std::move(request));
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
    const fw::Value sent = std::exchange(_sending, fw::Value());
    if (!sent.is_object()) return;
    const std::string board = sent.value("board", "points");
    if (status == 401) {
        // The server does not know this player (its database was replaced): a new one sends the run.
        traceLeaderboard("leaderboard: the player was refused; making a new one");
        data.erase("player");
        _signedIn = false;
        save(true);
        return;
    }
    // Runs queued meanwhile may have pushed it out already.
    fw::Value& runs = data["runs"];
    if (auto at = std::find(runs.begin(), runs.end(), sent); at != runs.end()) {
        runs.erase(at);
        save(false);
    }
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
