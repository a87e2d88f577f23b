// The journey before and around play: the splash, the first run's tutorial, the title's buttons,
// and pause, menu and retry from the game view.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/audio/Sfx.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "game/SplashScene.hpp"
#include "game/pieces/Piece.hpp"
#include "game/ui/Button.hpp"
#include "platform/storage/StoreFormat.hpp"
#include "platform/storage/StoreWriter.hpp"
#include "platform/text/Font.hpp"
#include "support/TempDir.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Game;
using gametest::GameOptions;
using nb::Main;
using nb::MainScene;

class JourneyTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"numbrook-title-"};
    // The store once the saves handed to its thread are written.
    fw::Value stored() const {
        EXPECT_TRUE(fw::StoreWriter::drain());
        return fw::StoreFormat::parse(testsupport::slurp(dir.file(gametest::saveFileName())));
    }
    void store(const std::string& text) { testsupport::spit(dir.file(gametest::saveFileName()), text); }
    std::unique_ptr<Game> startAtMain() {
        return std::make_unique<Game>(GameOptions{.dataDir = dir.path().string(), .startFrames = 0});
    }
    static void settle(Game& g) {
        MainScene& s = g.scene();
        g.until([&] { return !s.cameraTween->active && s.fadeRect->get_alpha() == 0; });
        g.frames(2);
    }
    static void tapButton(Game& g, const nb::Button& b) { g.click(b.x, b.y); }
};

// Art that arrives late also waits for the main scene's parts left to build, a few a frame.
TEST_F(JourneyTest, SplashSwitchesOnceMoreThanTwoAndAHalfSecondsHavePassedAndTheArtIsLoaded) {
    store(R"({"palette":7})");
    fw::Font::reset();
    Game g({.dataDir = dir.path().string(), .splash = true, .startFrames = 0});
    auto* splash = dynamic_cast<nb::SplashScene*>(cg::CGR::get_scene().get());
    g.until([&] { return (splash = dynamic_cast<nb::SplashScene*>(cg::CGR::get_scene().get())) != nullptr; }, 10);
    ASSERT_NE(splash, nullptr);
    // Palette 7 is the light one: the logo in the background colour on the number colour.
    EXPECT_EQ(cg::CGR::screen->get_color(), Main::numberColor);
    EXPECT_EQ(splash->splash->get_color(), Main::bgColor);
    // The art loads on a worker thread in real time while the frames run on a virtual clock.
    double timerAtSwitch = 0, lastElapsed = 0;
    bool readyBefore = false, readyAtSwitch = false, fontOpened = false;
    bool preparedBefore = false, preparedAtSwitch = false;
    double logoAlpha = 0;
    ASSERT_TRUE(g.until([&] {
        if (dynamic_cast<MainScene*>(cg::CGR::get_scene().get())) return true;
        logoAlpha = splash->splash->get_alpha();
        fontOpened = !fw::Font::names().empty();
        readyBefore = readyAtSwitch;
        readyAtSwitch = splash->artReady();
        preparedBefore = preparedAtSwitch;
        preparedAtSwitch = splash->mainPrepared();
        timerAtSwitch = splash->timer;
        lastElapsed = cg::CGR::elapsed;
        if (timerAtSwitch > 2.5 && !readyAtSwitch) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }, 60000));
    EXPECT_GT(timerAtSwitch, 2.5);
    EXPECT_EQ(logoAlpha, 1);  // faded in
    EXPECT_TRUE(readyAtSwitch);
    // The main scene's first frame finds the game's font open.
    EXPECT_TRUE(fontOpened);
    EXPECT_TRUE(preparedAtSwitch);
    // The first frame at which all three held.
    EXPECT_TRUE(timerAtSwitch - lastElapsed <= 2.5 || !readyBefore || !preparedBefore);
    for (const std::string file : {"splash.png", "bear_body_strip.png", "faces.png", "piece_vertical.png"})
        EXPECT_EQ(cg::CGR::_bitmap.count(Main::graphic(file)), 1u) << file << " was not loaded";
}

TEST_F(JourneyTest, FirstRunShowsTheTutorialThenSwoopsToTheTitle) {
    auto g = startAtMain();
    g->frames(3);
    MainScene& s = g->scene();
    EXPECT_EQ(cg::CGR::screen->get_x(), -320);
    EXPECT_EQ(cg::CGR::screen->get_y(), 568);
    const int w = cg::CGR::width;
    const char* pages[] = {"place consecutive\nnumbers next\nto each other",
                           "match both\nnumbers on a piece\nthen tap to clear",
                           "clear multiple\npieces at once\nfor more points"};
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(s.tutorialFrame, page);
        EXPECT_EQ(s.tutorialText->get_text(), pages[page]);
        EXPECT_EQ(s.tutorialBackground->get_frame(), page);
        g->click(w * 1.5, -Main::screenHeight * 0.5);
    }
    EXPECT_TRUE(s.hasSeenTutorial);
    EXPECT_EQ(stored()["hasSeenTutorial"], true);
    EXPECT_TRUE(s.cameraIsAtTitle);
    settle(*g);
    EXPECT_EQ(cg::CGR::screen->get_x(), 0);
    EXPECT_EQ(cg::CGR::screen->get_y(), 568);
}

TEST_F(JourneyTest, TitleButtons) {
    store(R"({"hasSeenTutorial":true,"normalScore":42})");
    auto g = startAtMain();
    g->frames(3);
    settle(*g);
    MainScene& s = g->scene();
    EXPECT_EQ(s.titleHighScoreText->get_text(), "high score: 42");
    // No saved game: new game alone, in the middle.
    EXPECT_FALSE(s.titleResumeGameButton->visible);
    EXPECT_EQ(s.titleNewGameButton->x, cg::CGR::width * 0.5);

    // Both mutes: the whole sound type, the stored flag, and the "off" overlay.
    tapButton(*g, *s.titleSfxMuteButton);
    EXPECT_TRUE(Main::sfxIsMuted);
    EXPECT_EQ(cg::Sfx::getVolume("sfx"), 0);
    EXPECT_FALSE(s.titleSfxMuteButton->toggleOn);
    EXPECT_EQ(stored()["sfxIsMuted"], true);
    tapButton(*g, *s.titleMusicMuteButton);
    EXPECT_TRUE(Main::musicIsMuted);
    EXPECT_EQ(cg::Sfx::getVolume("music"), 0);
    EXPECT_EQ(stored()["musicIsMuted"], true);
    tapButton(*g, *s.titleSfxMuteButton);
    EXPECT_EQ(cg::Sfx::getVolume("sfx"), 1);
    EXPECT_EQ(stored()["sfxIsMuted"], false);

    // The palette button walks through all nine and wraps; colours follow in the same frame.
    for (int i = 1; i <= 9; ++i) {
        tapButton(*g, *s.titlePaletteButton);
        EXPECT_EQ(Main::palette, i % 9);
        EXPECT_EQ(stored()["palette"], i % 9);
        EXPECT_EQ(cg::CGR::screen->get_color(), Main::bgColor);
        EXPECT_EQ(s.titleText->get_color(), Main::numberColor);
    }

    tapButton(*g, *s.titleTutorialButton);
    settle(*g);
    EXPECT_EQ(cg::CGR::screen->get_x(), -320);
    EXPECT_EQ(s.tutorialFrame, 0);
}

TEST_F(JourneyTest, SavedSettingsApplyFromTheFirstFrame) {
    store(R"({"hasSeenTutorial":true,"sfxIsMuted":true,"musicIsMuted":true,"palette":3})");
    auto g = startAtMain();
    g->frames(1);
    MainScene& s = g->scene();
    EXPECT_FALSE(s.titleSfxMuteButton->toggleOn);
    EXPECT_FALSE(s.titleMusicMuteButton->toggleOn);
    EXPECT_EQ(cg::Sfx::getVolume("music"), 0);
    EXPECT_EQ(Main::palette, 3);
    EXPECT_EQ(s.titleText->get_color(), 0xEEF4E4);
}

TEST_F(JourneyTest, APaletteOutsideTheNineReadsAsTheFirst) {
    store(R"({"hasSeenTutorial":true,"palette":12})");
    auto g = startAtMain();
    g->frames(1);
    EXPECT_EQ(Main::palette, 0);
    EXPECT_EQ(Main::bgColor, 0x371536);
}

TEST_F(JourneyTest, PauseMenuAndRetryFromTheGameView) {
    store(R"({"hasSeenTutorial":true})");
    auto g = startAtMain();
    g->frames(3);
    settle(*g);
    MainScene& s = g->scene();
    tapButton(*g, *s.titleNewGameButton);
    settle(*g);
    EXPECT_EQ(cg::CGR::screen->get_y(), 0);
    EXPECT_FALSE(s.isPaused);

    // Pause: back to the title, with resume offered beside new game.
    tapButton(*g, *s.pauseButton);
    EXPECT_TRUE(s.isPaused);
    settle(*g);
    EXPECT_EQ(cg::CGR::screen->get_y(), 568);
    EXPECT_TRUE(s.titleResumeGameButton->visible);
    EXPECT_EQ(s.titleNewGameButton->x, static_cast<int>(cg::CGR::width * 0.29));
    EXPECT_EQ(s.titleResumeGameButton->x, static_cast<int>(cg::CGR::width * 0.74));

    tapButton(*g, *s.titleResumeGameButton);
    settle(*g);
    EXPECT_FALSE(s.isPaused);

    // Game over, then retry: a new game on the same screen, the tray back.
    s.gameOver();
    g->until([&] { return !s.gameOverButtonsPosTween->active; });
    g->frames(2);
    EXPECT_FALSE(s.pauseButton->active);
    tapButton(*g, *s.retryButton);
    g->frames(30);
    EXPECT_FALSE(s.gameIsOver);
    ASSERT_TRUE(s.vPiece && s.hPiece);
    EXPECT_TRUE(s.vPiece->visible);
    EXPECT_TRUE(s.hPiece->visible);

    // Game over, then menu: the save is forgotten and only new game remains.
    s.gameOver();
    g->until([&] { return !s.gameOverButtonsPosTween->active; });
    g->frames(2);
    tapButton(*g, *s.menuButtonGameOver);
    settle(*g);
    EXPECT_FALSE(s.titleResumeGameButton->visible);
    EXPECT_TRUE(stored()["pieces"].is_null());
}

} // namespace
