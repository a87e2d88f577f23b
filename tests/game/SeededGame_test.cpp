// A short seeded game played through the pointer from start to a known board and score.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graphics/Text.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Cell;
using gametest::Game;

// The board as text: one line per row, each cell "<number><piece letter>", "." when free.
std::string boardText(Game& game) {
    std::string cells[6][6];
    for (auto& row : cells)
        for (auto& c : row) c = " . ";
    char letter = 'a';
    std::vector<std::shared_ptr<nb::Piece>> list = game.played();
    std::sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        const Cell ca = game.cellOf(*a), cb = game.cellOf(*b);
        return ca.row != cb.row ? ca.row < cb.row : ca.col < cb.col;
    });
    for (const auto& p : list) {
        const Cell c = game.cellOf(*p);
        const Cell s = p->isVertical ? Cell{c.col, c.row + 1} : Cell{c.col + 1, c.row};
        cells[c.row][c.col] = std::to_string(p->firstChunk->value) + letter + " ";
        cells[s.row][s.col] = std::to_string(p->secondChunk->value) + letter + " ";
        ++letter;
    }
    std::string out;
    for (auto& row : cells) {
        for (auto& c : row) out += c;
        out += "\n";
    }
    return out;
}

struct Action {
    char kind;  // 'v' or 'h': drop that tray piece with its first cell on (col, row); 't': tap
    int col, row;
};

TEST(SeededGame, ScriptedDragsAndTapsReachAKnownBoard) {
    Game game;
    game.newGame(4242);
    auto& s = game.scene();
    // Drops as a player makes them (press on the piece, move in steps, release over the cells),
    // then a tap on a piece that lights up together with its neighbour.
    const std::vector<Action> script = {{'v', 0, 0}, {'v', 5, 0}, {'h', 2, 5}, {'h', 3, 0},
                                        {'v', 4, 1}, {'v', 5, 2}, {'t', 5, 0}};
    EXPECT_EQ(s.vPiece->firstNumber * 10 + s.vPiece->secondNumber, 31);
    EXPECT_EQ(s.hPiece->firstNumber * 10 + s.hPiece->secondNumber, 35);
    for (const auto& a : script) {
        if (a.kind == 't') {
            game.tapCell(a.col, a.row);
        } else {
            auto& p = a.kind == 'v' ? *s.vPiece : *s.hPiece;
            game.dragToCell(p, a.col, a.row);
        }
        game.settle();
    }
    // The tapped piece (8 over 3) and its lit neighbour (2 over 6) went as a group of two.
    EXPECT_EQ(boardText(game),
              "3a  .  . 8b 7b  . \n"
              "1a  .  .  .  .  . \n"
              " .  .  .  .  . 7c \n"
              " .  .  .  .  . 7c \n"
              " .  .  .  .  .  . \n"
              " .  . 3d 5d  .  . \n");
    EXPECT_EQ(s.score, 4);
    EXPECT_EQ(s.comboText->get_text(), "2 combo\n+4");
    EXPECT_EQ(s.vPiece->firstNumber * 10 + s.vPiece->secondNumber, 64);
    EXPECT_EQ(s.hPiece->firstNumber * 10 + s.hPiece->secondNumber, 12);
    // Six drops from a countdown of five: a flip is on offer.
    EXPECT_EQ(s.flipCountdown, -1);
    EXPECT_TRUE(s.hasFlip);
    EXPECT_FALSE(s.gameIsOver);
}

} // namespace
