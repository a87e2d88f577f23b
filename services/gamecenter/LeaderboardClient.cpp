/*
 * Runs a leaderboard client as a state machine driven by update, with one request in flight at a
 * time. _asked records what that request is. finish reads its HTTP answer, and startNext chooses
 * what to send next. Runs wait in the store under "runs" and leave it only after a definite
 * answer. Questions wait in the in-memory _queries deque and get an event when taken off it.
 * Requests that need a player first create one with POST /v1/players and keep its id and secret in
 * the store. Failures to reach the server grow _backoff, which delays runs and sign-in but not
 * questions. The file compiles only with CINDERGRID_LEADERBOARD defined.
 */
#include "services/gamecenter/LeaderboardClient.hpp"

#ifdef CINDERGRID_LEADERBOARD

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "platform/Http.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/SharedObject.hpp"
#include "platform/storage/StoreFormat.hpp"
#include "services/gamecenter/GameCenterEvent.hpp"

namespace cg {

namespace {

// The first failure waits 2 s and each later one doubles: 4, 8, ... 512 s. The next doubling, 1024
// s, is capped at 600 s, and the wait stays there until an answer resets it.
constexpr auto firstWait = std::chrono::seconds(2);
constexpr auto longestWait = std::chrono::minutes(10);
// Half of what a store may hold, so that the player and the rest always fit beside the runs.
constexpr std::size_t queueBytes = fw::StoreFormat::MAX_BYTES / 2;

// Traces are tagged with this file's base name and the line of this call.
void traceLeaderboard(const std::string& message) { fw::trace(fw::traceBaseName(__FILE__), __LINE__, message); }

} // namespace

LeaderboardClient::LeaderboardClient(std::string url, std::string store)
    : _url(std::move(url)), _store(std::move(store)), _storeObject(fw::SharedObject::getLocal(_store)),
      _http(fw::HttpClient::create()) {
    while (!_url.empty() && _url.back() == '/') _url.pop_back();
}

LeaderboardClient::~LeaderboardClient() = default;

// Repairs the record on every access. A missing or non-array "runs" is replaced by an empty array,
// so callers can index and push without checking. The record lives behind the shared object, which
// lets a const method change it.
fw::Value& LeaderboardClient::data() const {
    fw::Value& data = _storeObject->get_data();
    if (!data.contains("runs") || !data["runs"].is_array()) data["runs"] = fw::Value::array();
    return data;
}

// A durable save writes now, and a non-durable one later. A failure is only traced, and the record
// in memory stays as it is. If a removed run is lost this way, it is sent again and its 409
// removes it.
void LeaderboardClient::save(bool durable) {
    const auto status = durable ? _storeObject->flush() : _storeObject->flushLater();
    if (status == fw::SharedObjectFlushStatus::FAILED)
        traceLeaderboard("leaderboard: the queue could not be saved: " + _storeObject->get_lastError());
}

std::size_t LeaderboardClient::pending() const {
    return data()["runs"].size();
}

// An empty string counts as absent, so a player with an empty id or secret is treated as no player
// and a new one gets made.
std::optional<std::string> LeaderboardClient::playerField(const char* key) const {
    const fw::Value& data = this->data();
    if (!data.contains("player") || !data["player"].is_object()) return std::nullopt;
    const fw::Value& v = data["player"].value(key, fw::Value());
    if (!v.is_string() || v.get<std::string>().empty()) return std::nullopt;
    return v.get<std::string>();
}

// A count that is missing or not an integer reads as 0.
int64_t LeaderboardClient::dropped() const {
    const fw::Value& data = this->data();
    return data.contains("dropped") && data["dropped"].is_number_integer() ? data["dropped"].get<int64_t>() : 0;
}

// Only sets a flag. The sign-in event comes from startNext on a later update, once a player exists
// and the back-off has passed.
void LeaderboardClient::authenticate() { _authWanted = true; }

void LeaderboardClient::submit(const std::string& board, const std::string& seed, const fw::Value& moves,
                               const std::string& day) {
    fw::Value& data = this->data();
    fw::Value& runs = data["runs"];
    fw::Value run{{"seed", seed}, {"board", board}, {"moves", moves}};
    if (!day.empty()) run["day"] = day;
    runs.push_back(std::move(run));
    // A program kept offline for months must not grow its store without end, nor past what a
    // store can read back: the oldest runs give way, counted so that the game can tell the player.
    std::size_t bytes = runs.dump().size();
    int64_t droppedNow = 0;
    // At least one run always stays, even if it alone passes queueBytes. With the default limit,
    // adding a 301st run drops the oldest and sets droppedNow to 1.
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

namespace {

// A day as the server's paths take it; anything else goes as it is and the server refuses it.
std::string boardPath(const std::string& board, const std::string& day) {
    // Other boards go in as they are. For a daily board, an empty day becomes "today", and any
    // character other than digits, lowercase letters and '-' becomes '_', so the day cannot end
    // the path segment or start a query string.
    if (board != "daily") return "/v1/boards/" + board;
    std::string safe = day.empty() ? "today" : day;
    for (char& c : safe)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-')) c = '_';
    return "/v1/boards/daily/" + safe;
}

} // namespace

// Returns without queuing once 16 questions wait. Such a question gets no event at all.
void LeaderboardClient::ask(Query q) {
    // A screen asking twice before the first answer gets one answer.
    for (const Query& waiting : _queries)
        if (waiting.kind == q.kind && waiting.path == q.path && waiting.tag == q.tag) return;
    if (_queries.size() >= maxQueries) return;
    _queries.push_back(std::move(q));
}

void LeaderboardClient::top(const std::string& tag, const std::string& board, const std::string& day, int limit) {
    // For example, top("t", "points", "", 10) asks for "/v1/boards/points?limit=10".
    ask({Query::Kind::Board, boardPath(board, day) + "?limit=" + std::to_string(limit), tag});
}

void LeaderboardClient::standing(const std::string& tag, const std::string& board, const std::string& day, int around) {
    // For example, standing("s", "daily", "", 2) asks for
    // "/v1/boards/daily/today/players/me?around=2".
    ask({Query::Kind::Standing, boardPath(board, day) + "/players/me?around=" + std::to_string(around), tag});
}

void LeaderboardClient::daily() { ask({Query::Kind::Daily, "/v1/daily", ""}); }

void LeaderboardClient::rename() { ask({Query::Kind::Name, "/v1/players/me/name", ""}); }

// While a request is in flight, update only polls it and returns until its answer arrives. After
// finish, the same call can start the next request. _nextAttempt begins at the clock's epoch, so
// the first attempt is due at once.
void LeaderboardClient::update(fw::EventDispatcher& events) {
    // A store edited by hand or an answer of the wrong shape must not stop the game.
    try {
        if (_asked != Asked::Nothing) {
            auto answer = _http->take();
            if (!answer) return;
            finish(events, answer->status, answer->body, answer->error);
        }
        if (_asked == Asked::Nothing) startNext(events, std::chrono::steady_clock::now() >= _nextAttempt);
    } catch (const fw::Value::exception& e) {
        failQueries(events, "malformed");
        unreachableNow(events, e.what());
    }
}

// Starts at most one request per call, chosen in this order: make the player, then report sign-in,
// then the oldest run if due, then the front question.
void LeaderboardClient::startNext(fw::EventDispatcher& events, bool due) {
    fw::Value& data = this->data();
    const bool hasPlayer = playerField("id") && playerField("secret");
    const bool wantsRun = due && !data["runs"].empty();
    // Queries are asked for by someone looking at a screen: they wait for no back-off.
    const bool wantsQuery = !_queries.empty();
    // Board and Daily questions need no player. Standing and Name do.
    const bool queryNeedsPlayer = wantsQuery && _queries.front().kind != Query::Kind::Board &&
                                  _queries.front().kind != Query::Kind::Daily;
    // Sign-in makes a player only once the back-off has passed, but a question that needs one
    // makes it at once.
    if (!hasPlayer && ((due && _authWanted) || wantsRun || queryNeedsPlayer)) {
        _asked = Asked::Player;
        send("POST", "/v1/players", "", "");
        return;
    }
    if (_authWanted && hasPlayer && due) {
        _authWanted = false;
        // "authAlready" when this client has signed in before. A 401 resets _signedIn.
        GameCenterEvent e(_signedIn ? GameCenterEvent::AUTH_ALREADY : GameCenterEvent::AUTH_SUCCESS,
                          data["player"].value("id", ""), data["player"].value("name", ""));
        _signedIn = true;
        events.dispatchEvent(e);
    }
    // The credentials are "id:secret", sent as a Bearer token.
    const std::string auth = hasPlayer ? *playerField("id") + ":" + *playerField("secret") : "";
    if (wantsRun) {
        const fw::Value& run = data["runs"].front();
        fw::Value body{{"seed", run.value("seed", "")}, {"board", run.value("board", "points")}};
        if (run.contains("day")) body["day"] = run["day"];
        body["moves"] = run.contains("moves") ? run["moves"] : fw::Value::array();
        _asked = Asked::Run;
        // A copy of the stored run, so that finish can find it again even after later submits have
        // shifted or trimmed the list.
        _sending = run;
        send("POST", "/v1/runs", body.dump(), auth);
        return;
    }
    if (!wantsQuery) return;
    const Query& q = _queries.front();
    // Only Name is a POST. A question sends credentials when a player exists, even one that needs
    // none.
    const bool post = q.kind == Query::Kind::Name;
    _asked = Asked::Query;
    send(post ? "POST" : "GET", q.path, "", hasPlayer ? auth : "");
}

void LeaderboardClient::send(const std::string& method, const std::string& path, std::string body,
                             const std::string& auth) {
    fw::HttpRequest request;
    request.method = method;
    request.url = _url + path;
    request.body = std::move(body);
    // Content-Type is set only when there is a body. Every request in this file except a run is
    // sent without one.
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
    // A pending sign-in fails with the reason as data1 and is not retried by itself. Runs and
    // questions that need a player still make one later.
    if (_authWanted) {
        _authWanted = false;
        GameCenterEvent e(GameCenterEvent::AUTH_FAILURE, why);
        events.dispatchEvent(e);
    }
}

void LeaderboardClient::answerQuery(fw::EventDispatcher& events, const Query& q, long status, const fw::Value& answer,
                                    const std::string& text, const std::string& code) {
    // Success needs both a 200 and an object. text_of returns strings as they are and other JSON
    // values as their dump, so the number 7 becomes "7".
    const bool ok = status == 200 && answer.is_object();
    auto text_of = [&](const char* key) -> std::optional<std::string> {
        if (!answer.is_object() || !answer.contains(key)) return std::nullopt;
        const fw::Value& v = answer[key];
        return v.is_string() ? v.get<std::string>() : v.dump();
    };
    switch (q.kind) {
    case Query::Kind::Board: {
        GameCenterEvent e = ok ? GameCenterEvent(GameCenterEvent::LEADERBOARD_SUCCESS, q.tag, text_of("day"), text)
                               : GameCenterEvent(GameCenterEvent::LEADERBOARD_FAILURE, q.tag, code);
        events.dispatchEvent(e);
        break;
    }
    case Query::Kind::Standing: {
        const fw::Value player = ok && answer.contains("player") && answer["player"].is_object() ? answer["player"] : fw::Value();
        std::optional<std::string> score, rank;
        if (player.is_object() && player.contains("score")) score = player["score"].dump();
        if (player.is_object() && player.contains("rank")) rank = player["rank"].dump();
        GameCenterEvent e = ok ? GameCenterEvent(GameCenterEvent::ON_GET_PLAYER_SCORE_SUCESS, q.tag, score, rank, text)
                               : GameCenterEvent(GameCenterEvent::ON_GET_PLAYER_SCORE_FAILURE, q.tag, code);
        events.dispatchEvent(e);
        break;
    }
    case Query::Kind::Daily: {
        GameCenterEvent e = ok ? GameCenterEvent(GameCenterEvent::DAILY_SUCCESS, text_of("day"), text_of("seed"))
                               : GameCenterEvent(GameCenterEvent::DAILY_FAILURE, code);
        events.dispatchEvent(e);
        break;
    }
    case Query::Kind::Name: {
        // The new name is stored only when the answer holds a non-empty name and a player record
        // exists. A non-durable save is enough for it.
        if (ok && answer.value("name", "") != "") {
            fw::Value& data = this->data();
            if (data.contains("player") && data["player"].is_object()) {
                data["player"]["name"] = answer["name"];
                save(false);
            }
        }
        GameCenterEvent e = ok ? GameCenterEvent(GameCenterEvent::NAME_SUCCESS, text_of("id"), text_of("name"))
                               : GameCenterEvent(GameCenterEvent::NAME_FAILURE, code);
        events.dispatchEvent(e);
        break;
    }
    }
}

void LeaderboardClient::failQueries(fw::EventDispatcher& events, const std::string& code) {
    // Answered in the order asked; a listener may ask again, so the list is taken first.
    std::deque<Query> failed;
    failed.swap(_queries);
    for (const Query& q : failed) answerQuery(events, q, 0, fw::Value(), "", code);
}

void LeaderboardClient::finish(fw::EventDispatcher& events, long status, const std::string& text,
                               const std::string& error) {
    // _asked is cleared before any listener runs, so update can start the next request in the same
    // call.
    const Asked asked = std::exchange(_asked, Asked::Nothing);
    // The questions were already failed (failQueries), so this answer has no asker left.
    if (asked == Asked::Query && _queries.empty()) return;
    const fw::Value answer = fw::Value::parse(text, nullptr, false);
    // The error code is empty whenever the body is not a JSON object.
    const std::string code = answer.is_object() ? answer.value("error", "") : "";
    // Not reached, or the server could not answer now: the same request later.
    if (status == 0 || status == 429 || status >= 500) {
        // For example, a 503 without an error code gives the reason "503", and a request that got
        // no answer gives "unreachable".
        const std::string why = status == 0 ? "unreachable" : code.empty() ? std::to_string(status) : code;
        if (asked == Asked::Query) {
            // A question is not asked again by itself: whoever asked shows that it went unanswered.
            ++_unreachable;
            Query q = std::move(_queries.front());
            _queries.pop_front();
            answerQuery(events, q, 0, fw::Value(), "", why);
            return;
        }
        // Without a player no question can be asked either.
        if (asked == Asked::Player) failQueries(events, why);
        // With no answer, the HTTP client's own error text is traced.
        unreachableNow(events, status == 0 ? error : std::to_string(status) + " " + code);
        return;
    }
    // The server answers: what waits for it goes now.
    _backoff = {};
    _nextAttempt = {};
    fw::Value& data = this->data();
    if (asked == Asked::Player) {
        // A player is kept only when the answer is a 201 with a non-empty id and secret. The name
        // may be empty.
        if (status == 201 && answer.is_object() && answer.value("id", "") != "" && answer.value("secret", "") != "") {
            data["player"] = fw::Value{{"id", answer["id"]}, {"secret", answer["secret"]}, {"name", answer.value("name", "")}};
            save(true);
        } else {
            failQueries(events, code.empty() ? std::to_string(status) : code);
            unreachableNow(events, "the server made no player (" + std::to_string(status) + ")");
        }
        return;
    }
    // Short-circuiting keeps _queries.front() from being read after a run. Nothing is answered
    // here. The same run or question goes out again with a new player. A second 401 on the same
    // question falls through and is answered as a failure.
    if (status == 401 && (asked == Asked::Run || !_queries.front().retried)) {
        // The server does not know this player (its database was replaced): a new one asks again.
        _sending = fw::Value();
        traceLeaderboard("leaderboard: the player was refused; making a new one");
        data.erase("player");
        _signedIn = false;
        save(true);
        if (asked == Asked::Query) _queries.front().retried = true;
        return;
    }
    if (asked == Asked::Query) {
        Query q = std::move(_queries.front());
        _queries.pop_front();
        answerQuery(events, q, status, answer, text, code.empty() ? std::to_string(status) : code);
        return;
    }
    // Taken and cleared here so that the next run starts from nothing. If a 401 cleared it,
    // nothing more happens.
    const fw::Value sent = std::exchange(_sending, fw::Value());
    if (!sent.is_object()) return;
    const std::string board = sent.value("board", "points");
    // Runs queued meanwhile may have pushed it out already.
    fw::Value& runs = data["runs"];
    // Found by equality with the copy made when it was sent. The result is runs.end() if queue
    // trimming removed it meanwhile.
    const auto at = std::find(runs.begin(), runs.end(), sent);
    // The run stays queued, now for "points" and without a day, and goes out again at the next due
    // attempt.
    if (board == "daily" && (code == "day_closed" || code == "wrong_seed")) {
        // Too late for its day's board, but a whole game all the same: it still counts on "points".
        traceLeaderboard("leaderboard: a daily run came too late for its day (" + code + "); sent to points");
        if (at != runs.end()) {
            (*at)["board"] = "points";
            at->erase("day");
            save(true);
        }
        return;
    }
    if (at != runs.end()) {
        runs.erase(at);
        save(false);
    }
    // A 409 also counts as success, with score and rank null. Only a 201 reads the score, and the
    // rank from the answer's entry for the board.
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
