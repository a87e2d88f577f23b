// A recorded game as a player (or a forger) may send it: a seed, then moves as text. Whatever the
// bytes, the replay ends: with every move played, or at the first refused one. A replay gives
// the same answer twice, and a game cut at its refused move replays whole to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "game/model/Rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t seed = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    std::vector<nb::model::Move> moves;
    size_t start = 0;
    while (start <= text.size() && moves.size() < 4096) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (const auto m = nb::model::Move::parse(text.substr(start, end - start))) {
            if (nb::model::Move::parse(m->text()) != m) std::abort();
            moves.push_back(*m);
        }
        start = end + 1;
    }
    const auto first = nb::model::replay(seed, moves);
    const auto again = nb::model::replay(seed, moves);
    if (first.ok != again.ok || first.index != again.index || first.hash != again.hash) std::abort();
    if (first.index > moves.size() || first.ok != (first.refusal == nb::model::Refusal::None)) std::abort();
    moves.resize(first.index);
    const auto played = nb::model::replay(seed, moves);
    if (!played.ok || played.hash != first.hash || played.score != first.score) std::abort();
    return 0;
}
