/*
 * Forwards the game's GameCenter calls to a LeaderboardClient when built with
 * CINDERGRID_LEADERBOARD; without it, most calls only mark the service initialized and return
 * nothing, false or zero. The client is made lazily by service() on first need, from the address
 * set by configure(), else the one named under NUMBROOK_LEADERBOARD_URL or "leaderboard", else the
 * build's default, else the page's own origin. Listeners live in one static dispatcher, which
 * update() hands to the client each time it is called. configure() and reset() drop the client, so
 * the next call looks for an address again. Achievement calls do nothing beyond initialize().
 */
#include "services/gamecenter/GameCenter.hpp"

#include <memory>

#include "platform/Http.hpp"
#include "services/gamecenter/LeaderboardClient.hpp"

namespace cg {

namespace {
// Set by any call that goes through initialize(); update() does nothing until then, so a per-frame
// call alone never creates a client.
bool initializedFlag = false;

#ifdef CINDERGRID_LEADERBOARD
std::optional<std::string> configuredUrl;
std::unique_ptr<LeaderboardClient> leaderboard;
// The lookup runs once even when it finds no address, so a build without a server does not search
// again on every call; configure() and reset() clear it.
bool leaderboardLooked = false;

// The client, made at first use when a server is configured; null when none is.
LeaderboardClient* service() {
    if (!leaderboardLooked) {
        leaderboardLooked = true;
        // First match wins. For example, NUMBROOK_LEADERBOARD_URL=none gives "none", which is
        // cleared below, so no client is made and get_available() is false.
        std::optional<std::string> url = configuredUrl;
        if (!url) url = fw::givenServiceAddress("NUMBROOK_LEADERBOARD_URL", "leaderboard");
        // Dereferencing the macro tests its first character, so an empty default string counts as
        // no default.
        if (!url && *CINDERGRID_LEADERBOARD_DEFAULT_URL) url = CINDERGRID_LEADERBOARD_DEFAULT_URL;
        // A page finds its server where it came from unless told otherwise (empty on the desktop).
        if (!url) url = fw::ownOrigin();
        // "none" and an empty address both leave leaderboard null, and service() then returns null
        // on every later call until the lookup is reset.
        if (*url == "none") url->clear();
        if (!url->empty()) leaderboard = std::make_unique<LeaderboardClient>(*url);
    }
    return leaderboard.get();
}
#endif

// The rows a screen shows: the top ten, and two players above and below the player.
[[maybe_unused]] constexpr int TOP = 10;
[[maybe_unused]] constexpr int AROUND = 2;

// The server's board name and the day to ask for: "today" for the current daily board, a date for
// a past one, and empty for any other board.
struct BoardRef {
    std::string board;
    std::string day;
};

// "Points" is the server's "points"; "daily" today's daily board, "daily/2026-12-16" that day's.
[[maybe_unused]] BoardRef boardOf(const std::string& leaderboardId) {
    // Only ASCII capitals are lowered, so "Points" becomes "points" and "Daily/2026-12-16" gives
    // board "daily" with day "2026-12-16"; any other id is passed on lowercased.
    std::string name = leaderboardId;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name == "daily") return {"daily", "today"};
    if (name.rfind("daily/", 0) == 0) return {"daily", name.substr(6)};
    return {name, ""};
}
} // namespace

// A function-local static, built at first use; reset() clears its listeners but keeps the
// dispatcher itself.
fw::EventDispatcher& GameCenter::dispatcher() {
    static fw::EventDispatcher d;
    return d;
}

fw::ListenerId GameCenter::addEventListener(const std::string& type, Listener listener,
                                            bool useCapture, int priority) {
    return dispatcher().addEventListener(type, std::move(listener), useCapture, priority);
}

bool GameCenter::removeEventListener(const std::string& type, fw::ListenerId listener) {
    return dispatcher().removeEventListener(type, listener);
}

bool GameCenter::dispatchEvent(fw::Event& event) { return dispatcher().dispatchEvent(event); }

bool GameCenter::hasEventListener(const std::string& type) {
    return dispatcher().hasEventListener(type);
}

void GameCenter::initialize() {
    // Idempotent: repeated calls leave the flag set.
    if (!initializedFlag) initializedFlag = true;
}

bool GameCenter::get_initialized() { return initializedFlag; }

void GameCenter::authenticate() {
    initialize();
#ifdef CINDERGRID_LEADERBOARD
    if (auto* s = service()) s->authenticate();
#endif
}

void GameCenter::reportRun(const std::string& leaderboardId, const std::string& seed, const fw::Value& moves) {
    initialize();
#ifdef CINDERGRID_LEADERBOARD
    if (auto* s = service()) {
        const BoardRef ref = boardOf(leaderboardId);
        s->submit(ref.board, seed, moves, ref.day);
    }
#else
    (void)leaderboardId, (void)seed, (void)moves;
#endif
}

// Returns before any initialize() so that polling does not trigger the address lookup.
void GameCenter::update() {
#ifdef CINDERGRID_LEADERBOARD
    if (!initializedFlag) return;
    if (auto* s = service()) s->update(dispatcher());
#endif
}

// Stores the address for the next lookup and throws away the current client; nothing reconnects
// until a call reaches service().
void GameCenter::configure(const std::string& url) {
#ifdef CINDERGRID_LEADERBOARD
    configuredUrl = url;
    leaderboard.reset();
    leaderboardLooked = false;
#else
    (void)url;
#endif
}

std::string GameCenter::serviceUrl() {
#ifdef CINDERGRID_LEADERBOARD
    if (auto* s = service()) return s->url();
#endif
    return {};
}

int64_t GameCenter::droppedRuns() {
#ifdef CINDERGRID_LEADERBOARD
    if (auto* s = service()) return s->dropped();
#endif
    return 0;
}

bool GameCenter::get_available() {
#ifdef CINDERGRID_LEADERBOARD
    return service() != nullptr;
#else
    return false;
#endif
}

std::optional<std::string> GameCenter::getPlayerName() {
    initialize();
#ifdef CINDERGRID_LEADERBOARD
    if (auto* s = service()) return s->playerName();
#endif
    return std::nullopt;
}

std::optional<std::string> GameCenter::getPlayerID() {
    initialize();
#ifdef CINDERGRID_LEADERBOARD
    if (auto* s = service()) return s->playerId();
#endif
    return std::nullopt;
}

void GameCenter::notifyListeners(const std::string&) {}

void GameCenter::reportAchievement(const std::string&, double, bool) { initialize(); }
void GameCenter::reportScore(const std::string&, int) { initialize(); }
void GameCenter::resetAchievements() { initialize(); }
void GameCenter::showAchievements() { initialize(); }
void GameCenter::showLeaderboard(const std::string& leaderboardId) {
    initialize();
#ifdef CINDERGRID_LEADERBOARD
    if (auto* s = service()) {
        const BoardRef ref = boardOf(leaderboardId);
        // The caller's original id goes along unchanged beside the resolved board and day; TOP
        // asks for ten rows.
        s->top(leaderboardId, ref.board, ref.day, TOP);
    }
#else
    (void)leaderboardId;
#endif
}
void GameCenter::getAchievementProgress(const std::string&) { initialize(); }
void GameCenter::getAchievementStatus(const std::string&) { initialize(); }
void GameCenter::getPlayerScore(const std::string& leaderboardId) {
    initialize();
#ifdef CINDERGRID_LEADERBOARD
    if (auto* s = service()) {
        const BoardRef ref = boardOf(leaderboardId);
        // AROUND asks for two entries on each side of the player.
        s->standing(leaderboardId, ref.board, ref.day, AROUND);
    }
#else
    (void)leaderboardId;
#endif
}

void GameCenter::getDailySeed() {
    initialize();
#ifdef CINDERGRID_LEADERBOARD
    if (auto* s = service()) s->daily();
#endif
}

void GameCenter::rerollPlayerName() {
    initialize();
#ifdef CINDERGRID_LEADERBOARD
    if (auto* s = service()) s->rename();
#endif
}

// Returns everything to its first state, including a configured address, so the next lookup falls
// back to the environment and defaults.
void GameCenter::reset() {
    initializedFlag = false;
    dispatcher().removeAllEventListeners();
#ifdef CINDERGRID_LEADERBOARD
    leaderboard.reset();
    configuredUrl.reset();
    leaderboardLooked = false;
#endif
}

} // namespace cg
