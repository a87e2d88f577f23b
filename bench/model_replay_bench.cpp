// Replaying and checking a recorded game with the rules alone: a new game from its seed, every
// move played and checked, the score and the end state's digest compared with the claim. The
// game is the seeded bot's (game/model/Bot.hpp) from seed 44, cut to its first 200 moves.
// Target: at most 0.5 ms a game on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "game/model/Bot.hpp"
#include "game/model/Rules.hpp"

namespace {

constexpr uint32_t SEED = 44;

std::vector<nb::model::Move> recordedGame(size_t moves) {
    nb::model::Game g(SEED);
    nb::model::Bot(SEED ^ 0x5bd1e995u).play(g, moves);
    return g.moves();
}

void BM_ReplayAndCheck(benchmark::State& state) {
    const auto moves = recordedGame(static_cast<size_t>(state.range(0)));
    const auto claim = nb::model::replay(SEED, moves);
    if (!claim.ok || moves.size() != static_cast<size_t>(state.range(0))) {
        state.SkipWithError("the recorded game is not what it should be");
        return;
    }
    for (auto _ : state) {
        const auto r = nb::model::replay(SEED, moves);
        if (!r.ok || r.score != claim.score || r.hash != claim.hash) {
            state.SkipWithError("the replay disagrees");
            break;
        }
        benchmark::DoNotOptimize(r.hash);
    }
    state.counters["moves"] = static_cast<double>(moves.size());
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["games/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplayAndCheck)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
