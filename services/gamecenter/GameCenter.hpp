#pragma once
// The game's door to a platform game-centre service (sign-in, leaderboards, achievements, player
// information). No service exists on this platform: every service operation only marks the
// facade as initialised and returns at once, the facade dispatches no event of its own, and
// `available` is always false. Answers would arrive as GameCenterEvent through one static
// dispatcher on the main thread. Main thread only.
#include <functional>
#include <optional>
#include <string>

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
    // initialize, then null: no player is known without a service.
    static std::optional<std::string> getPlayerName();
    static std::optional<std::string> getPlayerID();
    // Takes a raw answer of the service; there is none here, so it does nothing at all.
    static void notifyListeners(const std::string& result);
    // Each of these only initialises the facade here: no banner, no leaderboard, and no score
    // leaves the program.
    static void reportAchievement(const std::string& achievementId, double percent,
                                  bool showCompletionBanner);
    static void reportScore(const std::string& leaderboardId, int score);
    static void resetAchievements();
    static void showAchievements();
    static void showLeaderboard(const std::string& leaderboardId);
    static void getAchievementProgress(const std::string& achievementId);
    static void getAchievementStatus(const std::string& achievementId);
    static void getPlayerScore(const std::string& leaderboardId);

    static bool get_available() { return false; }
    static bool get_initialized();

    // The dispatcher that carries every game-centre event; lives for the whole run.
    static fw::EventDispatcher& dispatcher();

    // For tests: forgets the initialised flag and every listener.
    static void reset();
};

} // namespace cg
