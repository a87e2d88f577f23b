#include "Replay.hpp"

#include <cstdio>

#include "game/model/Rules.hpp"

namespace numbrook::server {

namespace model = nb::model;

// A run names the tray slot it placed from, not the numbers: the rules deal them, so a piece
// that was never in the tray cannot be claimed. Only a finished game goes on a board.
ReplayFn gameReplay() {
  return [](uint64_t seed, const std::vector<Move>& moves) {
    ReplayResult r;
    if (seed < 1 || seed >= model::Random::MODULUS) {
      r.error = "the seed is outside the game's range (1 to " +
                std::to_string(model::Random::MODULUS - 1) + ")";
      return r;
    }
    model::Game game(static_cast<uint32_t>(seed));
    for (size_t i = 0; i < moves.size(); ++i) {
      const Move& m = moves[i];
      model::Move played;
      switch (m.kind) {
        case MoveKind::Place: {
          const bool vertical = m.piece == Piece::Vertical;
          const model::Tray& t = game.tray(vertical);
          played = model::Move::place(vertical, m.col, m.row, t.first, t.second);
          break;
        }
        case MoveKind::Clear: played = model::Move::clear(m.col, m.row); break;
        case MoveKind::Flip: played = model::Move::flip(); break;
      }
      if (const auto refusal = game.play(played); refusal != model::Refusal::None) {
        r.error = "move " + std::to_string(i + 1) + ": " + model::describe(refusal);
        return r;
      }
    }
    if (!game.over()) {
      r.error = "the game is not over";
      return r;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(game.hash()));
    r.ok = true;
    r.score = game.score();
    r.endStateHash = hex;
    return r;
  };
}

}  // namespace numbrook::server
