// A process killed in the middle of a save: every restart finds a whole game, the previous save or
// the new one, never a mix of two, and never a best score older than one already on disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "engine/tweens/MultiVarTween.hpp"
#include "game/pieces/Piece.hpp"
#include "platform/storage/StoreFormat.hpp"
#include "support/TempDir.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Game;
using nb::MainScene;

// The pile that goes with save number k: every key of one save can be told from any other's.
std::vector<int> pileFor(int k) { return std::vector<int>(static_cast<size_t>(k % 20 + 1), k % 9 + 1); }

// Saves numbers k, k + 1, ... for ever; tells `ready` once the first save is on disk.
[[noreturn]] void saveForever(MainScene& s, int k, int ready) {
    for (bool first = true;; ++k, first = false) {
        s.score = k;
        s.flipCountdown = k % 50;
        s.numberList = pileFor(k);
        cg::Data::write("normalScore", k);
        s.saveGame();
        if (first) {
            const char byte = 1;
            if (write(ready, &byte, 1) != 1) _exit(2);
        }
    }
}

TEST(KillDuringSaveTest, EveryRestartFindsAWholeGame) {
    const char* env = std::getenv("NUMBROOK_KILL_TRIALS");
    const int trials = env ? std::atoi(env) : 200;
    testsupport::TempDir dir("numbrook-kill-");
    const std::string file = dir.file("Cindergrid%2Fsave.json");
    testsupport::spit(file, R"({"hasSeenTutorial":true})");

    std::mt19937 rng(12345);
    int lastSeen = 0;
    size_t pieces = 0;
    {
        Game g({.dataDir = dir.path().string(), .startFrames = 0});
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
        pieces = 1;
        // The drop was saved in the background: done before the children write the same file.
        ASSERT_TRUE(cg::Data::saveChanged("save"));

        for (int t = 0; t < trials; ++t) {
            int pipeFds[2];
            ASSERT_EQ(pipe(pipeFds), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) saveForever(s, lastSeen + 1, pipeFds[1]);
            // The kill lands at a random moment of the saves that follow the first one.
            char byte = 0;
            ASSERT_EQ(read(pipeFds[0], &byte, 1), 1) << "trial " << t << ": the child never saved";
            close(pipeFds[0]);
            close(pipeFds[1]);
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 6000)(rng)));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);

            const fw::Value saved = fw::StoreFormat::parse(testsupport::slurp(file));
            ASSERT_TRUE(saved.is_object()) << "trial " << t;
            const int k = saved["savedScore"].get<int>();
            ASSERT_GT(k, lastSeen) << "trial " << t << ": an older game came back";
            EXPECT_EQ(saved["normalScore"], k) << "trial " << t;
            EXPECT_EQ(saved["flipCountdown"], k % 50) << "trial " << t;
            EXPECT_EQ(saved["numberList"], fw::Value(pileFor(k))) << "trial " << t;
            ASSERT_TRUE(saved["pieces"].is_array());
            EXPECT_EQ(saved["pieces"].size(), pieces) << "trial " << t;
            EXPECT_TRUE(saved["currentVPiece"].is_object());
            EXPECT_TRUE(saved["currentHPiece"].is_object());
            lastSeen = k;
        }
    }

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
