// A process killed during play, with no pause, focus loss or close before it: once the store has
// written what the game handed over, a restart resumes the board as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/tweens/MultiVarTween.hpp"
#include "game/pieces/Piece.hpp"
#include "platform/storage/SharedObject.hpp"
#include "support/HostFiles.hpp"
#include "support/TempDir.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Game;
using gametest::Placed;
using nb::MainScene;
using nb::Piece;

constexpr const char* EXPECTED_FILE = "expected.txt";

// What a resumed game must show: the played pieces (by cell and numbers, sorted), the tray,
// the next draws of the pile, the score and the flip, one line each.
std::string boardOf(Game& g) {
    MainScene& s = g.scene();
    std::vector<std::string> pieces;
    for (const auto& p : g.played()) {
        const gametest::Cell c = g.cellOf(*p);
        pieces.push_back(std::to_string(c.col) + "," + std::to_string(c.row) + (p->isVertical ? "v" : "h") +
                         std::to_string(p->firstNumber) + std::to_string(p->secondNumber));
    }
    std::sort(pieces.begin(), pieces.end());
    std::string text = "pieces";
    for (const auto& p : pieces) text += " " + p;
    text += "\ntray " + std::to_string(s.vPiece->firstNumber) + std::to_string(s.vPiece->secondNumber) + " " +
            std::to_string(s.hPiece->firstNumber) + std::to_string(s.hPiece->secondNumber);
    text += "\npile";
    for (int n : s.numberList) text += " " + std::to_string(n);
    text += "\nscore " + std::to_string(s.score) + "\nflip " + std::to_string(s.hasFlip) + " " +
            std::to_string(s.flipCountdown) + "\n";
    return text;
}

void enterGame(Game& g, bool fresh) {
    MainScene& s = g.scene();
    if (fresh) s.nullCurrentSave();
    s.reset(true);
    s.moveToGame();
    ASSERT_TRUE(g.until([&] { return !s.cameraTween->active && s.vPiece && !s.vPiece->posTween->active; }));
    g.frames(40);
}

void drop(Game& g, std::shared_ptr<Piece> MainScene::*slot, int col, int row) {
    MainScene& s = g.scene();
    const auto piece = s.*slot;
    g.dragAcross(piece->x + 30, piece->y + 30, g.cellX(col) + 30, g.cellY(row) + 30);
    ASSERT_TRUE(g.until([&] { return s.*slot != piece; }, 60));
}

struct PlayCase {
    const char* name;
    void (*moves)(Game&);
};

const PlayCase PLAY_CASES[] = {
    {"ThreeDrops",
     [](Game& g) {
         drop(g, &MainScene::vPiece, 0, 0);
         drop(g, &MainScene::hPiece, 2, 3);
         drop(g, &MainScene::vPiece, 5, 2);
     }},
    // Two lit pieces cleared by a tap: gone, with their points, even before the effect ends.
    {"AClear",
     [](Game& g) {
         g.placeAll({{0, 0, true, 3, 7}, {1, 0, true, 4, 8}, {3, 3, false, 5, 5}});
         g.scene().updateBoard(false);
         g.tap(g.cellX(0) + 90, g.cellY(0) + 90);
         ASSERT_EQ(g.played().size(), 1u);
     }},
    {"AFlip",
     [](Game& g) {
         g.placeAll({{0, 0, true, 3, 7}, {2, 2, false, 1, 6}});
         g.scene().flipCountdown = 0;
         g.step();
         const auto& e = *g.scene().exclamation;
         ASSERT_TRUE(e.get_visible());
         g.tap(e.x + e.get_width() / 2.0, e.y + e.get_height() / 2.0);
         ASSERT_FALSE(g.scene().hasFlip);
     }},
};

class KillDuringPlayTest : public ::testing::TestWithParam<PlayCase> {};

TEST_P(KillDuringPlayTest, ARestartResumesEveryMove) {
    testsupport::TempDir dir("numbrook-play-");
    testsupport::spit(dir.file("Cindergrid%2Fsave.json"), R"({"hasSeenTutorial":true})");
    const auto moves = GetParam().moves;
    testsupport::expectKilled(dir.path().string(), [moves](const std::string& folder) {
        {
            Game g({.dataDir = folder, .startFrames = 0});
            g.frames(3);
            cg::CGR::set_randomSeed(41);
            enterGame(g, true);
            moves(g);
            g.settle();
            testsupport::spit(folder + "/" + EXPECTED_FILE, boardOf(g));
            // Played on for a second, as a player looking at the board would be, and killed once
            // the store holds everything the game handed over (finishWrites waits for the
            // writer): a move the game never handed over is missing after the restart. Polling
            // the file instead would hold it open, which on Windows fails the writer's rename.
            g.frames(60);
            const auto store = fw::SharedObject::getLocal("Cindergrid/save");
            if (store->finishWrites() != fw::SharedObjectFlushStatus::FLUSHED)
                std::_Exit(4);  // not the kill the parent expects
            testsupport::killSelf();
        }
    });

    const std::string expected = testsupport::slurp(dir.file(EXPECTED_FILE));
    ASSERT_NE(expected, "");
    Game g({.dataDir = dir.path().string(), .startFrames = 0});
    g.frames(3);
    enterGame(g, false);
    EXPECT_EQ(boardOf(g), expected);
}

INSTANTIATE_TEST_SUITE_P(Moves, KillDuringPlayTest, ::testing::ValuesIn(PLAY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
