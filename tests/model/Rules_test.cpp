// The rules on their own: the generator, the moves' text, the board's rules, and recorded games
// that must replay to the same score and end state on every platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/model/Bot.hpp"
#include "game/model/Rules.hpp"

namespace {

using nb::model::Game;
using nb::model::Move;
using nb::model::Piece;
using nb::model::Random;
using nb::model::Refusal;
using nb::model::State;

// Three steps from seed 1 check the multiply-and-reduce step itself; then the loop brings the
// count of numbers drawn to 10,000, since three were already taken.
TEST(ModelRandom, IsTheMinimalStandardGenerator) {
    Random r(1);
    EXPECT_EQ(r.next(), 16807u);
    EXPECT_EQ(r.next(), 282475249u);
    EXPECT_EQ(r.next(), 1622650073u);
    for (int i = 3; i < 10000; ++i) r.next();
    // The published check value of this generator: the 10,000th number from seed 1.
    EXPECT_EQ(r.state(), 1043618065u);

    // A seed of 0 or of MODULUS is outside the generator's range and is moved inside it: 0 becomes
    // 1, MODULUS becomes MODULUS - 1. This is why seed 0 is never used as a distinct game below.
    EXPECT_EQ(Random(0).state(), 1u);
    EXPECT_EQ(Random(Random::MODULUS).state(), Random::MODULUS - 1);
    // below(n) must stay in [0, n) however the state runs; 1000 draws with n = 4 check that range.
    Random b(99);
    for (int i = 0; i < 1000; ++i) {
        const int n = b.below(4);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 4);
    }
}

// A move's text is its kind letter followed by single digits. For example, place(true, 0, 2, 3, 1)
// is vertical, column 0, row 2, numbers 3 and 1, giving "v0231".
TEST(ModelMove, TextRoundTripsAndRefusesAnythingElse) {
    for (const Move m : {Move::place(true, 0, 2, 3, 1), Move::place(false, 4, 5, 9, 1), Move::clear(3, 5), Move::flip()})
        EXPECT_EQ(Move::parse(m.text()), m) << m.text();
    EXPECT_EQ(Move::place(true, 0, 2, 3, 1).text(), "v0231");
    EXPECT_EQ(Move::clear(3, 5).text(), "c35");
    // Each bad text breaks one rule: wrong length, a column or row of 6, a number 0, a non-digit,
    // or an unknown kind letter. The last literal decays to const char*, so parse sees only "v0",
    // which is too short.
    for (const char* bad : {"", "F", "ff", "v023", "v02310", "v6231", "v0631", "v0201", "h00a1", "c6", "c06x", "c-1",
                            "x0011", "v0\x00" "11"})
        EXPECT_FALSE(Move::parse(bad)) << bad;
}

// Tallies how often each number occurs, so a dealt set can be compared with the full set whatever
// its order.
std::map<int, int> counts(const std::vector<int>& list) {
    std::map<int, int> out;
    for (int n : list) ++out[n];
    return out;
}

// The pile plus both tray pairs must make the full set of 32 numbers: 1 and 9 twice each, 2 to 8
// four times each (2 + 7 * 4 + 2 = 32).
TEST(ModelGame, NewGameDealsTheTrayFromAShuffledFullPile) {
    const Game g(4242);
    // The tray a game of this seed has always begun with.
    EXPECT_EQ(g.tray(true), (nb::model::Tray{3, 1}));
    EXPECT_EQ(g.tray(false), (nb::model::Tray{3, 5}));
    std::vector<int> all = g.pile();
    for (bool v : {true, false}) all.insert(all.end(), {g.tray(v).first, g.tray(v).second});
    EXPECT_EQ(counts(all), (std::map<int, int>{{1, 2}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 2}}));
    EXPECT_EQ(Game(4242).hash(), g.hash());
    EXPECT_NE(Game(4243).hash(), g.hash());
    // A new game needs five placings before it earns a flip.
    EXPECT_EQ(g.flipCountdown(), 5);
    EXPECT_FALSE(g.hasFlip());
    EXPECT_FALSE(g.over());
}

// Both trays hold 5 and 5, and the pile is all 5s, so any placing of 5, 5 is in the tray and no
// draw brings another number.
State board(std::vector<Piece> pieces) {
    State s;
    s.pieces = std::move(pieces);
    s.vertical = {5, 5};
    s.horizontal = {5, 5};
    s.pile = {5, 5, 5, 5, 5, 5, 5, 5};
    return s;
}

// Every cell but `free` covered by pieces of 5 and 5, horizontal where they fit.
std::vector<Piece> fillExcept(std::vector<std::pair<int, int>> free) {
    // Indexed [row][col]. Cells in `free` are marked used first, so they stay uncovered.
    bool used[6][6] = {};
    for (auto [c, r] : free) used[r][c] = true;
    std::vector<Piece> out;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            if (used[r][c]) continue;
            // Row by row, a cell takes a horizontal piece if its right neighbour is free, else a
            // vertical one if the cell below is free, else it stays uncovered. With free
            // {5,4},{5,5}, (4,4) gets a vertical piece and column 5 rows 4 to 5 stay open.
            if (c + 1 < 6 && !used[r][c + 1]) {
                used[r][c] = used[r][c + 1] = true;
                out.push_back({c, r, false, 5, 5});
            } else if (r + 1 < 6 && !used[r + 1][c]) {
                used[r][c] = used[r + 1][c] = true;
                out.push_back({c, r, true, 5, 5});
            }
        }
    return out;
}

struct ClearCase {
    const char* name;
    std::vector<Piece> pieces;
    int col, row;
    Refusal refusal;
    int points;     // scored by the clear
    int remaining;  // pieces left on the board
};

// Points are the square of the cleared group's size: a pair gives 4, three give 9. A tap names any
// cell of a lit piece; ChainOfThree taps (2,1), the lower cell of the third vertical piece.
const ClearCase CLEAR_CASES[] = {
    {"PairClearsTogether", {{0, 0, true, 3, 7}, {1, 0, true, 4, 8}}, 0, 0, Refusal::None, 4, 0},
    {"ChainOfThree", {{0, 0, true, 3, 7}, {1, 0, true, 4, 8}, {2, 0, true, 5, 9}}, 2, 1, Refusal::None, 9, 0},
    // A lit piece that only touches the group diagonally stays.
    {"DiagonalIsNotJoined",
     {{0, 0, true, 3, 7}, {1, 0, true, 4, 8}, {2, 2, false, 7, 8}, {2, 3, false, 6, 9}},
     0, 1, Refusal::None, 4, 2},
    // Touching the group but lit on one cell only: stays.
    {"HalfLitNeighbourStays", {{0, 0, true, 3, 7}, {1, 0, true, 4, 8}, {2, 0, true, 5, 1}}, 0, 0, Refusal::None, 4, 1},
    {"HalfLitPieceCannotBeTapped", {{0, 0, true, 3, 7}, {1, 0, true, 4, 1}}, 0, 0, Refusal::NotLit, 0, 2},
    {"EmptyCell", {{0, 0, true, 3, 7}, {1, 0, true, 4, 8}}, 3, 3, Refusal::NoPiece, 0, 2},
    {"OffTheBoard", {{0, 0, true, 3, 7}, {1, 0, true, 4, 8}}, 6, 0, Refusal::BadCell, 0, 2},
    // Cells of one piece never light each other.
    {"OwnCellsDoNotCount", {{0, 0, true, 3, 4}}, 0, 0, Refusal::NotLit, 0, 1},
};

class ModelClear : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ModelClear, TakesTheLitGroupForTheSquareOfItsSize) {
    const ClearCase& c = GetParam();
    Game g = Game::fromState(board(c.pieces), 7);
    const uint64_t before = g.hash();
    EXPECT_EQ(g.play(Move::clear(c.col, c.row)), c.refusal);
    EXPECT_EQ(g.score(), c.points);
    EXPECT_EQ(g.state().pieces.size(), static_cast<size_t>(c.remaining));
    // A refused move must leave the game exactly as it was, with the same hash and no recorded
    // move; an accepted clear records one move.
    if (c.refusal != Refusal::None) {
        EXPECT_EQ(g.hash(), before) << "a refused move changed the game";
        EXPECT_TRUE(g.moves().empty());
    } else {
        EXPECT_EQ(g.moves().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelClear, ::testing::ValuesIn(CLEAR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlaceCase {
    const char* name;
    std::vector<Piece> pieces;
    Move move;
    Refusal refusal;
};

const PlaceCase PLACE_CASES[] = {
    {"Fits", {}, Move::place(true, 5, 4, 5, 5), Refusal::None},
    {"OffTheRightEdge", {}, Move::place(false, 5, 0, 5, 5), Refusal::BadCell},
    {"OffTheFoot", {}, Move::place(true, 0, 5, 5, 5), Refusal::BadCell},
    {"OnAPiece", {{2, 2, false, 1, 1}}, Move::place(true, 3, 1, 5, 5), Refusal::CellTaken},
    {"NumbersNotInTheTray", {}, Move::place(true, 0, 0, 5, 6), Refusal::NotInTray},
    {"FlipNotEarned", {}, Move::flip(), Refusal::NoFlip},
};

class ModelPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ModelPlace, RefusesWhatTheBoardDoesNotAllow) {
    const PlaceCase& c = GetParam();
    Game g = Game::fromState(board(c.pieces), 7);
    const uint64_t before = g.hash();
    // The streamed message is evaluated only when the check fails, so the second play runs only
    // then, just to name the refusal that actually came.
    EXPECT_EQ(g.play(c.move), c.refusal) << nb::model::describe(g.play(c.move));
    if (c.refusal != Refusal::None) {
        EXPECT_EQ(g.hash(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelPlace, ::testing::ValuesIn(PLACE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelGame, EndsOnlyWhenNothingLightsAndNothingFits) {
    struct Case {
        std::vector<std::pair<int, int>> free;
        bool over;
    };
    // No free cell, or four isolated corners, leaves no room for any piece, so the game is over.
    // Two free cells in a column, or two in a row, still fit a vertical or a horizontal piece.
    for (const Case& c : {Case{{}, true}, Case{{{0, 0}, {5, 0}, {0, 5}, {5, 5}}, true}, Case{{{5, 4}, {5, 5}}, false},
                          Case{{{4, 5}, {5, 5}}, false}}) {
        State s = board(fillExcept(c.free));
        // A flip in hand does not keep a game alive: once the game is over, hasFlip must read
        // false even though the state set it.
        s.hasFlip = true;
        const Game g = Game::fromState(s, 3);
        EXPECT_EQ(g.over(), c.over) << c.free.size() << " free cells";
        if (g.over()) {
            EXPECT_FALSE(g.hasFlip());
        }
    }
    // The last place filled with numbers that light nothing ends the game, and nothing more plays.
    Game g = Game::fromState(board(fillExcept({{5, 4}, {5, 5}})), 3);
    // After fillExcept({{5,4},{5,5}}), only column 5 rows 4 to 5 is open, so this vertical piece
    // fills the board.
    ASSERT_EQ(g.play(Move::place(true, 5, 4, 5, 5)), Refusal::None);
    EXPECT_TRUE(g.over());
    EXPECT_EQ(g.play(Move::clear(0, 0)), Refusal::GameOver);
    // A lit pair on a full board keeps it going.
    State lit = board(fillExcept({{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    lit.pieces.push_back({0, 0, true, 3, 7});
    lit.pieces.push_back({1, 0, true, 4, 8});
    EXPECT_FALSE(Game::fromState(lit, 3).over());
}

TEST(ModelGame, FiveDropsEarnAFlipThatTurnsEveryPiece) {
    Game g(11);
    // Vertical pieces at these cells share no edge with each other, so five drops bring the
    // countdown from 5 to 0 without a clear.
    const std::pair<int, int> spots[] = {{0, 0}, {2, 0}, {4, 0}, {0, 3}, {2, 3}};
    for (auto [c, r] : spots) {
        EXPECT_FALSE(g.hasFlip());
        const auto t = g.tray(true);
        ASSERT_EQ(g.play(Move::place(true, c, r, t.first, t.second)), Refusal::None);
    }
    EXPECT_EQ(g.flipCountdown(), 0);
    ASSERT_TRUE(g.hasFlip());
    const State before = g.state();
    ASSERT_EQ(g.play(Move::flip()), Refusal::None);
    EXPECT_FALSE(g.hasFlip());
    EXPECT_GE(g.flipCountdown(), 5);
    EXPECT_LE(g.flipCountdown(), 8);
    const State after = g.state();
    ASSERT_EQ(after.pieces.size(), before.pieces.size());
    // A flip swaps the two numbers of every piece in place, keeping the pieces' order.
    for (size_t i = 0; i < after.pieces.size(); ++i) {
        EXPECT_EQ(after.pieces[i].first, before.pieces[i].second);
        EXPECT_EQ(after.pieces[i].second, before.pieces[i].first);
    }
    EXPECT_EQ(g.play(Move::flip()), Refusal::NoFlip);
}

// The vertical tray is empty, so it draws the last 7, and its second number comes from a renewed
// full pile of 32. That leaves 31, hence size + 1 = 32.
TEST(ModelGame, TheDrawPileIsRenewedWhenItRunsDry) {
    State s = board({});
    s.pile = {7};
    s.vertical = {};
    Game g = Game::fromState(s, 5);
    EXPECT_EQ(g.tray(true).first, 7);
    EXPECT_EQ(g.pile().size() + 1, 32u);
}

// ---- Recorded games ----

struct Recorded {
    uint32_t seed = 0;
    int score = 0;
    bool over = false;
    uint64_t hash = 0;
    std::vector<Move> moves;
};

std::string fixturePath() {
    // A non-empty NUMBROOK_SOURCE_DIR at run time overrides the NUMBROOK_SOURCE_DIR macro.
    const char* env = std::getenv("NUMBROOK_SOURCE_DIR");
    return std::string(env && *env ? env : NUMBROOK_SOURCE_DIR) + "/tests/model/recorded-games.txt";
}

// One game a line: seed, score, over (0 or 1), hash in hex, then the moves. '#' starts a comment.
std::vector<Recorded> readFixtures() {
    // A missing file reads as no games; the callers' size checks catch that.
    std::ifstream in(fixturePath());
    std::vector<Recorded> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Recorded r;
        std::string hash, move;
        fields >> r.seed >> r.score >> r.over >> hash;
        // std::stoull throws if the hash field is not hex. The field is read as base 16 to match
        // the zero-padded %016llx written below.
        r.hash = std::stoull(hash, nullptr, 16);
        while (fields >> move) {
            const auto m = Move::parse(move);
            if (!m) ADD_FAILURE() << "bad move " << move << " in the game of seed " << r.seed;
            else r.moves.push_back(*m);
        }
        out.push_back(std::move(r));
    }
    return out;
}

// NUMBROOK_UPDATE_FIXTURES=1 writes the seeded bot's games anew, keeping the soak bot's (from
// their comment line on: tests/game/Soak_test.cpp adds them with NUMBROOK_SOAK_RECORD).
TEST(RecordedGames, ReplayToTheirScoreAndEndState) {
    // The whole file is read before the ofstream truncates it. Once the first line starting "# the
    // soak bot" is seen, keep stays true, so that line and everything after it is written back
    // unchanged.
    if (std::getenv("NUMBROOK_UPDATE_FIXTURES")) {
        std::string soak;
        {
            std::ifstream in(fixturePath());
            std::string line;
            bool keep = false;
            while (std::getline(in, line)) {
                keep = keep || line.rfind("# the soak bot", 0) == 0;
                if (keep) soak += line + "\n";
            }
        }
        std::ofstream out(fixturePath());
        out << "# seed score over hash moves... (the seeded bot's games; tests/model/Rules_test.cpp)\n";
        for (uint32_t seed : {1u, 2u, 42u, 44u, 254u, 4242u, 99991u, 123456789u, 2024121601u, 2147483646u}) {
            Game g(seed);
            // The bot's seed differs from the game's, so the bot's choices are not tied to the
            // deal.
            nb::model::Bot(seed ^ 0x5bd1e995u).play(g);
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(g.hash()));
            out << seed << ' ' << g.score() << ' ' << g.over() << ' ' << hex;
            for (const Move& m : g.moves()) out << ' ' << m.text();
            out << '\n';
        }
        out << soak;
    }
    const auto games = readFixtures();
    // The update writes ten seeded games, so at least five more lines must come from the soak
    // section.
    ASSERT_GE(games.size(), 15u) << fixturePath();
    size_t longest = 0;
    for (const auto& r : games) {
        const auto result = nb::model::replay(r.seed, r.moves);
        EXPECT_TRUE(result.ok) << "seed " << r.seed << ": move " << result.index << " refused: "
                               << nb::model::describe(result.refusal);
        EXPECT_EQ(result.score, r.score) << "seed " << r.seed;
        EXPECT_EQ(result.over, r.over) << "seed " << r.seed;
        EXPECT_EQ(result.hash, r.hash) << "seed " << r.seed;
        longest = std::max(longest, r.moves.size());
    }
    EXPECT_GE(longest, 200u);
}

TEST(RecordedGames, ForgedVariantsAreCaught) {
    const auto games = readFixtures();
    ASSERT_FALSE(games.empty());
    for (const auto& r : games) {
        // Every recorded game must have ended, since the variants below depend on that: a move
        // after the end, and a cut-short game that is not over.
        ASSERT_TRUE(r.over);
        // A move after the end.
        auto longer = r.moves;
        longer.push_back(Move::flip());
        auto result = nb::model::replay(r.seed, longer);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.index, r.moves.size());
        EXPECT_EQ(result.refusal, Refusal::GameOver);

        // The same moves from another seed: a tray piece that was never dealt.
        result = nb::model::replay(r.seed == 1 ? 2 : r.seed - 1, r.moves);
        EXPECT_FALSE(result.ok && result.hash == r.hash) << "seed " << r.seed;

        // Each first placing's numbers changed: not the piece in the tray.
        for (size_t i = 0; i < r.moves.size(); ++i) {
            if (r.moves[i].kind != Move::Kind::Place) continue;
            auto forged = r.moves;
            // This shifts the number cyclically through 1 to 9 (3 becomes 4, 9 becomes 1), so it
            // always differs. The first placing with it must be refused right there, with
            // NotInTray.
            forged[i].first = forged[i].first % 9 + 1;
            result = nb::model::replay(r.seed, forged);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.index, i);
            EXPECT_EQ(result.refusal, Refusal::NotInTray);
            break;
        }
        // A clear moved to a cell of no lit piece, and a game cut short: never the same end.
        for (size_t i = 0; i < r.moves.size(); ++i) {
            if (r.moves[i].kind != Move::Kind::Clear) continue;
            auto forged = r.moves;
            // The clear's copy is inserted just before it, so the same clear is played twice in a
            // row.
            forged.insert(forged.begin() + static_cast<long>(i), forged[i]);
            result = nb::model::replay(r.seed, forged);
            EXPECT_FALSE(result.ok && result.hash == r.hash) << "clear played twice, seed " << r.seed;
            break;
        }
        // Dropping the last move must still replay cleanly but leave the game not over, so that
        // last move is what ended it.
        auto shorter = r.moves;
        shorter.pop_back();
        result = nb::model::replay(r.seed, shorter);
        EXPECT_TRUE(result.ok);
        EXPECT_FALSE(result.over);
    }
}

TEST(RecordedGames, BotGamesReplayToTheSameState) {
    // Forty fresh bot games, seeds 500 to 539, each replayed from its moves alone, must reach the
    // same hash and score.
    for (uint32_t seed = 500; seed < 540; ++seed) {
        Game g(seed);
        nb::model::Bot(seed).play(g);
        const auto result = nb::model::replay(seed, g.moves());
        ASSERT_TRUE(result.ok) << seed;
        EXPECT_EQ(result.hash, g.hash());
        EXPECT_EQ(result.score, g.score());
        EXPECT_TRUE(g.over());
    }
}

} // namespace
