// The board on the real program: matching across pieces, the clear cascade, scoring of a group,
// the end of the game and the fit probes, from boards laid out cell by cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/Text.hpp"
#include "game/Main.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Cell;
using gametest::Game;
using gametest::Placed;

struct BoardCase {
    const char* name;
    std::vector<Placed> pieces;
    // Indices into `pieces` that end up clearable.
    std::set<size_t> matched;
    // A tap on this cell, then frames until the clear effects have ended.
    std::optional<Cell> tap;
    // Indices into `pieces` still on the board after the tap.
    std::set<size_t> remaining;
    int score = 0;
};

// Two rows of horizontal pieces: each piece is matched through the piece above or below it, and
// the pieces side by side touch with numbers that differ by 2.
const std::vector<Placed> SQUARE_OF_FOUR = {
    {0, 0, false, 3, 5}, {2, 0, false, 7, 9}, {0, 1, false, 4, 6}, {2, 1, false, 8, 8}};

const BoardCase BOARD_CASES[] = {
    {"CascadeLinksNeighboursThatDoNotMatchEachOther", SQUARE_OF_FOUR, {0, 1, 2, 3}, Cell{0, 0}, {}, 16},
    // The second group touches the first only at the corner of cells (1, 1) and (2, 2).
    {"CornerContactDoesNotLink",
     {{0, 0, false, 3, 5}, {0, 1, false, 4, 6}, {2, 2, false, 1, 2}, {2, 3, false, 2, 3}},
     {0, 1, 2, 3},
     Cell{0, 0},
     {2, 3},
     4},
    {"NineBesideOneDoesNotMatch", {{0, 0, true, 9, 4}, {1, 0, true, 1, 5}}, {}, std::nullopt, {0, 1}, 0},
    {"NineBesideEightMatches", {{0, 0, true, 9, 4}, {1, 0, true, 8, 5}}, {0, 1}, Cell{1, 1}, {}, 4},
    {"NumbersOfOnePieceNeverMatchEachOther", {{0, 0, true, 3, 4}, {1, 0, true, 3, 4}}, {}, std::nullopt, {0, 1}, 0},
    // The middle piece is matched through two neighbours that each match with one cell only.
    {"LonePieceScoresOne",
     {{1, 0, true, 4, 6}, {0, 0, true, 3, 1}, {2, 0, true, 9, 5}},
     {0},
     Cell{1, 1},
     {1, 2},
     1},
    {"UnmatchedPieceIgnoresTaps", {{0, 0, true, 3, 7}, {1, 0, true, 4, 1}}, {}, Cell{0, 0}, {0, 1}, 0},
};

class BoardTest : public ::testing::TestWithParam<BoardCase> {};

TEST_P(BoardTest, MatchesClearsAndScores) {
    const BoardCase& c = GetParam();
    Game game;
    game.newGame(7);
    auto& s = game.scene();

    std::vector<std::shared_ptr<nb::Piece>> placed;
    for (const auto& p : c.pieces) placed.push_back(game.place(p));
    game.step();
    s.updateBoard(false);
    for (size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(placed[i]->pieceMatched, c.matched.count(i) == 1) << "piece " << i;
    ASSERT_FALSE(s.gameIsOver);

    if (c.tap) {
        game.tapCell(c.tap->col, c.tap->row);
        game.settle();
    }
    for (size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(placed[i]->get_scene() != nullptr, c.remaining.count(i) == 1) << "piece " << i;
    EXPECT_EQ(s.score, c.score);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardTest, ::testing::ValuesIn(BOARD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A piece with one matched cell lights only that number; a clearable one lights both and its body.
TEST(BoardTinting, OneMatchedCellLightsOnlyItsNumber) {
    Game game;
    game.newGame(3);
    auto& s = game.scene();
    auto half = game.place({0, 0, true, 3, 7});
    auto partner = game.place({1, 0, true, 4, 1});
    auto whole = game.place({3, 0, true, 2, 6});
    auto wholePartner = game.place({4, 0, true, 3, 5});
    game.step();
    s.updateBoard(false);
    game.step();

    const int number = nb::Main::dark ? nb::Main::bgColor : nb::Main::numberColorShadow;
    EXPECT_FALSE(half->pieceMatched);
    EXPECT_TRUE(half->firstChunk->matched);
    EXPECT_FALSE(half->secondChunk->matched);
    EXPECT_EQ(half->firstChunkValueImg->get_color(), nb::Main::highlightColor);
    EXPECT_EQ(half->secondChunkValueImg->get_color(), number);
    EXPECT_EQ(partner->firstChunkValueImg->get_color(), nb::Main::highlightColor);
    EXPECT_EQ(partner->secondChunkValueImg->get_color(), number);

    ASSERT_TRUE(whole->pieceMatched);
    EXPECT_EQ(whole->firstChunkValueImg->get_color(), nb::Main::bgColor);
    EXPECT_EQ(whole->secondChunkValueImg->get_color(), nb::Main::bgColor);
    EXPECT_EQ(wholePartner->firstChunkValueImg->get_color(), nb::Main::bgColor);
}

struct EndCase {
    const char* name;
    std::vector<Cell> holes;
    // Pieces laid into the holes after the fill (a clearable pair, say).
    std::vector<Placed> extra;
    bool flipAvailable = false;
    bool verticalFits = false;
    bool horizontalFits = false;
    bool over = false;
};

const EndCase END_CASES[] = {
    {"FullBoardEnds", {}, {}, false, false, false, true},
    {"FullBoardEndsEvenWithAFlip", {}, {}, true, false, false, true},
    {"ClearablePairKeepsTheGameGoing",
     {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
     {{0, 0, true, 3, 7}, {1, 0, true, 4, 8}},
     false, false, false, false},
    {"VerticalFitsInTheLastColumn", {{5, 4}, {5, 5}}, {}, false, true, false, false},
    {"HorizontalFitsInTheLastRow", {{4, 5}, {5, 5}}, {}, false, false, true, false},
    // Single free cells at the edges: a probe that ran over the board's edge would find room.
    {"SingleCellsAtTheEdgesFitNothing", {{0, 0}, {5, 0}, {0, 5}, {5, 5}}, {}, false, false, false, true},
};

class EndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndTest, GameEndsOnlyWhenNothingCanBeDone) {
    const EndCase& c = GetParam();
    Game game;
    game.newGame(11);
    auto& s = game.scene();
    game.fillExcept(c.holes);
    for (const auto& p : c.extra) game.place(p);
    game.step();
    ASSERT_FALSE(s.gameIsOver);
    s.hasFlip = c.flipAvailable;

    EXPECT_EQ(s.canPlayVerticalPiece(), c.verticalFits);
    EXPECT_EQ(s.canPlayHorizontalPiece(), c.horizontalFits);
    s.updateBoard(false);
    EXPECT_EQ(s.gameIsOver, c.over);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndTest, ::testing::ValuesIn(END_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A board check while the player holds the only piece that fits over the free place must not end
// the game: the held piece is not in the way of itself.
TEST(BoardProbe, HeldPieceIsNotInTheWay) {
    Game game;
    game.newGame(5);
    auto& s = game.scene();
    game.fillExcept({{5, 2}, {5, 3}});
    ASSERT_TRUE(s.canPlayVerticalPiece());

    auto v = s.vPiece;
    // Numbers that match nothing around the place, so that filling it ends the game.
    v->firstChunk->value = v->secondChunk->value = 1;
    const double gx = v->x + v->width / 2.0, gy = v->y + v->height / 2.0;
    game.down(gx, gy);
    ASSERT_TRUE(v->isSelected);
    game.move(game.cellX(5) + (std::floor(gx) - v->x) + 7, game.cellY(2) + (std::floor(gy) - v->y) + 9);
    ASSERT_TRUE(v->isSelected);

    EXPECT_TRUE(s.canPlayVerticalPiece());
    s.updateBoard(false);
    EXPECT_FALSE(s.gameIsOver);

    // Dropped there, it fills the last place and the game ends.
    game.up(game.cellX(5) + (std::floor(gx) - v->x) + 7, game.cellY(2) + (std::floor(gy) - v->y) + 9);
    game.settle();
    game.step(2);
    EXPECT_EQ(game.cellOf(*v).col, 5);
    EXPECT_TRUE(v->hasBeenPlayed);
    EXPECT_TRUE(s.gameIsOver);
}

} // namespace
