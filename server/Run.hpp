#pragma once
// A submitted run as the API carries it, checked for shape only; the rules are the replay's.

#include "Replay.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace numbrook::server {

struct Run {
  uint64_t seed = 0;
  std::vector<Move> moves;
  bool daily = false;
  std::string day;                   // YYYY-MM-DD, daily runs only
  std::optional<int64_t> claimed;    // the score the client saw, checked against the replay
};

struct RunParse {
  std::optional<Run> run;
  std::string error;    // API error code
  std::string message;  // for people
};

// Parses the body of POST /v1/runs; refuses unknown keys, wrong types, more than maxMoves moves.
RunParse parseRun(std::string_view body, size_t maxMoves);

// The run's moves and seed in one fixed text: two submissions of the same game hash alike
// whatever their key order, spacing, board or claimed score.
std::string canonicalRun(uint64_t seed, const std::vector<Move>& moves);
std::string movesJson(const std::vector<Move>& moves);

// Strict decimal u64: digits only, no sign, no leading zero, no overflow.
std::optional<uint64_t> parseSeed(std::string_view text);
// A real calendar day written YYYY-MM-DD.
bool validDay(std::string_view day);

}  // namespace numbrook::server
