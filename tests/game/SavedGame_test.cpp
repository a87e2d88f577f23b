// The running game in the store "save": a pause, a close or a focus loss writes it, "resume" after
// a restart continues it exactly, and a damaged or hostile file still starts a sound game.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/Data.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "game/pieces/Chunk.hpp"
#include "game/pieces/Piece.hpp"
#include "game/ui/Button.hpp"
#include "game/model/Bot.hpp"
#include "platform/storage/Journal.hpp"
#include "platform/storage/StoreFormat.hpp"
#include "platform/storage/StoreWriter.hpp"
#include "platform/storage/SharedObject.hpp"
#include "services/gamecenter/GameCenter.hpp"
#include "support/TempDir.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Game;
using gametest::GameOptions;
using nb::MainScene;
using nb::Piece;

struct Snapshot {
    std::vector<std::string> pieces;  // "x,y,v,first,second" of every played piece, sorted
    std::vector<int> pile;
    int vFirst = 0, vSecond = 0, hFirst = 0, hSecond = 0;
    int score = 0;
    bool hasFlip = false;
    int flipCountdown = 0;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(MainScene& s) {
    Snapshot out;
    std::vector<std::shared_ptr<Piece>> pieces;
    s.getClass<Piece>(pieces);
    for (const auto& p : pieces)
        if (p->hasBeenPlayed)
            out.pieces.push_back(std::to_string(p->x) + "," + std::to_string(p->y) + "," +
                                 (p->isVertical ? "v" : "h") + "," + std::to_string(p->firstNumber) +
                                 "," + std::to_string(p->secondNumber));
    std::sort(out.pieces.begin(), out.pieces.end());
    out.pile = s.numberList;
    out.vFirst = s.vPiece->firstNumber;
    out.vSecond = s.vPiece->secondNumber;
    out.hFirst = s.hPiece->firstNumber;
    out.hSecond = s.hPiece->secondNumber;
    out.score = s.score;
    out.hasFlip = s.hasFlip;
    out.flipCountdown = s.flipCountdown;
    return out;
}

// The store as the game would find it on the next start.
fw::Value storedSave(const testsupport::TempDir& dir) {
    return fw::StoreFormat::parse(testsupport::slurp(dir.file(gametest::saveFileName())));
}

void writeStore(const testsupport::TempDir& dir, const std::string& text) {
    testsupport::spit(dir.file(gametest::saveFileName()), text);
}

// A new game on the game view, the camera arrived and the tray in place.
void startNewGame(Game& g) {
    MainScene& s = g.scene();
    s.nullCurrentSave();
    s.reset(true);
    s.moveToGame();
    ASSERT_TRUE(g.until([&] { return !s.cameraTween->active && s.vPiece && !s.vPiece->posTween->active; }));
    g.frames(40);
}

// Drags the tray piece in `slot` (&MainScene::vPiece or &MainScene::hPiece) so that its first
// cell lands on (col, row).
void placeFromTray(Game& g, std::shared_ptr<Piece> MainScene::*slot, int col, int row) {
    MainScene& s = g.scene();
    auto piece = s.*slot;
    const double gx = piece->x + 30, gy = piece->y + 30;
    g.dragAcross(gx, gy, s.gridOriginX + col * s.cellWidth + 30, s.gridOriginY + row * s.cellHeight + 30);
    g.until([&] { return s.*slot != piece; }, 60);
}
void placeVertical(Game& g, int col, int row) { placeFromTray(g, &MainScene::vPiece, col, row); }
void placeHorizontal(Game& g, int col, int row) { placeFromTray(g, &MainScene::hPiece, col, row); }

class SavedGameTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"numbrook-save-"};
    // Games skip the splash; the tutorial counts as seen unless a test says otherwise.
    std::unique_ptr<Game> start(bool seenTutorial = true) {
        if (seenTutorial && !std::filesystem::exists(dir.file(gametest::saveFileName())))
            writeStore(dir, R"({"hasSeenTutorial":true})");
        return std::make_unique<Game>(GameOptions{.dataDir = dir.path().string(), .startFrames = 0});
    }
};

TEST_F(SavedGameTest, PauseQuitRestartResumeContinuesExactly) {
    Snapshot before;
    std::vector<int> nextDraws;
    {
        auto g = start();
        g->frames(3);
        startNewGame(*g);
        placeVertical(*g, 0, 0);
        placeHorizontal(*g, 2, 4);
        placeVertical(*g, 5, 2);
        MainScene& s = g->scene();
        ASSERT_EQ(s.flipCountdown, 2);
        before = snapshot(s);
        ASSERT_EQ(before.pieces.size(), 3u);
        // The tap on the score pauses, swoops to the title and saves.
        g->click(s.pauseButton->x, s.pauseButton->y);
        EXPECT_TRUE(s.isPaused);
        EXPECT_TRUE(s.cameraIsAtTitle);
        nextDraws.assign(s.numberList.rbegin(), s.numberList.rbegin() + 4);
        g->close();
    }
    const fw::Value saved = storedSave(dir);
    ASSERT_TRUE(saved["pieces"].is_array());
    EXPECT_EQ(saved["pieces"].size(), 3u);

    auto g = start();
    g->frames(3);
    MainScene& s = g->scene();
    EXPECT_TRUE(s.titleResumeGameButton->visible);
    EXPECT_TRUE(s.titleResumeGameButton->active);
    s.reset(true);
    s.moveToGame();
    g->until([&] { return !s.cameraTween->active; });
    g->frames(40);
    EXPECT_EQ(snapshot(s), before);
    // The next tray pieces come from the saved pile, in the saved order.
    placeVertical(*g, 1, 2);
    EXPECT_EQ(s.vPiece->firstNumber, nextDraws[0]);
    EXPECT_EQ(s.vPiece->secondNumber, nextDraws[1]);
}

// The save keeps the game's seed and its moves as played; the resumed game goes on recording,
// and its record replays to the board on the screen.
TEST_F(SavedGameTest, AResumedGameKeepsItsWholeRecord) {
    uint32_t seed = 0;
    {
        auto g = start();
        g->frames(3);
        startNewGame(*g);
        MainScene& s = g->scene();
        ASSERT_TRUE(s.record);
        seed = s.record->seed();
        const auto v = s.vPiece, h = s.hPiece;
        placeVertical(*g, 0, 0);
        placeHorizontal(*g, 2, 4);
        g->click(s.pauseButton->x, s.pauseButton->y);
        g->close();
        const fw::Value saved = storedSave(dir);
        EXPECT_EQ(saved["seed"], seed);
        const std::string first = "v00" + std::to_string(v->firstNumber) + std::to_string(v->secondNumber);
        const std::string second = "h24" + std::to_string(h->firstNumber) + std::to_string(h->secondNumber);
        EXPECT_EQ(saved["moves"], (fw::Value{first, second}));
    }
    auto g = start();
    g->frames(3);
    MainScene& s = g->scene();
    s.reset(true);
    s.moveToGame();
    g->until([&] { return !s.cameraTween->active; });
    g->frames(40);
    ASSERT_TRUE(s.record);
    EXPECT_EQ(s.record->seed(), seed);
    EXPECT_EQ(s.record->moves().size(), 2u);
    placeVertical(*g, 5, 2);
    ASSERT_TRUE(s.record);
    ASSERT_EQ(s.record->moves().size(), 3u);
    const auto replayed = nb::model::replay(seed, s.record->moves());
    EXPECT_TRUE(replayed.ok);
    EXPECT_EQ(replayed.hash, s.record->hash());
    EXPECT_EQ(s.vPiece->firstNumber, s.record->tray(true).first);
    EXPECT_EQ(s.vPiece->secondNumber, s.record->tray(true).second);
    EXPECT_EQ(s.record->pile(), s.numberList);
}

// A save without a record (kept before records were), or one whose moves do not give its board,
// resumes that board as before; the game then has no record, and its saves say so.
TEST_F(SavedGameTest, ASaveWithoutAWholeRecordResumesWithoutOne) {
    const std::string board = R"({"hasSeenTutorial":true,"pieces":[{"x":81.0,"y":519.0,"vert":true,"first":3,"second":4}],)"
                              R"("numberList":[5,6,7,8,2,3],"savedScore":7,"flipCountdown":4)";
    for (const std::string& record : {std::string(), std::string(R"(,"seed":12,"moves":[])"),
                                      std::string(R"(,"seed":12,"moves":["x"])"), std::string(R"(,"seed":"12","moves":null)")}) {
        writeStore(dir, board + record + "}");
        auto g = start();
        g->frames(3);
        MainScene& s = g->scene();
        s.reset(true);
        s.moveToGame();
        g->until([&] { return !s.cameraTween->active; });
        g->frames(40);
        EXPECT_FALSE(s.record) << record;
        EXPECT_EQ(s.score, 7);
        EXPECT_EQ(s.vPiece->firstNumber, 3) << record;
        placeVertical(*g, 5, 2);
        EXPECT_EQ(s.flipCountdown, 3);
        s.focusLost();
        const fw::Value saved = storedSave(dir);
        EXPECT_TRUE(saved["seed"].is_null());
        EXPECT_TRUE(saved["moves"].is_null());
        EXPECT_EQ(saved["pieces"].size(), 2u);
        g->close();
        std::filesystem::remove(dir.file(gametest::saveFileName()));
    }
}

TEST_F(SavedGameTest, ClosingTheWindowSavesTheRunningGame) {
    {
        auto g = start();
        g->frames(3);
        startNewGame(*g);
        placeVertical(*g, 3, 3);
        g->close();
    }
    const fw::Value saved = storedSave(dir);
    ASSERT_TRUE(saved["pieces"].is_array());
    ASSERT_EQ(saved["pieces"].size(), 1u);
    EXPECT_EQ(saved["flipCountdown"], 4);
    EXPECT_TRUE(saved["currentVPiece"].is_object());
}

TEST_F(SavedGameTest, PendingCombosAreScoredBeforeSaving) {
    auto g = start();
    g->frames(3);
    startNewGame(*g);
    MainScene& s = g->scene();
    s.comboList = {3, 2};
    s.currentCombo = 1;
    s.focusLost();
    EXPECT_EQ(s.score, 9 + 4 + 1);
    EXPECT_TRUE(s.comboList.empty());
    EXPECT_EQ(storedSave(dir)["savedScore"], 14);
}

TEST_F(SavedGameTest, FocusLossAfterGameOverForgetsTheGameWithoutWritingIt) {
    auto g = start();
    g->frames(3);
    startNewGame(*g);
    MainScene& s = g->scene();
    s.gameOver();
    s.focusLost();
    const fw::Value saved = storedSave(dir);
    EXPECT_TRUE(saved["pieces"].is_null());
    EXPECT_TRUE(saved["numberList"].is_null());
    s.moveToTitle(false, true);
    EXPECT_FALSE(s.titleResumeGameButton->visible);
}

// Leaving before any game of this run (the window losing the focus, a hidden or closed page, on
// the title or the first tutorial) keeps the store's game as it was: a saved game keeps its seed
// and moves for the leaderboard, and no save offers "resume" for a game never started.
TEST_F(SavedGameTest, FocusLossBeforeAnyGameLeavesTheSavedGameAlone) {
    struct Case {
        const char* name;
        const char* store;  // nullptr: a first run, no store yet
        bool resumable;
    };
    const Case cases[] = {
        {"a saved game, on the title",
         R"({"hasSeenTutorial":true,"pieces":[{"x":81.0,"y":519.0,"vert":true,"first":3,"second":4}],)"
         R"("numberList":[5,6,7],"savedScore":7,"seed":12,"moves":["v0034"],"daily":"2026-12-16"})",
         true},
        {"no game, on the title", R"({"hasSeenTutorial":true})", false},
        {"a first run, on the tutorial", nullptr, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.file(gametest::saveFileName()));
        if (c.store) writeStore(dir, c.store);
        const fw::Value before = c.store ? storedSave(dir) : fw::Value();
        {
            auto g = std::make_unique<Game>(GameOptions{.dataDir = dir.path().string(), .startFrames = 0});
            g->frames(3);
            g->scene().focusLost();
            g->frames(3);
            g->close();  // the program's end loses the focus once more
        }
        const bool stored = std::filesystem::exists(dir.file(gametest::saveFileName()));
        const fw::Value after = stored ? storedSave(dir) : fw::Value();
        for (const char* key : {"pieces", "numberList", "savedScore", "seed", "moves", "daily"})
            EXPECT_EQ(after.is_object() ? after.value(key, fw::Value()) : fw::Value(),
                      before.is_object() ? before.value(key, fw::Value()) : fw::Value())
                << c.name << ": " << key;

        auto g = start();
        g->frames(3);
        EXPECT_EQ(g->scene().titleResumeGameButton->visible, c.resumable) << c.name;
        g->close();
    }
}

TEST_F(SavedGameTest, ASaveBeforeRestoredPiecesJoinTheSceneKeepsThem) {
    writeStore(dir, R"({"hasSeenTutorial":true,"pieces":[{"x":81.0,"y":519.0,"vert":true,"first":3,"second":4}],)"
                    R"("numberList":[5,6,7],"savedScore":7})");
    auto g = start();
    g->frames(3);
    MainScene& s = g->scene();
    s.reset(true);
    s.focusLost();  // before any update has added the restored piece
    const fw::Value saved = storedSave(dir);
    ASSERT_TRUE(saved["pieces"].is_array());
    EXPECT_EQ(saved["pieces"].size(), 1u);
    EXPECT_EQ(saved["savedScore"], 7);
}

// A focus loss in the tenth of a second a dropped piece slides to its cell: the move was counted,
// so the save has the piece on that cell and the next tray piece still in the pile.
TEST_F(SavedGameTest, ASaveWhileADroppedPieceSlidesKeepsTheMove) {
    Snapshot landed;
    std::string duringSlide;
    {
        auto g = start();
        g->frames(3);
        startNewGame(*g);
        MainScene& s = g->scene();
        const auto piece = s.vPiece;
        g->drag(*piece, g->cellX(3), g->cellY(2));
        ASSERT_TRUE(g->until([&] { return piece->isLanding(); }, 5));
        const double tx = piece->get_slideTargetX(), ty = piece->get_slideTargetY();
        s.focusLost();
        duringSlide = testsupport::slurp(dir.file(gametest::saveFileName()));
        const fw::Value saved = fw::StoreFormat::parse(duringSlide);
        ASSERT_EQ(saved["pieces"].size(), 1u);
        EXPECT_EQ(saved["pieces"][0]["x"], tx);
        EXPECT_EQ(saved["pieces"][0]["y"], ty);
        EXPECT_TRUE(saved["currentVPiece"].is_null());
        EXPECT_EQ(saved["flipCountdown"], 4);

        ASSERT_TRUE(g->until([&] { return s.vPiece != piece; }, 60));
        g->frames(40);
        landed = snapshot(s);
        g->close();
    }
    // Resumed from the store as it was written during the slide: the game the slide ended in.
    writeStore(dir, duringSlide);
    auto g = start();
    g->frames(3);
    MainScene& s = g->scene();
    s.reset(true);
    s.moveToGame();
    g->until([&] { return !s.cameraTween->active; });
    g->frames(40);
    EXPECT_EQ(snapshot(s), landed);
}

TEST_F(SavedGameTest, AMissingTrayPieceIsSavedAsNull) {
    auto g = start();
    g->frames(3);
    MainScene& s = g->scene();
    s.vPiece = nullptr;
    s.hPiece = nullptr;
    s.saveNumberList();
    ASSERT_TRUE(fw::StoreWriter::drain());  // written on the store's thread
    const fw::Value saved = storedSave(dir);
    EXPECT_TRUE(saved["currentVPiece"].is_null());
    EXPECT_TRUE(saved["currentHPiece"].is_null());
}

TEST(DataTest, HandsOutAndStoresCopies) {
    cg::Data::_data = fw::Value::object();
    std::vector<int> pile = {1, 2, 3};
    cg::Data::write("numberList", fw::Value(pile));
    pile.clear();
    fw::Value read = cg::Data::read("numberList");
    read.clear();
    EXPECT_EQ(cg::Data::read("numberList"), fw::Value({1, 2, 3}));
}

// Each hostile file starts a sound game: only valid pieces on free cells, a pile of 1..9, tray
// numbers of 1..9, a palette of 0..8.
struct HostileCase {
    const char* name;
    const char* store;
    size_t pieces;
};

class HostileSaveTest : public SavedGameTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSaveTest, StartsASoundGame) {
    writeStore(dir, GetParam().store);
    auto g = start(false);
    g->frames(3);
    MainScene& s = g->scene();
    s.reset(true);
    s.moveToGame();
    g->frames(90);
    EXPECT_GE(nb::Main::palette, 0);
    EXPECT_LE(nb::Main::palette, 8);
    std::vector<std::shared_ptr<Piece>> pieces;
    s.getClass<Piece>(pieces);
    std::set<std::pair<int, int>> cells;
    size_t played = 0;
    for (const auto& p : pieces) {
        if (p.get() == s.testHPiece.get() || p.get() == s.testVPiece.get()) continue;
        EXPECT_GE(p->firstNumber, 1);
        EXPECT_LE(p->firstNumber, 9);
        EXPECT_GE(p->secondNumber, 1);
        EXPECT_LE(p->secondNumber, 9);
        if (!p->hasBeenPlayed) continue;
        ++played;
        const int col = static_cast<int>((p->x - s.gridOriginX) / s.cellWidth);
        const int row = static_cast<int>((p->y - s.gridOriginY) / s.cellHeight);
        EXPECT_TRUE(cells.insert({col, row}).second);
        EXPECT_TRUE(cells.insert({p->isVertical ? col : col + 1, p->isVertical ? row + 1 : row}).second);
    }
    EXPECT_EQ(played, GetParam().pieces);
    for (int n : s.numberList) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileSaveTest,
    ::testing::Values(
        HostileCase{"WrongTypes", R"({"pieces":"lots","numberList":{"a":1},"palette":"blue","savedScore":"x",)"
                                  R"("currentVPiece":[1,2],"currentHPiece":7,"hasFlip":3,"flipCountdown":"soon"})", 0},
        HostileCase{"HugeNumbers", R"({"pieces":[{"x":1e308,"y":-1e308,"vert":true,"first":3,"second":4}],)"
                                   R"("numberList":[1e300,4],"palette":99999999999,"savedScore":1e300,)"
                                   R"("flipCountdown":-1e300})", 0},
        HostileCase{"OutOfRange", R"({"pieces":[{"x":81,"y":519,"vert":true,"first":0,"second":10}],)"
                                  R"("numberList":[0,10,-3],"palette":-4,"currentVPiece":{"first":12,"second":1}})", 0},
        HostileCase{"OffTheBoardAndOverlapping",
                    R"({"pieces":[{"x":81,"y":519,"vert":true,"first":3,"second":4},)"
                    R"({"x":81,"y":519,"vert":false,"first":5,"second":6},)"
                    R"({"x":1161,"y":519,"vert":false,"first":5,"second":6},)"
                    R"({"x":82,"y":699,"vert":true,"first":5,"second":6},)"
                    R"({"x":261,"y":1599,"vert":true,"first":5,"second":6},)"
                    R"({"x":801,"y":1419,"vert":false,"first":2,"second":8}]})", 2},
        HostileCase{"DeepNesting", R"({"pieces":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})", 0},
        HostileCase{"Truncated", R"({"pieces":[{"x":81,"y":519,"vert":tr)", 0},
        HostileCase{"NotJson", "\x01\x02garbage\xff", 0}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A journal line as the game writes it.
std::string journalLine(uint32_t seed, size_t index, const nb::model::Move& m, const std::string& writer = "0000abcd") {
    return fw::Journal::line(writer + " " + std::to_string(seed) + " " + std::to_string(index) + " " + m.text());
}

} // namespace

// A start plays the journal's moves that the save had not reached onto it, as the rules allow,
// and leaves a save that holds another game, or moves that do not apply, as they are.
TEST_F(SavedGameTest, AStartTakesTheMovesTheSaveHadNotReachedFromTheJournal) {
    using nb::model::Bot;
    using nb::model::Move;
    constexpr uint32_t SEED = 90210;
    nb::model::Game whole(SEED);
    const std::vector<Move> moves = Bot(5).play(whole);
    ASSERT_TRUE(whole.over());
    ASSERT_GT(moves.size(), 12u);
    auto lines = [&](size_t from, size_t to) {
        std::string text;
        for (size_t i = from; i < to; ++i) text += journalLine(SEED, i, moves[i]);
        return text;
    };
    auto savedMoves = [&](size_t n) {
        std::string list;
        for (size_t i = 0; i < n; ++i) list += (i ? ",\"" : "\"") + moves[i].text() + "\"";
        return "\"seed\":" + std::to_string(SEED) + ",\"moves\":[" + list + "]";
    };
    const std::string withoutRecord =
        R"({"hasSeenTutorial":true,"pieces":[{"x":81.0,"y":519.0,"vert":true,"first":3,"second":4}],)"
        R"("numberList":[5,6,7],"savedScore":7})";
    struct Case {
        const char* name;
        std::string save;
        std::string journal;
        long resumed;  // moves of the resumed game; -1: no game to resume
        int best;
    };
    const Case cases[] = {
        {"a new game's first moves", R"({"hasSeenTutorial":true})", lines(0, 5), 5, 0},
        {"past the save's own moves", "{\"hasSeenTutorial\":true," + savedMoves(4) + "}", lines(2, 9), 9, 0},
        {"up to a move that does not apply",
         R"({"hasSeenTutorial":true})", lines(0, 3) + journalLine(SEED, 3, Move::flip()) + lines(4, 8), 3, 0},
        {"up to a torn line", R"({"hasSeenTutorial":true})", lines(0, 6) + lines(6, 7).substr(0, 10), 6, 0},
        // The last line's program wrote the game to resume; another's lines are left out.
        {"one program's lines", R"({"hasSeenTutorial":true})", lines(0, 5) + journalLine(SEED, 0, moves[0], "0000ffff") +
             journalLine(SEED, 1, moves[1], "0000ffff"), 2, 0},
        {"to the game's end", R"({"hasSeenTutorial":true,"normalScore":1})", lines(0, moves.size()), -1,
         std::max(1, whole.score())},
        {"a save of a game without a record stays", withoutRecord, lines(0, 5), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeStore(dir, c.save);
        testsupport::spit(dir.file(gametest::saveFileName()) + ".journal", c.journal);
        auto g = start();
        g->frames(3);
        MainScene& s = g->scene();
        EXPECT_EQ(s.titleHighScore, c.best);
        ASSERT_TRUE(fw::StoreWriter::drain());
        const fw::Value saved = storedSave(dir);
        if (c.resumed < 0) {
            EXPECT_FALSE(s.titleResumeGameButton->visible);
            EXPECT_TRUE(saved["pieces"].is_null());
        } else if (c.resumed == 0) {
            EXPECT_EQ(saved, fw::StoreFormat::parse(c.save));
        } else {
            EXPECT_TRUE(s.titleResumeGameButton->visible);
            s.reset(true);
            ASSERT_TRUE(s.record);
            EXPECT_EQ(s.record->moves().size(), static_cast<size_t>(c.resumed));
            nb::model::Game expected(SEED);
            for (long i = 0; i < c.resumed; ++i) expected.play(moves[static_cast<size_t>(i)]);
            EXPECT_EQ(s.record->state(), expected.state());
            EXPECT_EQ(s.score, expected.score());
        }
        g.reset();
        ASSERT_TRUE(fw::StoreWriter::drain());  // before the next case replaces the files
        std::filesystem::remove(dir.file(gametest::saveFileName()) + ".journal");
    }
}

// A game the journal finishes at start goes to the leaderboard as its end would have sent it:
// to "Points", or to the daily board its save named, where the day's best is kept too.
TEST_F(SavedGameTest, AGameTheJournalFinishesIsSentToTheLeaderboard) {
    using nb::model::Move;
    constexpr uint32_t SEED = 4242;
    nb::model::Game whole(SEED);
    const std::vector<Move> moves = nb::model::Bot(3).play(whole);
    ASSERT_TRUE(whole.over());
    std::string journal, firstFour;
    for (size_t i = 0; i < moves.size(); ++i) journal += journalLine(SEED, i, moves[i]);
    for (size_t i = 0; i < 4; ++i) firstFour += (i ? ",\"" : "\"") + moves[i].text() + "\"";
    const std::string dailySave = R"({"hasSeenTutorial":true,"daily":"2026-12-16","seed":)" + std::to_string(SEED) +
                                  R"(,"moves":[)" + firstFour + "]}";
    struct Case {
        const char* name;
        std::string save;
        const char* board;
        const char* day;
    } const cases[] = {
        {"a game wholly in the journal", R"({"hasSeenTutorial":true})", "points", ""},
        {"a daily game its save held", dailySave, "daily", "2026-12-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cg::GameCenter::reset();
        cg::GameCenter::configure("http://127.0.0.1:1");  // nothing listens: the run stays queued
        writeStore(dir, c.save);
        testsupport::spit(dir.file(gametest::saveFileName()) + ".journal", journal);
        auto g = start();
        g->frames(3);
        const fw::Value runs = fw::SharedObject::getLocal("CindergridLeaderboard")->get_data().value("runs", fw::Value());
        ASSERT_TRUE(runs.is_array());
        ASSERT_EQ(runs.size(), 1u) << runs.dump();
        EXPECT_EQ(runs[0].value("seed", ""), std::to_string(SEED));
        EXPECT_EQ(runs[0].value("board", ""), c.board);
        EXPECT_EQ(runs[0].value("day", ""), c.day);
        EXPECT_EQ(runs[0]["moves"].size(), moves.size());
        const fw::Value best = cg::Data::read("dailyBest");
        if (*c.day) EXPECT_EQ(best, (fw::Value{{"day", c.day}, {"score", whole.score()}}));
        else EXPECT_TRUE(best.is_null());
        cg::GameCenter::reset();
        fw::SharedObject::getLocal("CindergridLeaderboard")->clear();
        g.reset();
        ASSERT_TRUE(fw::StoreWriter::drain());
        std::filesystem::remove(dir.file(gametest::saveFileName()) + ".journal");
    }
}
