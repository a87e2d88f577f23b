/*
 * Turns the body of a run submission into a Run, checking only its shape, and writes a run's moves
 * back out as one fixed text. parseRun reads the JSON, refuses unknown keys, then uses parseSeed
 * for the seed and validDay for a daily run's day, and reads each move. The first failure is
 * returned at once as an error code and message. movesJson and canonicalRun produce the reverse
 * form, with one key order and no spacing, so equal games give equal strings.
 */
#include "Run.hpp"

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

namespace numbrook::server {

using nlohmann::json;

std::optional<uint64_t> parseSeed(std::string_view text) {
  // Twenty digits is the longest a uint64_t can need (18446744073709551615). A leading zero is
  // refused so each value has one spelling: "0" passes, "007" does not.
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t v = 0;
  // The digit loop above has already refused signs and other characters. from_chars still reports
  // result_out_of_range for a twenty-digit value past the maximum, such as "18446744073709551616".
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

bool validDay(std::string_view day) {
  // The dashes must sit at positions 4 and 7, so "2024-1-05" (nine characters) fails here before
  // any digit is read.
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  int y = 0, m = 0, d = 0;
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (day[i] < '0' || day[i] > '9') return false;
  // Each from_chars call reads only its own slice, and every character in it was checked as a
  // digit above, so the parsed numbers are exact.
  std::from_chars(day.data(), day.data() + 4, y);
  std::from_chars(day.data() + 5, day.data() + 7, m);
  std::from_chars(day.data() + 8, day.data() + 10, d);
  using namespace std::chrono;
  // ok() checks the day against the real calendar, so month 13, day 00 or 2023-02-29 are refused
  // while 2024-02-29 passes.
  return year_month_day{year{y}, month{unsigned(m)}, std::chrono::day{unsigned(d)}}.ok();
}

namespace {

// The returned RunParse leaves run empty; callers test run, not error, to tell success from
// failure.
RunParse fail(std::string code, std::string message) {
  RunParse p;
  p.error = std::move(code);
  p.message = std::move(message);
  return p;
}

// A board coordinate; the rules bound it more tightly, this only keeps the numbers small.
bool coordinate(const json& v, int& out) {
  // A float such as 3.0 counts as a non-integer and is refused, as is a string like "3".
  if (!v.is_number_integer()) return false;
  const int64_t n = v.get<int64_t>();
  if (n < 0 || n > 255) return false;
  out = int(n);
  return true;
}

}  // namespace

RunParse parseRun(std::string_view body, size_t maxMoves) {
  json doc;
  try {
    // Any parse failure, including truncated input or trailing text, is caught below and turned
    // into an error code instead of leaving the function as an exception.
    doc = json::parse(body.begin(), body.end());
  } catch (const json::parse_error& e) {
    // The parser refuses ill-formed UTF-8 in strings as it reads them.
    if (std::string_view(e.what()).find("UTF-8") != std::string_view::npos)
      return fail("bad_utf8", "the body is not valid UTF-8");
    return fail("malformed", "the body is not JSON");
  }
  if (!doc.is_object()) return fail("malformed", "a run is a JSON object");
  // Only the five known top-level keys may appear, so a misspelled field is refused rather than
  // ignored.
  for (auto& [key, _] : doc.items())
    if (key != "seed" && key != "moves" && key != "board" && key != "day" && key != "score")
      return fail("malformed", "unknown field \"" + key + "\"");

  Run run;
  auto seed = doc.find("seed");
  if (seed == doc.end() || !seed->is_string())
    return fail("malformed", "\"seed\" is a decimal number in a string");
  // The seed travels as a string, which carries every 64-bit value exactly. parseSeed decides what
  // counts as a valid seed.
  auto s = parseSeed(seed->get_ref<const std::string&>());
  if (!s) return fail("malformed", "\"seed\" is a decimal number in a string, below 2^64");
  run.seed = *s;

  auto board = doc.find("board");
  if (board == doc.end() || !board->is_string())
    return fail("malformed", "\"board\" is \"points\" or \"daily\"");
  const auto& b = board->get_ref<const std::string&>();
  if (b == "daily") {
    run.daily = true;
    auto day = doc.find("day");
    // A daily run must name a day, and a points run must not. Any other board name is refused.
    if (day == doc.end() || !day->is_string() || !validDay(day->get_ref<const std::string&>()))
      return fail("malformed", "a daily run names its \"day\" as YYYY-MM-DD");
    run.day = day->get<std::string>();
  } else if (b == "points") {
    if (doc.contains("day")) return fail("malformed", "only a daily run has a \"day\"");
  } else {
    return fail("malformed", "\"board\" is \"points\" or \"daily\"");
  }

  // The score is optional. When present, it is kept so the caller can compare it with the replayed
  // score.
  if (auto score = doc.find("score"); score != doc.end()) {
    if (!score->is_number_integer()) return fail("malformed", "\"score\" is an integer");
    run.claimed = score->get<int64_t>();
  }

  auto moves = doc.find("moves");
  if (moves == doc.end() || !moves->is_array()) return fail("malformed", "\"moves\" is an array");
  // The count is checked before reserve, so the reservation never exceeds maxMoves.
  if (moves->size() > maxMoves)
    return fail("too_many_moves", "a run has at most " + std::to_string(maxMoves) + " moves");
  run.moves.reserve(moves->size());
  for (const auto& m : *moves) {
    // Moves are numbered from 1 in messages; the count of accepted moves gives the number of the
    // one being read.
    const std::string where = "move " + std::to_string(run.moves.size() + 1);
    if (!m.is_object()) return fail("malformed", where + " is not an object");
    auto t = m.find("t");
    if (t == m.end() || !t->is_string()) return fail("malformed", where + " has no \"t\"");
    const auto& kind = t->get_ref<const std::string&>();
    Move move;
    // keys counts the fields this kind of move must have, starting with "t". A place move has four
    // (t, piece, col, row), a clear move three (t, col, row) and a flip one. The exact size test
    // further down refuses any extra field.
    size_t keys = 1;
    if (kind == "place") {
      move.kind = MoveKind::Place;
      auto piece = m.find("piece");
      if (piece == m.end() || !piece->is_string())
        return fail("malformed", where + ": \"piece\" is \"v\" or \"h\"");
      const auto& p = piece->get_ref<const std::string&>();
      if (p == "v") move.piece = Piece::Vertical;
      else if (p == "h") move.piece = Piece::Horizontal;
      else return fail("malformed", where + ": \"piece\" is \"v\" or \"h\"");
      keys += 3;
    } else if (kind == "clear") {
      move.kind = MoveKind::Clear;
      keys += 2;
    } else if (kind == "flip") {
      move.kind = MoveKind::Flip;
    } else {
      return fail("malformed", where + ": \"t\" is \"place\", \"clear\" or \"flip\"");
    }
    // Flip moves carry no coordinates. The other two kinds need col and row, each an integer from
    // 0 to 255.
    if (move.kind != MoveKind::Flip) {
      auto col = m.find("col"), row = m.find("row");
      if (col == m.end() || row == m.end() || !coordinate(*col, move.col) ||
          !coordinate(*row, move.row))
        return fail("malformed", where + ": \"col\" and \"row\" are small whole numbers");
    }
    // Because the required fields were all found above, a size other than keys can only mean extra
    // fields.
    if (m.size() != keys) return fail("malformed", where + " has fields it should not");
    run.moves.push_back(move);
  }
  RunParse ok;
  ok.run = std::move(run);
  return ok;
}

// Keys are written in a fixed order with no spaces, in the same form parseRun reads. For example:
// [{"t":"place","piece":"v","col":2,"row":3},{"t":"flip"}].
std::string movesJson(const std::vector<Move>& moves) {
  std::string out = "[";
  for (const Move& m : moves) {
    // out starts as "[", so a size above 1 means a move has already been written and a comma must
    // come first.
    if (out.size() > 1) out += ',';
    switch (m.kind) {
      case MoveKind::Place:
        out += "{\"t\":\"place\",\"piece\":\"";
        out += m.piece == Piece::Vertical ? 'v' : 'h';
        out += "\",\"col\":" + std::to_string(m.col) + ",\"row\":" + std::to_string(m.row) + "}";
        break;
      case MoveKind::Clear:
        out += "{\"t\":\"clear\",\"col\":" + std::to_string(m.col) +
               ",\"row\":" + std::to_string(m.row) + "}";
        break;
      case MoveKind::Flip: out += "{\"t\":\"flip\"}"; break;
    }
  }
  return out + "]";
}

// Seed 7 with no moves gives {"seed":"7","moves":[]}. Since parseSeed allows no leading zeros,
// each seed has one spelling here too.
std::string canonicalRun(uint64_t seed, const std::vector<Move>& moves) {
  return "{\"seed\":\"" + std::to_string(seed) + "\",\"moves\":" + movesJson(moves) + "}";
}

}  // namespace numbrook::server
