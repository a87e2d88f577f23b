#pragma once
// A small game with the real one's kinds of move, so that the server's checks are tested on runs
// whose legality and score are known: a 6x6 board; a place fills an empty cell and scores
// 10 + seed % 7, a clear empties a filled one and scores 5, at most 3 flips; the game is over
// after 20 moves.

#include "Replay.hpp"

#include <string>

namespace numbrook::server::test {

inline ReplayResult fakeReplay(uint64_t seed, const std::vector<Move>& moves) {
  ReplayResult r;
  uint64_t filled = 0;
  int flips = 0;
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    const std::string where = "move " + std::to_string(i + 1) + ": ";
    if (i >= 20) {
      r.error = where + "the game is over";
      return r;
    }
    if (m.kind == MoveKind::Flip) {
      if (++flips > 3) {
        r.error = where + "no flips left";
        return r;
      }
      continue;
    }
    if (m.col >= 6 || m.row >= 6) {
      r.error = where + "off the board";
      return r;
    }
    const uint64_t bit = uint64_t(1) << (m.row * 6 + m.col);
    if (m.kind == MoveKind::Place) {
      if (filled & bit) {
        r.error = where + "the cell is taken";
        return r;
      }
      filled |= bit;
      r.score += 10 + int64_t(seed % 7);
    } else {
      if (!(filled & bit)) {
        r.error = where + "nothing to clear";
        return r;
      }
      filled &= ~bit;
      r.score += 5;
    }
  }
  r.ok = true;
  r.endStateHash = std::to_string(filled);
  return r;
}

}  // namespace numbrook::server::test
