#pragma once
// The game's door to a game-centre service (sign-in, leaderboards, achievements, player
// information). The service is a leaderboard server (LeaderboardClient) when one is configured:
// by configure, else the run's setting (the environment variable NUMBROOK_LEADERBOARD_URL on the
// desktop, the page address's parameter "leaderboard" in a browser), else the build's default
// (the CMake cache variable NUMBROOK_LEADERBOARD_URL), else, in a browser, the page's own
// origin. An empty setting, or "none", means no service.
// With none, every service operation only marks the facade as initialised and returns at once,
// the facade dispatches no event of its own, and `available` is false. Answers arrive as
// GameCenterEvent through one static dispatcher on the main thread, from update. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Value.hpp"
#include "platform/events/EventDispatcher.hpp"

namespace cg {

class GameCenter {
public:
    using Listener = fw::EventDispatcher::Listener;

    GameCenter() = delete;

    // Listener registration on the static dispatcher. Keep the returned id to remove the
    // listener again.
    static fw::ListenerId addEventListener(const std::string& type, Listener listener,
                                           bool useCapture = false, int priority = 0);
    // Removes a listener added for `type` (not a capture listener); false when it was not there.
    static bool removeEventListener(const std::string& type, fw::ListenerId listener);
    static bool dispatchEvent(fw::Event& event);
    static bool hasEventListener(const std::string& type);

    // Starts the player's sign-in; here it only initialises the facade.
    static void authenticate();
    // Marks the facade as initialised (once); nothing else.
    static void initialize();
    // initialize, then the player's name (id) the service made; null without a service or
    // before it made one.
    static std::optional<std::string> getPlayerName();
    static std::optional<std::string> getPlayerID();
    // Takes a raw answer of the service; there is none here, so it does nothing at all.
    static void notifyListeners(const std::string& result);
    // Each of these only initialises the facade without a service: no banner, no leaderboard,
    // and no score leaves the program. With one, showLeaderboard asks for the board's top ten
    // ("leaderboardSuccess" or "leaderboardFailure") and getPlayerScore for the player's rank
    // and the two players above and below ("onGetPlayerScoreSucess" or
    // "onGetPlayerScoreFailure"), as LeaderboardClient::top and ::standing describe. A
    // leaderboard id is "Points", "daily" (today's daily board) or "daily/YYYY-MM-DD".
    static void reportAchievement(const std::string& achievementId, double percent,
                                  bool showCompletionBanner);
    static void reportScore(const std::string& leaderboardId, int score);
    static void resetAchievements();
    static void showAchievements();
    static void showLeaderboard(const std::string& leaderboardId);
    static void getAchievementProgress(const std::string& achievementId);
    static void getAchievementStatus(const std::string& achievementId);
    static void getPlayerScore(const std::string& leaderboardId);
    // Today's daily seed ("dailySuccess" data1 the day, data2 the seed, or "dailyFailure"), and a
    // new name for the player ("nameSuccess" or "nameFailure"); nothing without a service.
    static void getDailySeed();
    static void rerollPlayerName();

    // Queues a finished game for the leaderboard `leaderboardId` ("Points" or "points": the
    // server's "points" board; "daily/YYYY-MM-DD": that day's daily board, which counts on
    // "points" too): its seed (decimal) and its moves in the server's form. Kept in the store
    // until the server has it; nothing without a service.
    static void reportRun(const std::string& leaderboardId, const std::string& seed, const fw::Value& moves);

    // Delivers the service's answers as events and moves its queue along; the engine calls it
    // every frame. Nothing without a service.
    static void update();

    // The server to call from now on (empty: none, whatever the environment says); before
    // the facade is first used, or after reset.
    static void configure(const std::string& url);
    // The server in use; empty when there is none.
    static std::string serviceUrl();
    // Finished runs dropped unsent because too many waited (the player was offline for long):
    // a count the game may show. 0 without a service.
    static int64_t droppedRuns();

    // True when a service is configured.
    static bool get_available();
    static bool get_initialized();

    // The dispatcher that carries every game-centre event; lives for the whole run.
    static fw::EventDispatcher& dispatcher();

    // For tests: forgets the initialised flag, every listener, the configured server and the
    // client (what it queued stays in the store).
    static void reset();
};

} // namespace cg
