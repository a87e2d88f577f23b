#pragma once
// The seam between the server and the game's rules: a run is a seed and the moves as the game
// recorded them, and a replay of it says whether every move was legal and what it scored.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace numbrook::server {

enum class MoveKind : uint8_t { Place, Clear, Flip };
// Which of the tray's two pieces was placed.
enum class Piece : uint8_t { Vertical, Horizontal };

struct Move {
  MoveKind kind = MoveKind::Flip;
  Piece piece = Piece::Vertical;  // Place only
  int col = 0;                    // Place and Clear
  int row = 0;                    // Place and Clear

  bool operator==(const Move&) const = default;
};

struct ReplayResult {
  bool ok = false;
  std::string error;         // why the run is not a game the rules allow, when !ok
  int64_t score = 0;
  std::string endStateHash;  // the model's digest of the final state, kept with the run
};

// Must be safe to call from several threads at once, and depend on nothing but its arguments.
using ReplayFn = std::function<ReplayResult(uint64_t seed, const std::vector<Move>& moves)>;

// The game's own rules, as linked into the server program (GameReplay.cpp).
ReplayFn gameReplay();

}  // namespace numbrook::server
