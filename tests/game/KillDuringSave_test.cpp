// A process killed in the middle of a save: every restart finds a whole game, the previous save or
// the new one, never a mix of two, and never a best score older than one already on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "engine/tweens/MultiVarTween.hpp"
#include "game/pieces/Piece.hpp"
#include "platform/storage/StoreFormat.hpp"
#include "support/HostFiles.hpp"
#include "support/TempDir.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Game;
using nb::MainScene;

// The pile that goes with save number k: every key of one save can be told from any other's.
std::vector<int> pileFor(int k) { return std::vector<int>(static_cast<size_t>(k % 20 + 1), k % 9 + 1); }

// Saves numbers k, k + 1, ... for ever; a kill lands delayUs microseconds after the first of
// these saves is on disk, most likely inside another.
[[noreturn]] void saveUntilKilled(MainScene& s, int k, int delayUs) {
    for (bool first = true;; ++k, first = false) {
        s.score = k;
        s.flipCountdown = k % 50;
        s.numberList = pileFor(k);
        cg::Data::write("normalScore", k);
        s.saveGame();
        if (first)
            std::thread([delayUs] {
                std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                testsupport::killSelf();
            }).detach();
    }
}

TEST(KillDuringSaveTest, EveryRestartFindsAWholeGame) {
    // A kill on Windows is a new process that runs this test again up to its trial, where a
    // forked child on Linux goes on with its parent's game: Windows makes fewer.
    const char* env = std::getenv("NUMBROOK_KILL_TRIALS");
    const int trials = env ? std::atoi(env) : testsupport::onWindows() ? 12 : 200;
    const bool child = testsupport::inKilledChild();
    testsupport::TempDir dir("numbrook-kill-");
    const std::string file = dir.file(gametest::saveFileName());

    int lastSeen = 0;
    std::unique_ptr<Game> game;
    if (!child) {
        testsupport::spit(file, R"({"hasSeenTutorial":true})");
        game = std::make_unique<Game>(gametest::GameOptions{.dataDir = dir.path().string(), .startFrames = 0});
        Game& g = *game;
        g.frames(3);
        MainScene& s = g.scene();
        s.reset(true);
        s.moveToGame();
        g.until([&] { return !s.cameraTween->active; });
        g.frames(40);
        // One piece on the board, so every save holds a played piece too.
        auto v = s.vPiece;
        g.dragAcross(v->x + 30, v->y + 30, s.gridOriginX + 30, s.gridOriginY + 30);
        g.frames(20);
        // The drop was saved in the background; this writes it, if still waiting, before any kill.
        ASSERT_TRUE(cg::Data::saveChanged("save"));  // what a new run on Windows resumes first
    }

    std::mt19937 rng(12345);
    for (int t = 0; t < trials; ++t) {
        const int delayUs = std::uniform_int_distribution<int>(0, 6000)(rng);
        testsupport::expectKilled(dir.path().string(), [&](const std::string& folder) {
            if (game) saveUntilKilled(game->scene(), lastSeen + 1, delayUs);
            // A new run resumes the last save, as the game after a restart.
            Game g({.dataDir = folder, .startFrames = 0});
            g.frames(3);
            MainScene& s = g.scene();
            s.reset(true);
            s.moveToGame();
            g.until([&] { return !s.cameraTween->active; });
            g.frames(40);
            saveUntilKilled(s, s.score + 1, delayUs);
        });
        if (child) continue;  // only the parent's folder holds the saves

        const fw::Value saved = fw::StoreFormat::parse(testsupport::slurp(file));
        ASSERT_TRUE(saved.is_object()) << "trial " << t;
        const int k = saved["savedScore"].get<int>();
        ASSERT_GT(k, lastSeen) << "trial " << t << ": an older game came back";
        EXPECT_EQ(saved["normalScore"], k) << "trial " << t;
        EXPECT_EQ(saved["flipCountdown"], k % 50) << "trial " << t;
        EXPECT_EQ(saved["numberList"], fw::Value(pileFor(k))) << "trial " << t;
        ASSERT_TRUE(saved["pieces"].is_array());
        EXPECT_EQ(saved["pieces"].size(), 1u) << "trial " << t;
        EXPECT_TRUE(saved["currentVPiece"].is_object());
        EXPECT_TRUE(saved["currentHPiece"].is_object());
        lastSeen = k;
    }
    if (child) return;
    game.reset();

    // A real restart resumes the last whole save.
    Game g({.dataDir = dir.path().string(), .startFrames = 0});
    g.frames(3);
    MainScene& s = g.scene();
    EXPECT_EQ(s.titleHighScore, lastSeen);
    s.reset(true);
    EXPECT_EQ(s.score, lastSeen);
    EXPECT_EQ(s.numberList, pileFor(lastSeen));
}

} // namespace
