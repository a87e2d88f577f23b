// Playing through the pointer on the real program: grabbing, dropping and snapping, taps and
// buttons, and the rules behind them (the pile, the tray refill, scoring and the best score).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/graphics/Text.hpp"
#include "engine/storage/Data.hpp"
#include "engine/tweens/Ease.hpp"
#include "engine/graphics/Emitter.hpp"
#include "game/effects/ParticleManager.hpp"
#include "game/ui/Button.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Cell;
using gametest::Game;
using gametest::Placed;

// ---- Dropping and snapping ----

struct DropCase {
    const char* name;
    bool vertical;
    // Where the piece is let go, relative to the board's origin.
    double dx, dy;
    bool accepted;
    // The cell it lands on when accepted.
    int col, row;
};

// Cells are 180 wide; the board starts at x 81 and y 519.
const DropCase DROP_CASES[] = {
    {"LessThanHalfACellGoesBack", false, 89, 0, true, 0, 0},
    {"HalfACellGoesOn", false, 90, 0, true, 1, 0},
    {"LeftOfTheOriginMovesToIt", false, -21, 0, true, 0, 0},
    {"HangingOverTheRightEdgeIsPulledIn", false, 894, 0, true, 4, 0},
    {"CentreRightOfTheBoardReturns", false, 919, 0, false, 0, 0},
    {"BelowTheLastRowIsPulledUp", true, 360, 900, true, 2, 4},
    {"HalfACellDownInTheLastRowsStays", true, 360, 720 + 90, true, 2, 4},
    {"OffTheBoardReturns", true, 360, 1100, false, 0, 0},
};

class DropTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropTest, SnapsToTheNearestFreeCellsOrReturns) {
    const DropCase& c = GetParam();
    Game game;
    game.newGame(21);
    auto& s = game.scene();
    ASSERT_EQ(s.gridOriginX, 81);
    ASSERT_EQ(s.gridOriginY, 519);
    ASSERT_EQ(s.cellWidth, 180);
    auto piece = c.vertical ? s.vPiece : s.hPiece;
    const double homeX = piece->x, homeY = piece->y;

    game.drag(*piece, s.gridOriginX + c.dx, s.gridOriginY + c.dy);
    game.settle();
    if (c.accepted) {
        EXPECT_EQ(piece->x, game.cellX(c.col));
        EXPECT_EQ(piece->y, game.cellY(c.row));
        EXPECT_TRUE(piece->hasBeenPlayed);
        EXPECT_EQ(s.flipCountdown, 4);
    } else {
        EXPECT_EQ(piece->x, homeX);
        EXPECT_EQ(piece->y, homeY);
        EXPECT_FALSE(piece->hasBeenPlayed);
        EXPECT_EQ(s.flipCountdown, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Drops, DropTest, ::testing::ValuesIn(DROP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Drop, OntoAnOccupiedCellReturnsHome) {
    Game game;
    game.newGame(22);
    auto& s = game.scene();
    game.placeAll({{2, 2, false, 5, 5}});
    auto v = s.vPiece;
    const double homeX = v->x;
    game.dragToCell(*v, 3, 1);
    game.settle();
    EXPECT_EQ(v->x, homeX);
    EXPECT_FALSE(v->hasBeenPlayed);
    EXPECT_EQ(s.flipCountdown, 5);
}

// A piece sliding onto the board owns its cells before it arrives: a drop there is rejected even
// though nothing touches those cells yet.
TEST(Drop, OntoCellsAnotherPieceIsSlidingIntoReturnsHome) {
    Game game;
    game.newGame(23);
    auto& s = game.scene();
    auto newcomer = std::make_shared<nb::Piece>(game.cellX(3), game.cellY(2), false, 5, 5);
    s.add(newcomer);
    game.step();
    // Slowed down and sent off from far away, so that it is nowhere near its cells yet.
    newcomer->x = game.cellX(0);
    newcomer->y = game.cellY(5);
    newcomer->posTween->tween(static_cast<fw::Reflective*>(newcomer.get()),
                              fw::Value{{"x", game.cellX(3)}, {"y", game.cellY(2)}}, 5, cg::Ease::circOut);

    auto h = s.hPiece;
    const double homeX = h->x;
    game.dragToCell(*h, 4, 2);
    game.settle();
    EXPECT_EQ(h->x, homeX);
    EXPECT_FALSE(h->hasBeenPlayed);
    EXPECT_TRUE(newcomer->hasBeenPlayed);
    EXPECT_EQ(game.cellOf(*newcomer).col, 3);
}

// The grab area of a tray piece: 65 pixels either side, 250 below, nothing above, all strict.
TEST(Grab, AreaBoundsAreStrict) {
    struct Press {
        int x, y;
        bool grabs;
    };
    // The vertical piece's box is 176 x 356, put at (800, 1500), clear of the other piece's area.
    const Press presses[] = {{736, 1600, true},  {735, 1600, false}, {1040, 1600, true}, {1041, 1600, false},
                             {900, 1500, false}, {900, 1501, true},  {900, 2105, true},  {900, 2106, false}};
    Game game;
    game.newGame(24);
    auto& s = game.scene();
    auto v = s.vPiece;
    ASSERT_EQ(v->width, 176);
    ASSERT_EQ(v->height, 356);
    for (const auto& p : presses) {
        game.settle();
        v->x = 800;
        v->y = 1500;
        game.down(p.x, p.y);
        EXPECT_EQ(v->isSelected, p.grabs) << p.x << "," << p.y;
        EXPECT_FALSE(s.hPiece->isSelected);
        game.up(p.x, p.y);
    }
}

// A matched piece clears on the press; a button acts on the release.
TEST(Tap, ClearOnPressButtonsOnRelease) {
    Game game;
    game.newGame(25);
    auto& s = game.scene();
    game.placeAll({{0, 0, true, 3, 7}, {1, 0, true, 4, 8}});
    s.updateBoard(false);
    auto a = game.pieceAt(0, 0);
    ASSERT_TRUE(a && a->pieceMatched);
    game.down(game.cellX(0) + 90, game.cellY(0) + 90);
    EXPECT_EQ(a->get_scene(), nullptr);
    EXPECT_EQ(game.pieceAt(1, 0), nullptr);
    game.up(game.cellX(0) + 90, game.cellY(0) + 90);
    game.settle();
    EXPECT_EQ(s.score, 4);

    const double bx = s.pauseButton->x, by = s.pauseButton->y;
    game.down(bx, by);
    EXPECT_FALSE(s.isPaused);
    game.up(bx, by);
    EXPECT_TRUE(s.isPaused);
}

// ---- The pile and the tray ----

std::map<int, int> countsOf(const std::vector<int>& list) {
    std::map<int, int> counts;
    for (int n : list) ++counts[n];
    return counts;
}

TEST(Pile, FreshPileHasTheFullComposition) {
    Game game;
    game.newGame(26);
    const auto pile = game.scene().makeNumberList();
    const std::map<int, int> full = {{1, 2}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 2}};
    EXPECT_EQ(countsOf(pile), full);
}

// The tray is dealt from the end of the pile: the vertical slot first, each slot's first (top
// or left) number first.
TEST(Pile, DealsFromTheEndVerticalFirst) {
    Game game;
    game.newGame(27);
    auto& s = game.scene();
    s.numberList = {1, 2, 3, 4, 5, 6};
    auto v = s.vPiece, h = s.hPiece;
    v->hasBeenPlayed = h->hasBeenPlayed = true;
    game.step();
    ASSERT_NE(s.vPiece, v);
    ASSERT_NE(s.hPiece, h);
    EXPECT_EQ(s.vPiece->firstNumber, 6);
    EXPECT_EQ(s.vPiece->secondNumber, 5);
    EXPECT_EQ(s.hPiece->firstNumber, 4);
    EXPECT_EQ(s.hPiece->secondNumber, 3);
    EXPECT_EQ(s.numberList, (std::vector<int>{1, 2}));
}

// A pile that runs dry in the middle of a deal is renewed at once: no piece gets a 0.
TEST(Pile, RunningDryMidDealRenewsThePile) {
    Game game;
    game.newGame(28);
    auto& s = game.scene();
    s.numberList = {7};
    s.vPiece->hasBeenPlayed = true;
    game.step();
    EXPECT_EQ(s.vPiece->firstNumber, 7);
    EXPECT_GE(s.vPiece->secondNumber, 1);
    EXPECT_LE(s.vPiece->secondNumber, 9);
    EXPECT_EQ(s.numberList.size(), 31u);
}

// When both tray pieces are played in the same step, the game is only judged once both slots
// are refilled: the new horizontal piece may still fit.
TEST(Tray, BothSlotsRefilledBeforeTheGameIsJudged) {
    struct Case {
        bool roomForHorizontal;
        bool over;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        Game game;
        game.newGame(29);
        auto& s = game.scene();
        std::vector<Cell> holes = {{5, 0}, {5, 1}, {0, 5}, {1, 5}};
        if (c.roomForHorizontal) holes.insert(holes.end(), {{2, 5}, {3, 5}});
        game.fillExcept(holes);
        // Both tray pieces land in one step, with numbers that match nothing.
        auto v = s.vPiece, h = s.hPiece;
        for (auto& p : {v, h}) p->firstChunk->value = p->secondChunk->value = 1;
        v->x = game.cellX(5);
        v->y = game.cellY(0);
        h->x = game.cellX(0);
        h->y = game.cellY(5);
        v->hasBeenPlayed = h->hasBeenPlayed = true;
        v->firstChunk->played = v->secondChunk->played = h->firstChunk->played = h->secondChunk->played = true;
        game.step();
        ASSERT_NE(s.hPiece, h);
        EXPECT_EQ(s.gameIsOver, c.over) << "room for a horizontal piece: " << c.roomForHorizontal;
    }
}

// ---- Scoring ----

TEST(Score, CombosScoreTheSquareAndShowTheText) {
    Game game;
    game.newGame(30);
    auto& s = game.scene();
    s.comboList = {3, 1};
    s.updateScore(true, true);
    EXPECT_EQ(s.score, 9);
    EXPECT_EQ(s.comboText->get_text(), "3 combo\n+9");
    EXPECT_EQ(s.comboText->get_alpha(), 1);
    EXPECT_EQ(s.scoreText->get_alpha(), 0);

    s.comboText->set_text("");
    s.comboText->set_alpha(0);
    s.scoreText->set_alpha(1);
    s.updateScore(false, true);
    EXPECT_EQ(s.score, 10);
    EXPECT_EQ(s.comboText->get_text(), "");
    EXPECT_EQ(s.scoreText->get_alpha(), 1);

    // An empty queue scores nothing.
    s.updateScore(false, true);
    EXPECT_EQ(s.score, 10);
}

struct BestCase {
    const char* name;
    int best;
    int score;
    std::vector<int> queued;
    int current;
    int finalScore;
    bool newBest;
};

const BestCase BEST_CASES[] = {
    {"HigherScoreIsANewBest", 10, 11, {}, 0, 11, true},
    {"EqualScoreIsNoNewBest", 10, 10, {}, 0, 10, false},
    // A game that ends while cleared groups still wait for their effects counts them first.
    {"PendingCombosCountBeforeTheComparison", 10, 4, {2}, 3, 4 + 4 + 9, true},
    {"PendingCombosThatStayBelowTheBest", 20, 4, {2}, 3, 17, false},
};

class BestTest : public ::testing::TestWithParam<BestCase> {};

TEST_P(BestTest, GameOverDecidesTheBestScore) {
    const BestCase& c = GetParam();
    Game game;
    cg::Data::load("save");
    cg::Data::write("normalScore", c.best);
    cg::Data::save("save");
    game.newGame(31);
    auto& s = game.scene();
    ASSERT_EQ(s.previousHighScore, c.best);
    s.score = c.score;
    s.comboList = c.queued;
    s.currentCombo = c.current;
    s.gameOver();
    EXPECT_TRUE(s.gameIsOver);
    EXPECT_EQ(s.score, c.finalScore);
    EXPECT_EQ(s.hasHighScore, c.newBest);
    cg::Data::load("save");
    EXPECT_EQ(cg::Data::readInt("normalScore", 0), c.newBest ? c.finalScore : c.best);

    // Effects that end afterwards add nothing.
    s.updateScore(true, true);
    game.step(60);
    EXPECT_EQ(s.score, c.finalScore);
}

INSTANTIATE_TEST_SUITE_P(Best, BestTest, ::testing::ValuesIn(BEST_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A burst asked of a manager of the other kind emits nothing (and does not fail).
TEST(Particles, BurstOfTheOtherKindDoesNothing) {
    gametest::Game game;
    auto explosion = std::make_shared<nb::ParticleManager>("explosion");
    ASSERT_TRUE(explosion->explosion);
    ASSERT_TRUE(nb::Main::sparkle && nb::Main::sparkle->sparkle);
    explosion->makeSparkles(100, 100, 50, 50, 10);
    EXPECT_EQ(explosion->explosion->particleCount, 0);
    nb::Main::sparkle->explode(100, 100);
    EXPECT_EQ(nb::Main::sparkle->sparkle->particleCount, 0);
    // The right kinds do emit.
    explosion->explode(100, 100);
    EXPECT_EQ(explosion->explosion->particleCount, 20);
    nb::Main::sparkle->makeSparkles(100, 100, 50, 50, 10);
    EXPECT_EQ(nb::Main::sparkle->sparkle->particleCount, 10);
}

} // namespace
