// The leaderboard screen without a leaderboard service: reached from the title's high score by
// finger or mouse, it says there is none and shows the bests kept on this device, fits its
// screen, and is left by finger, mouse and keys. With a real server: tests/server/screen_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/Key.hpp"
#include "game/main/LeaderboardScreen.hpp"
#include "game/ui/Button.hpp"
#include "services/gamecenter/GameCenter.hpp"
#include "support/TempDir.hpp"
#include "tests/game/GameHarness.hpp"
#include "tests/game/LeaderboardLayout.hpp"

namespace {

using gametest::expectOnScreen;
using gametest::Game;
using nb::LeaderboardScreen;

class LeaderboardScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        cg::GameCenter::reset();
        cg::GameCenter::configure("");
    }
    void TearDown() override { cg::GameCenter::reset(); }

    std::unique_ptr<Game> start(const std::string& save) {
        testsupport::spit(dir.file(gametest::saveFileName()), save);
        auto g = std::make_unique<Game>(
            gametest::GameOptions{.dataDir = dir.path().string(), .touch = true, .startFrames = 2});
        settle(*g);
        return g;
    }
    static void settle(Game& g) {
        nb::MainScene& s = g.scene();
        g.until([&] { return !s.cameraTween->active && s.fadeRect->get_alpha() == 0; });
        g.frames(2);
    }
    // A tap of the first finger on a world point, where the camera shows it.
    static void fingerTap(Game& g, double wx, double wy) {
        const double x = Game::shownX(wx), y = Game::shownY(wy);
        g.backend().touchBegin(x, y);
        g.frames(2);
        g.backend().touchEnd(x, y);
        g.frames(2);
    }
    static void openFromTitle(Game& g, bool byFinger) {
        const auto& t = *g.scene().titleHighScoreText;
        if (byFinger) fingerTap(g, t.x, t.y);
        else g.click(t.x, t.y);
        settle(g);
    }
    testsupport::TempDir dir{"numbrook-board-"};
};

TEST_F(LeaderboardScreenTest, WithoutAServiceItSaysSoShowsTheLocalBestsAndGoesBackByFingerMouseAndKeys) {
    const std::string today = LeaderboardScreen::today();
    auto g = start(R"({"hasSeenTutorial":true,"normalScore":1234,"dailyBest":{"day":")" + today +
                   R"(","score":56}})");
    nb::MainScene& s = g->scene();
    ASSERT_TRUE(s.cameraIsAtTitle);

    for (int round = 0; round < 3; ++round) {
        openFromTitle(*g, round == 0);
        const LeaderboardScreen& b = *s.leaderboardScreen;
        ASSERT_TRUE(s.cameraIsAtLeaderboard) << round;
        EXPECT_EQ(cg::CGR::screen->get_x(), 320);
        EXPECT_EQ(b.status, LeaderboardScreen::Status::NoService);
        EXPECT_EQ(b.statusLine->get_text(), "no leaderboard here");
        EXPECT_EQ(b.topRows[1].name->get_text(), "your best");
        EXPECT_EQ(b.topRows[1].score->get_text(), "1234");
        EXPECT_EQ(b.topRows[2].name->get_text(), "your best today");
        EXPECT_EQ(b.topRows[2].score->get_text(), "56");
        EXPECT_EQ(b.topRows[3].name->get_text(), "");
        // Nothing to switch, draw or play without a service.
        for (const auto& hidden : {b.pointsTab, b.dailyTab, b.rerollButton, b.playButton})
            EXPECT_FALSE(hidden->visible);
        EXPECT_TRUE(b.backButton->visible);
        EXPECT_EQ(b.nameLine->get_text(), "");
        expectOnScreen(*g);

        // In by a finger and back by its button; in by the mouse and back by Escape, by Tab then Enter.
        if (round == 0) {
            fingerTap(*g, b.backButton->x, b.backButton->y);
        } else if (round == 1) {
            g->backend().keyPress(cg::Key::ESCAPE);
            g->frames(2);
        } else {
            g->backend().keyPress(cg::Key::TAB);
            g->frames(2);
            EXPECT_TRUE(b.backButton->focused);
            g->backend().keyPress(cg::Key::ENTER);
            g->frames(2);
        }
        settle(*g);
        EXPECT_TRUE(s.cameraIsAtTitle) << round;
        EXPECT_FALSE(s.cameraIsAtLeaderboard) << round;
        EXPECT_EQ(cg::CGR::screen->get_x(), 0) << round;
    }
    // Keys on the title do not reach the screen's buttons.
    g->backend().keyPress(cg::Key::ESCAPE);
    g->frames(2);
    EXPECT_TRUE(s.cameraIsAtTitle);
}

} // namespace
