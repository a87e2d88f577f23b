// A seeded bot plays whole games through the pointer on the headless program and checks the
// board after every move. NUMBROOK_SOAK_GAMES sets the number of games (200 by default).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/Image.hpp"
#include "game/model/Rules.hpp"
#include "game/ui/Button.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Cell;
using gametest::Game;

int soakGames() {
    const char* env = std::getenv("NUMBROOK_SOAK_GAMES");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 200;
}

struct Spot {
    bool vertical;
    int col, row;
};

class Bot {
public:
    Bot(Game& game, unsigned seed) : _game(game), _rng(seed) {}

    // Plays until the game ends; returns the number of moves.
    int playOneGame() {
        auto& s = _game.scene();
        _expected = 0;
        int moves = 0;
        while (!s.gameIsOver && moves < 2000) {
            move();
            ++moves;
            rest();
            check();
            if (::testing::Test::HasFatalFailure() || _failures > 0) break;
        }
        EXPECT_TRUE(s.gameIsOver) << "no end after " << moves << " moves";
        _game.settle();
        check();
        // The game's record replays, with the rules alone, to the same end and score.
        EXPECT_TRUE(s.record) << "the game lost its record";
        if (s.record) {
            const auto replayed = nb::model::replay(s.record->seed(), s.record->moves());
            EXPECT_TRUE(replayed.ok) << "move " << replayed.index << ": " << nb::model::describe(replayed.refusal);
            EXPECT_TRUE(replayed.over);
            EXPECT_EQ(replayed.score, s.score);
            writeFixture(*s.record);
        }
        return moves;
    }

    void retry() {
        auto& s = _game.scene();
        _game.step(30);
        const double x = s.retryButton->x, y = s.retryButton->y;
        _game.tap(x, y);
        _game.settle();
        EXPECT_FALSE(s.gameIsOver);
        EXPECT_EQ(s.score, 0);
    }

    int games = 0;
    int clears = 0;

private:
    // NUMBROOK_SOAK_RECORD names a file each finished game is added to, as a line of
    // tests/model/recorded-games.txt.
    static void writeFixture(const nb::model::Game& g) {
        const char* path = std::getenv("NUMBROOK_SOAK_RECORD");
        if (!path || !*path) return;
        std::FILE* f = std::fopen(path, "a");
        if (!f) return;
        std::fprintf(f, "%u %d %d %016llx", g.seed(), g.score(), g.over() ? 1 : 0,
                     static_cast<unsigned long long>(g.hash()));
        for (const auto& m : g.moves()) std::fprintf(f, " %s", m.text().c_str());
        std::fprintf(f, "\n");
        std::fclose(f);
    }

    // Frames until every piece headed for the board has landed and the tray is dealt; clear
    // effects and tray pieces sliding in are left running, as a quick player would.
    void rest() {
        auto& s = _game.scene();
        for (int i = 0; i < 300; ++i) {
            bool moving = false;
            for (const auto& p : _game.pieces())
                if (p->posTween->active && (p->hasBeenPlayed || p->isSelected || p->y < s.gridYMax)) moving = true;
            for (const auto& p : {s.vPiece, s.hPiece})
                if (p && !p->firstChunk && !s.gameIsOver) moving = true;
            if (!moving) return;
            _game.step();
        }
        ADD_FAILURE() << "pieces never came to rest";
    }

    void move() {
        auto& s = _game.scene();
        std::vector<std::shared_ptr<nb::Piece>> matched;
        for (const auto& p : _game.played())
            if (p->pieceMatched) matched.push_back(p);
        const auto spots = freeSpots();
        if (!matched.empty() && (spots.empty() || pick(10) < 6)) {
            const auto& p = matched[pick(static_cast<int>(matched.size()))];
            const size_t before = _game.played().size();
            _game.tap(p->x + p->width / 2.0, p->y + p->height / 2.0);
            const int n = static_cast<int>(before - _game.played().size());
            EXPECT_GE(n, 1);
            _expected += n * n;
            ++clears;
            return;
        }
        if (s.hasFlip && pick(8) == 0) {
            const auto& e = *s.exclamation;
            const int before = s.flipCountdown;
            _game.tap(e.x + e.get_width() / 2.0, e.y + e.get_height() / 2.0);
            EXPECT_FALSE(s.hasFlip);
            EXPECT_GE(s.flipCountdown, 5);
            EXPECT_LE(s.flipCountdown, 8);
            (void)before;
            return;
        }
        if (spots.empty()) {
            // Nothing fits and nothing clears: the game must already be over.
            _game.step();
            EXPECT_TRUE(s.gameIsOver) << "stuck board not ended";
            ++_failures;
            return;
        }
        // Now and then a careless drop somewhere, which may land or come back.
        if (pick(20) == 0) {
            auto& p = pick(2) == 0 ? *s.vPiece : *s.hPiece;
            _game.drag(p, s.gridOriginX - 150 + pick(1300), s.gridOriginY - 150 + pick(1400), 2);
            return;
        }
        const Spot spot = spots[pick(static_cast<int>(spots.size()))];
        auto& p = spot.vertical ? *s.vPiece : *s.hPiece;
        // A piece let go while it still slides into the tray is taken back by that slide.
        for (int i = 0; i < 60 && p.posTween->active; ++i) _game.step();
        // Let go within a third of a cell of the place, so that the snap does the rest.
        _game.drag(p, _game.cellX(spot.col) + pick(120) - 60, _game.cellY(spot.row) + pick(120) - 60, 2);
        if (p.hasBeenPlayed || p.posTween->active) {
            rest();
            EXPECT_TRUE(p.hasBeenPlayed);
            EXPECT_EQ(_game.cellOf(p).col, spot.col);
            EXPECT_EQ(_game.cellOf(p).row, spot.row);
        }
    }

    std::vector<Spot> freeSpots() {
        bool used[6][6] = {};
        for (const auto& p : _game.played()) {
            const Cell c = _game.cellOf(*p);
            const int c2 = p->isVertical ? c.col : c.col + 1;
            const int r2 = p->isVertical ? c.row + 1 : c.row;
            if (c.col < 0 || c.row < 0 || c2 >= 6 || r2 >= 6) continue;  // reported by check()
            used[c.row][c.col] = used[r2][c2] = true;
        }
        std::vector<Spot> out;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                if (used[r][c]) continue;
                if (r + 1 < 6 && !used[r + 1][c]) out.push_back({true, c, r});
                if (c + 1 < 6 && !used[r][c + 1]) out.push_back({false, c, r});
            }
        return out;
    }

    // The board after a move, once everything has come to rest.
    void check() {
        auto& s = _game.scene();
        const int before = ::testing::Test::HasFailure() ? 1 : 0;

        // Score, once the clear effects have ended: every cleared group of n pieces scored n
        // squared, nothing else.
        if (!_game.busy()) {
            EXPECT_EQ(s.score, _expected);
        }

        // Pile and tray hold only 1 to 9, and the pile never more of a number than a fresh one.
        std::map<int, int> counts;
        for (int n : s.numberList) {
            EXPECT_GE(n, 1);
            EXPECT_LE(n, 9);
            ++counts[n];
        }
        for (const auto& [n, k] : counts) EXPECT_LE(k, (n == 1 || n == 9) ? 2 : 4) << "number " << n;
        if (s.numberList.size() == 32) {
            for (int n = 1; n <= 9; ++n) EXPECT_EQ(counts[n], (n == 1 || n == 9) ? 2 : 4);
        }
        if (!s.gameIsOver) {
            for (const auto& p : {s.vPiece, s.hPiece}) {
                ASSERT_TRUE(p);
                for (int n : {p->firstNumber, p->secondNumber, p->firstChunk->value, p->secondChunk->value}) {
                    EXPECT_GE(n, 1);
                    EXPECT_LE(n, 9);
                }
            }
        }

        // Played pieces sit exactly on board cells, and no two share one.
        int owner[6][6] = {};
        int id = 0;
        for (const auto& p : _game.played()) {
            ++id;
            const Cell c = _game.cellOf(*p);
            const int c2 = p->isVertical ? c.col : c.col + 1;
            const int r2 = p->isVertical ? c.row + 1 : c.row;
            EXPECT_TRUE(c.col >= 0 && c.row >= 0 && c2 < 6 && r2 < 6) << "piece off the cells at " << p->x << "," << p->y;
            if (c.col < 0 || c.row < 0 || c2 >= 6 || r2 >= 6) continue;
            EXPECT_EQ(owner[c.row][c.col], 0) << "shared cell " << c.col << "," << c.row;
            EXPECT_EQ(owner[r2][c2], 0) << "shared cell " << c2 << "," << r2;
            owner[c.row][c.col] = owner[r2][c2] = id;
        }
        if (::testing::Test::HasFailure() && !before) ++_failures;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }

    Game& _game;
    std::mt19937 _rng;
    int _expected = 0;
    int _failures = 0;
};

// The games are dealt out over shards that run as separate tests (in parallel under ctest).
constexpr int SHARDS = 16;

class Soak : public ::testing::TestWithParam<int> {};

TEST_P(Soak, BotPlaysWholeGamesThroughThePointer) {
    const int shard = GetParam();
    Game game;
    const int total = soakGames();
    const int games = total / SHARDS + (shard < total % SHARDS ? 1 : 0);
    game.newGame(1000 + shard);
    Bot bot(game, 1000 + shard);
    long moves = 0;
    for (int g = 0; g < games; ++g) {
        cg::CGR::set_randomSeed(1000 + g * SHARDS + shard);
        moves += bot.playOneGame();
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "game " << g << " went wrong";
            break;
        }
        if (g + 1 < games) bot.retry();
    }
    RecordProperty("games", games);
    RecordProperty("moves", static_cast<int>(moves));
    RecordProperty("clears", bot.clears);
    std::printf("soak shard %d: %d games, %ld moves, %d clears\n", shard, games, moves, bot.clears);
}

INSTANTIATE_TEST_SUITE_P(Shards, Soak, ::testing::Range(0, SHARDS));

} // namespace
