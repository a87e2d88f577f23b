#include "services/gamecenter/GameCenter.hpp"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "services/gamecenter/GameCenterEvent.hpp"

namespace {

using cg::GameCenter;
using cg::GameCenterEvent;

class GameCenterTest : public ::testing::Test {
protected:
    void SetUp() override { GameCenter::reset(); }
    void TearDown() override { GameCenter::reset(); }
};

TEST_F(GameCenterTest, EveryServiceOperationOnlyInitialises) {
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"authenticate", [] { GameCenter::authenticate(); }},
        {"initialize", [] { GameCenter::initialize(); }},
        {"getPlayerName", [] { EXPECT_FALSE(GameCenter::getPlayerName().has_value()); }},
        {"getPlayerID", [] { EXPECT_FALSE(GameCenter::getPlayerID().has_value()); }},
        {"reportAchievement", [] { GameCenter::reportAchievement("a", 50, true); }},
        {"reportScore", [] { GameCenter::reportScore("Points", 42); }},
        {"resetAchievements", [] { GameCenter::resetAchievements(); }},
        {"showAchievements", [] { GameCenter::showAchievements(); }},
        {"showLeaderboard", [] { GameCenter::showLeaderboard("Points"); }},
        {"getAchievementProgress", [] { GameCenter::getAchievementProgress("a"); }},
        {"getAchievementStatus", [] { GameCenter::getAchievementStatus("a"); }},
        {"getPlayerScore", [] { GameCenter::getPlayerScore("Points"); }},
        {"getDailySeed", [] { GameCenter::getDailySeed(); }},
        {"rerollPlayerName", [] { GameCenter::rerollPlayerName(); }},
    };
    for (const auto& [name, op] : operations) {
        GameCenter::reset();
        int events = 0;
        for (const char* type : {GameCenterEvent::AUTH_SUCCESS, GameCenterEvent::AUTH_FAILURE,
                                 GameCenterEvent::SCORE_SUCCESS, GameCenterEvent::DISABLED,
                                 GameCenterEvent::LEADERBOARD_FAILURE, GameCenterEvent::ON_GET_PLAYER_SCORE_FAILURE,
                                 GameCenterEvent::DAILY_FAILURE, GameCenterEvent::NAME_FAILURE})
            GameCenter::addEventListener(type, [&](fw::Event&) { ++events; });
        op();
        GameCenter::update();
        EXPECT_TRUE(GameCenter::get_initialized()) << name;
        EXPECT_EQ(events, 0) << name << " must not answer without a service";
        EXPECT_FALSE(GameCenter::get_available()) << name;
    }
}

TEST_F(GameCenterTest, NeitherListenersNorNotificationsInitialise) {
    auto id = GameCenter::addEventListener(GameCenterEvent::AUTH_SUCCESS, [](fw::Event&) {});
    GameCenter::hasEventListener(GameCenterEvent::AUTH_SUCCESS);
    GameCenterEvent e(GameCenterEvent::AUTH_FAILURE);
    GameCenter::dispatchEvent(e);
    GameCenter::notifyListeners("anything");
    GameCenter::removeEventListener(GameCenterEvent::AUTH_SUCCESS, id);
    EXPECT_FALSE(GameCenter::get_initialized());
    EXPECT_FALSE(GameCenter::get_available());
}

TEST_F(GameCenterTest, SplashSignInListenersComeAndGo) {
    std::vector<std::string> seen;
    auto success = GameCenter::addEventListener(GameCenterEvent::AUTH_SUCCESS,
                                                [&](fw::Event& e) { seen.push_back("success:" + e.get_type()); });
    auto failure = GameCenter::addEventListener(GameCenterEvent::AUTH_FAILURE,
                                                [&](fw::Event& e) { seen.push_back("failure:" + e.get_type()); });
    GameCenter::authenticate();
    EXPECT_TRUE(GameCenter::hasEventListener("authSuccess"));

    GameCenterEvent failed(GameCenterEvent::AUTH_FAILURE, std::string("reason"));
    EXPECT_TRUE(GameCenter::dispatchEvent(failed));
    EXPECT_EQ(seen, std::vector<std::string>{"failure:authFailure"});
    EXPECT_EQ(failed.data1, "reason");

    EXPECT_TRUE(GameCenter::removeEventListener(GameCenterEvent::AUTH_SUCCESS, success));
    EXPECT_TRUE(GameCenter::removeEventListener(GameCenterEvent::AUTH_FAILURE, failure));
    EXPECT_FALSE(GameCenter::removeEventListener(GameCenterEvent::AUTH_FAILURE, failure));
    EXPECT_FALSE(GameCenter::hasEventListener("authSuccess"));
    EXPECT_FALSE(GameCenter::hasEventListener("authFailure"));
}

TEST(GameCenterEventTest, DataDefaultsToNullAndTheEventNeitherBubblesNorCancels) {
    GameCenterEvent e(GameCenterEvent::SCORE_SUCCESS);
    EXPECT_EQ(e.get_type(), "scoreSuccess");
    EXPECT_FALSE(e.data1 || e.data2 || e.data3 || e.data4);
    EXPECT_FALSE(e.get_bubbles());
    EXPECT_FALSE(e.get_cancelable());

    GameCenterEvent full("x", "1", "2", "3", "4");
    auto copy = std::dynamic_pointer_cast<GameCenterEvent>(full.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->data4, "4");
}

} // namespace
