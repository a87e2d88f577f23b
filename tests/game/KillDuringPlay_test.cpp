// A process killed during play, with no pause, focus loss or close before it: once the store has
// written what the game handed over, a restart resumes the board as it was; a kill moments after
// a move, before its save is on the disk, loses no move either (the journal holds it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/tweens/MultiVarTween.hpp"
#include "game/pieces/Piece.hpp"
#include "platform/storage/AtomicFile.hpp"
#include "platform/storage/FileSystem.hpp"
#include "platform/storage/Journal.hpp"
#include "platform/storage/SharedObject.hpp"
#include "platform/storage/StoreWriter.hpp"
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

namespace {

// The first cell where the tray's vertical piece fits, by the rules; false when none does.
bool freeCell(MainScene& s, int& col, int& row) {
    for (row = 0; row < 6; ++row)
        for (col = 0; col < 6; ++col)
            if (s.record->fits(true, col, row)) return true;
    return false;
}

} // namespace

// No save of the game ever reaches the disk (every write fails), so the journal alone holds the
// moves when the kill comes; a line torn by the kill follows them. The restart plays them onto
// the save it finds and resumes the board.
TEST(KillDuringPlayJournalTest, MovesNoSaveReachedComeBackFromTheJournal) {
    testsupport::TempDir dir("numbrook-journal-");
    testsupport::spit(dir.file("Cindergrid%2Fsave.json"), R"({"hasSeenTutorial":true})");
    testsupport::expectKilled(dir.path().string(), [](const std::string& folder) {
        Game g({.dataDir = folder, .startFrames = 0});
        g.frames(3);
        cg::CGR::set_randomSeed(41);
        enterGame(g, true);
        fw::AtomicFile::setHook([](fw::AtomicFile::Step) { return false; });
        drop(g, &MainScene::vPiece, 0, 0);
        drop(g, &MainScene::hPiece, 2, 3);
        drop(g, &MainScene::vPiece, 5, 2);
        g.settle();
        testsupport::spit(folder + "/" + EXPECTED_FILE, boardOf(g));
        if (!fw::StoreWriter::drainJournals()) std::_Exit(4);
        const std::string journal = MainScene::journalPath();
        if (fw::Journal::read(journal).size() != 3) std::_Exit(5);
        // Half a line, as a kill in the middle of a write leaves it.
        const std::string torn = fw::Journal::line("torn").substr(0, 6);
        const fw::FileSystem::File f = fw::FileSystem::openForAppending(journal);
        if (f == fw::FileSystem::NO_FILE || fw::FileSystem::write(f, torn.data(), torn.size()) != 6) std::_Exit(6);
        fw::FileSystem::close(f);
        testsupport::killSelf();
    });

    const std::string expected = testsupport::slurp(dir.file(EXPECTED_FILE));
    ASSERT_NE(expected, "");
    {
        Game g({.dataDir = dir.path().string(), .startFrames = 0});
        g.frames(3);
        enterGame(g, false);
        EXPECT_EQ(boardOf(g), expected);
        ASSERT_TRUE(g.scene().record);
        EXPECT_EQ(g.scene().record->moves().size(), 3u);
        // Another move after the torn line is read back with the rest.
        drop(g, &MainScene::hPiece, 0, 5);
        ASSERT_TRUE(fw::StoreWriter::drain());
        EXPECT_TRUE(fw::Journal::read(MainScene::journalPath()).size() <= 4u);
        g.settle();
    }
    // The save now holds every move: the journal was emptied into it, or holds only what it has.
    Game g({.dataDir = dir.path().string(), .startFrames = 0});
    g.frames(3);
    enterGame(g, false);
    ASSERT_TRUE(g.scene().record);
    EXPECT_EQ(g.scene().record->moves().size(), 4u);
}

// Kills at random moments after a move, the saves working as they do: every move made before
// the kill is there after the restart. NUMBROOK_KILL_AFTER_MOVE_TRIALS and
// NUMBROOK_KILL_AFTER_MOVE_MS (the latest moment) make it a measurement; it prints the count.
TEST(KillDuringPlayJournalTest, AKillMomentsAfterAMoveLosesNone) {
    const char* trialsEnv = std::getenv("NUMBROOK_KILL_AFTER_MOVE_TRIALS");
    const char* msEnv = std::getenv("NUMBROOK_KILL_AFTER_MOVE_MS");
    const int trials = trialsEnv ? std::atoi(trialsEnv) : 1;
    const int latestUs = (msEnv ? std::atoi(msEnv) : 20) * 1000;
    const bool child = testsupport::inKilledChild();
    testsupport::TempDir dir("numbrook-journal-kills-");
    testsupport::spit(dir.file("Cindergrid%2Fsave.json"), R"({"hasSeenTutorial":true})");
    const std::string expectedFile = dir.file(EXPECTED_FILE);
    std::mt19937 rng(2718);
    int lost = 0, counted = 0;
    for (int t = 0; t < trials; ++t) {
        const int delayUs = std::uniform_int_distribution<int>(0, latestUs)(rng);
        testsupport::expectKilled(dir.path().string(), [delayUs](const std::string& folder) {
            Game g({.dataDir = folder, .startFrames = 0});
            g.frames(3);
            MainScene& s = g.scene();
            const bool resume = !cg::Data::read("pieces").is_null();
            cg::CGR::set_randomSeed(7 + delayUs);
            enterGame(g, !resume);
            int col = 0, row = 0;
            if (!s.record || !freeCell(s, col, row)) {
                enterGame(g, true);
                if (!s.record || !freeCell(s, col, row)) std::_Exit(4);
            }
            // Known before the move is made, so that no kill can come between the two.
            testsupport::spit(folder + "/" + EXPECTED_FILE, std::to_string(s.record->moves().size() + 1));
            drop(g, &MainScene::vPiece, col, row);
            if (s.gameIsOver) testsupport::spit(folder + "/" + EXPECTED_FILE, "over");
            std::thread([delayUs] {
                std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                testsupport::killSelf();
            }).detach();
            for (;;) g.frames(1);
        });
        if (child) continue;
        const std::string expected = testsupport::slurp(expectedFile);
        ASSERT_NE(expected, "") << "trial " << t;
        if (expected == "over") continue;
        Game g({.dataDir = dir.path().string(), .startFrames = 0});
        g.frames(3);
        enterGame(g, false);
        const size_t have = g.scene().record ? g.scene().record->moves().size() : 0;
        const size_t want = static_cast<size_t>(std::stoi(expected));
        ++counted;
        if (have < want) lost += static_cast<int>(want - have);
        EXPECT_EQ(have, want) << "trial " << t << ", killed " << delayUs << " us after the move";
    }
    if (!child) std::printf("kills after a move: %d moves lost of %d\n", lost, counted);
}
