#pragma once
// The game-centre facade's service where one is configured: a leaderboard server
// (docs/leaderboards.md) reached over HTTP (fw::HttpClient, the host's).
//
// A run (its seed and moves) is written to the store before anything is sent, and leaves it only
// when the server answers that it is recorded (201) or was recorded before (409), or refuses it
// for good (4xx: it would be refused again). While the server cannot be reached (no answer, 5xx,
// 429) the run waits, and is tried again later, each wait longer, and at the next start. The
// player's id and secret are kept in the same store; the first request makes the player. The
// queue holds at most queueLimit() runs, and no more than half of what a store may hold: past
// that the oldest is dropped, traced and counted.
//
// Requests run one at a time, off the main thread or in the page's own time; their answers
// become events at an update, on the main thread. Main thread only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.hpp"
#include "platform/events/EventDispatcher.hpp"

namespace fw {
class HttpClient;
class SharedObject;
} // namespace fw

namespace cg {

class LeaderboardClient {
public:
    // `url`: the server's base, as "http://127.0.0.1:8080" (a trailing '/' is ignored). `store`:
    // the name of the shared object that holds the queue and the player.
    explicit LeaderboardClient(std::string url, std::string store = "CindergridLeaderboard");
    // Waits for a request under way on the desktop (bounded by its time-out); the queue stays in
    // the store.
    ~LeaderboardClient();
    LeaderboardClient(const LeaderboardClient&) = delete;
    LeaderboardClient& operator=(const LeaderboardClient&) = delete;

    // Signs in: "authSuccess" (data1 the player's id, data2 their name) once a player is known,
    // making one first if there is none; "authAlready" if this client signed in before;
    // "authFailure" (data1 why) when the server cannot be reached, and it tries again later.
    void authenticate();
    // Queues a finished run for `board` ("points" or "daily"), the store written at once, to be
    // sent when it can be. `moves` in the server's form. "scoreSuccess" (data1 the board, data2
    // the score the server computed, or null when it had the run already, data3 the rank) or
    // "scoreFailure" (data1 the board, data2 the server's error code) follow its answer.
    // A daily run names its `day` ("YYYY-MM-DD"); one the server finds too late for that day's
    // board (day_closed, wrong_seed) is sent again for "points".
    void submit(const std::string& board, const std::string& seed, const fw::Value& moves,
                const std::string& day = "");

    // Questions, asked one at a time after a run that is due, never kept in the store nor asked
    // again: each gets one answer, a success or a failure whose code is the server's ("not_ranked",
    // "rate_limited", ...) or "unreachable". They wait for no back-off. `tag` comes back as data1,
    // so that the asker can tell its answers apart. `board` is "points" or "daily", `day` a
    // daily board's day ("YYYY-MM-DD", or "today").
    //
    // The top `limit` of a board: "leaderboardSuccess" (data1 the tag, data2 the board's day or
    // null, data3 the answer, JSON {"board", "day", "total", "entries"}), else "leaderboardFailure"
    // (data1 the tag, data2 the code).
    void top(const std::string& tag, const std::string& board, const std::string& day, int limit);
    // The player's place and up to `around` players above and below: "onGetPlayerScoreSucess"
    // (data1 the tag, data2 the score, data3 the rank, data4 the answer, JSON {"board", "total",
    // "player", "entries"}), else "onGetPlayerScoreFailure" (data1 the tag, data2 the code;
    // "not_ranked" when the player has no run there). Makes the player first when there is none.
    void standing(const std::string& tag, const std::string& board, const std::string& day, int around);
    // Today's daily seed: "dailySuccess" (data1 the day, data2 the seed), else "dailyFailure"
    // (data1 the code; "daily_unavailable" on a server without a daily board).
    void daily();
    // A new name drawn for the player, kept in the store: "nameSuccess" (data1 the id, data2 the
    // name), else "nameFailure" (data1 the code).
    void rename();
    // The player's id and name as the store holds them; none before the server made the player.
    std::optional<std::string> playerId() const { return playerField("id"); }
    std::optional<std::string> playerName() const { return playerField("name"); }

    // Delivers the answers that came in as events through `events`, and starts the next request
    // when one is due. Call it every frame.
    void update(fw::EventDispatcher& events);

    // Runs that wait in the store.
    std::size_t pending() const;
    // Runs dropped unsent because the queue was full, since the store was made.
    int64_t dropped() const;
    // The most runs that wait; more push the oldest out.
    static constexpr std::size_t defaultQueueLimit = 300;
    std::size_t queueLimit() const { return _queueLimit; }
    void setQueueLimit(std::size_t limit) { _queueLimit = limit > 0 ? limit : 1; }
    // Requests that did not reach the server, or that it could not answer, since the start.
    int unreachable() const { return _unreachable; }
    // Forgets the wait before the next attempt.
    void retryNow() { _nextAttempt = {}; _backoff = {}; }
    const std::string& url() const { return _url; }

private:
    enum class Asked { Nothing, Player, Run, Query };
    struct Query {
        enum class Kind { Board, Standing, Daily, Name };
        Kind kind;
        std::string path;
        std::string tag;
        // Asked again once already, with a new player, after a 401.
        bool retried = false;
    };
    static constexpr std::size_t maxQueries = 16;

    // The store's record, with its list of runs.
    fw::Value& data() const;
    void save(bool durable);
    void unreachableNow(fw::EventDispatcher& events, const std::string& why);
    void startNext(fw::EventDispatcher& events, bool due);
    std::optional<std::string> playerField(const char* key) const;
    void ask(Query q);
    void answerQuery(fw::EventDispatcher& events, const Query& q, long status, const fw::Value& answer,
                     const std::string& text, const std::string& code);
    void failQueries(fw::EventDispatcher& events, const std::string& code);
    void send(const std::string& method, const std::string& path, std::string body, const std::string& auth);
    void finish(fw::EventDispatcher& events, long status, const std::string& body, const std::string& error);

    std::string _url;
    std::string _store;
    // Held while the client lives, so that the file is read once.
    std::shared_ptr<fw::SharedObject> _storeObject;
    std::unique_ptr<fw::HttpClient> _http;
    Asked _asked = Asked::Nothing;
    std::deque<Query> _queries;
    // The run under way, as the store held it.
    fw::Value _sending;
    std::size_t _queueLimit = defaultQueueLimit;
    bool _authWanted = false;
    bool _signedIn = false;
    int _unreachable = 0;
    std::chrono::steady_clock::time_point _nextAttempt{};
    std::chrono::milliseconds _backoff{0};
};

} // namespace cg
