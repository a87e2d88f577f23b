/*
 * Wraps one game-centre answer in a framework event that neither bubbles nor can be cancelled. The
 * type string names the outcome, and up to four optional strings hold its values. Listeners
 * register under one of the constants below, and clone copies all four data fields into the new
 * event.
 */
#pragma once
// An answer of the game-centre service: the event type names what happened, data1..data4 carry
// the service's values (null when absent).
#include <memory>
#include <optional>
#include <string>

#include "platform/events/Event.hpp"

namespace cg {

class GameCenterEvent : public fw::Event {
public:
    // Listeners compare these strings literally. Changing a value cuts off every listener
    // registered under the old one.
    static constexpr const char* DISABLED = "disabled";
    static constexpr const char* AUTH_SUCCESS = "authSuccess";
    static constexpr const char* AUTH_ALREADY = "authAlready";
    static constexpr const char* AUTH_FAILURE = "authFailure";
    static constexpr const char* SCORE_SUCCESS = "scoreSuccess";
    static constexpr const char* SCORE_FAILURE = "scoreFailure";
    static constexpr const char* ACHIEVEMENT_SUCCESS = "achievementSuccess";
    static constexpr const char* ACHIEVEMENT_FAILURE = "achievementFailure";
    static constexpr const char* ACHIEVEMENT_RESET_SUCCESS = "achievementResetSuccess";
    static constexpr const char* ACHIEVEMENT_RESET_FAILURE = "achievementResetFailure";
    static constexpr const char* ON_GET_ACHIEVEMENT_STATUS_FAILURE = "onGetAchievementStatusFailure";
    static constexpr const char* ON_GET_ACHIEVEMENT_STATUS_SUCESS = "onGetAchievementStatusSucess";
    static constexpr const char* ON_GET_ACHIEVEMENT_PROGRESS_FAILURE =
        "onGetAchievementProgressFailure";
    static constexpr const char* ON_GET_ACHIEVEMENT_PROGRESS_SUCESS =
        "onGetAchievementProgressSucess";
    static constexpr const char* ON_GET_PLAYER_SCORE_FAILURE = "onGetPlayerScoreFailure";
    static constexpr const char* ON_GET_PLAYER_SCORE_SUCESS = "onGetPlayerScoreSucess";
    // A leaderboard server's answers beyond the scores (LeaderboardClient says what they carry).
    static constexpr const char* LEADERBOARD_SUCCESS = "leaderboardSuccess";
    // Each failure type carries the error code in the slot after the tag, or in data1 where no tag
    // is used.
    static constexpr const char* LEADERBOARD_FAILURE = "leaderboardFailure";
    static constexpr const char* DAILY_SUCCESS = "dailySuccess";
    static constexpr const char* DAILY_FAILURE = "dailyFailure";
    static constexpr const char* NAME_SUCCESS = "nameSuccess";
    static constexpr const char* NAME_FAILURE = "nameFailure";

    // Neither bubbling nor cancelable.
    explicit GameCenterEvent(std::string type, std::optional<std::string> data1 = std::nullopt,
                             std::optional<std::string> data2 = std::nullopt,
                             std::optional<std::string> data3 = std::nullopt,
                             std::optional<std::string> data4 = std::nullopt)
        : fw::Event(std::move(type), false, false), data1(std::move(data1)),
          data2(std::move(data2)), data3(std::move(data3)), data4(std::move(data4)) {}

    // Copies the whole GameCenterEvent. A copy made as a plain fw::Event would drop data1..data4.
    std::shared_ptr<fw::Event> clone() const override {
        return std::make_shared<GameCenterEvent>(*this);
    }

    // Null means the answer had no such value, which is not the same as an empty string. For
    // example, a board answer without "day" leaves data2 null.
    std::optional<std::string> data1;
    std::optional<std::string> data2;
    std::optional<std::string> data3;
    std::optional<std::string> data4;
};

} // namespace cg
