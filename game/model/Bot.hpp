#pragma once
// A seeded player for the rules alone: it clears a lit piece more often than not, takes a flip
// now and then, and otherwise puts a tray piece on a random free place. Its choices draw from a
// generator of its own, never from the game's. For tests, benchmarks and load: games of any
// length, the same from the same seeds everywhere.
#include <vector>

#include "game/model/Rules.hpp"

namespace nb::model {

class Bot {
public:
    explicit Bot(uint32_t seed) : _random(seed) {}

    // The next move for `game`, which must not be over: a lit piece is cleared when there is
    // one (more often than not), a flip taken now and then, else the place that lights most
    // cells, picked at random among the best, with a careless one in ten.
    Move choose(const Game& game) {
        std::vector<Move> clears, places, best;
        int bestLit = -1;
        for (int row = 0; row < SIZE; ++row)
            for (int col = 0; col < SIZE; ++col) {
                if (game.number(col, row) != 0 && game.pieceLit(col, row)) clears.push_back(Move::clear(col, row));
                for (bool vertical : {true, false}) {
                    if (!game.fits(vertical, col, row)) continue;
                    const Tray& t = game.tray(vertical);
                    const Move m = Move::place(vertical, col, row, t.first, t.second);
                    places.push_back(m);
                    const int lit = litAfter(game, m);
                    if (lit > bestLit) {
                        bestLit = lit;
                        best.clear();
                    }
                    if (lit == bestLit) best.push_back(m);
                }
            }
        if (!clears.empty() && (places.empty() || _random.below(10) < 7)) return pick(clears);
        if (game.hasFlip() && _random.below(8) == 0) return Move::flip();
        if (places.empty()) return Move::flip();
        return _random.below(10) == 0 ? pick(places) : pick(best);
    }

    // Plays `game` to its end or `limit` moves; the moves played.
    std::vector<Move> play(Game& game, size_t limit = 5000) {
        while (!game.over() && game.moves().size() < limit)
            if (game.play(choose(game)) != Refusal::None) break;
        return game.moves();
    }

private:
    static int litAfter(const Game& game, const Move& m) {
        Game next = game;
        if (next.play(m) != Refusal::None) return -1;
        int lit = 0;
        for (int row = 0; row < SIZE; ++row)
            for (int col = 0; col < SIZE; ++col) lit += next.cellLit(col, row);
        return lit;
    }
    const Move& pick(const std::vector<Move>& list) {
        return list[static_cast<size_t>(_random.below(static_cast<int>(list.size())))];
    }

    Random _random;
};

} // namespace nb::model
