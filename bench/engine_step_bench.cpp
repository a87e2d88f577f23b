// The engine's logic step per entity (list updates, entity updates, tween updates) against what a
// programmer would write without an engine: a packed array of plain structs {x, y, dx, active}
// doing the same update, measured in the same run. A third case walks the engine's own entities
// through their virtual update from an array of pointers: the cost of entities being separate
// heap objects, without the scene around them. Prints the ratios of the medians at the end; the
// target is at most 3x the packed array in instructions.
//
// For instruction counts run under callgrind:
//   valgrind --tool=callgrind --toggle-collect='*engineStep*' --toggle-collect='*packedStep*'
//     --toggle-collect='*entityStep*' engine_step_bench --benchmark_repetitions=1
// and divide each function's inclusive count by the step and entity totals printed at the end
// (add --benchmark_filter=/10000/ for one size).
//
// The scene's update walk goes over an array of entity pointers and asks for each entity a few
// places ahead, so the misses of several entities overlap; at 100,000 entities (about 50 MB of
// objects) the step is still bound by memory, which the packed array, at 3 MB, is not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Entity.hpp"
#include "engine/Scene.hpp"
#include "engine/Statics.hpp"

namespace {

// An entity with a trivial update.
class Mover : public cg::Entity {
public:
    void update() override {
        x += dx;
        y += 1;
    }
    double dx = 0.5;
};

// The same state and update as Mover, as a plain struct in one array.
struct Plain {
    double x = 0, y = 0, dx = 0.5;
    bool active = true;
};

struct World {
    std::shared_ptr<cg::Engine> engine;
    std::shared_ptr<cg::Scene> scene;
    std::vector<std::shared_ptr<Mover>> movers;
};

// An engine off the stage (no window needed for update) with one scene of n movers.
World makeWorld(int n) {
    cg::initStatics();
    World w;
    w.engine = std::make_shared<cg::Engine>(1242, 2208);
    w.scene = std::make_shared<cg::Scene>();
    for (int i = 0; i < n; ++i) {
        auto m = std::make_shared<Mover>();
        w.scene->add(m);
        w.movers.push_back(m);
    }
    w.engine->set_scene(w.scene);
    w.engine->update();  // switches and adds the members
    return w;
}

long g_steps[3] = {0, 0, 0}, g_entities[3] = {0, 0, 0};

// One step each, out of line so that callgrind can count exactly these.
__attribute__((noinline)) void engineStep(World& w) {
    ++g_steps[0];
    g_entities[0] += long(w.movers.size());
    w.engine->update();
}

__attribute__((noinline)) void packedStep(std::vector<Plain>& array) {
    ++g_steps[1];
    g_entities[1] += long(array.size());
    for (Plain& p : array) {
        if (!p.active) continue;
        p.x += p.dx;
        p.y += 1;
    }
}

__attribute__((noinline)) void entityStep(const std::vector<cg::Entity*>& array) {
    ++g_steps[2];
    g_entities[2] += long(array.size());
    for (cg::Entity* e : array)
        if (e->active) e->update();
}

void BM_EngineStep(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    World w = makeWorld(n);
    for (auto _ : state) {
        engineStep(w);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    benchmark::DoNotOptimize(w.movers.front()->x);
}

void BM_PackedArray(benchmark::State& state) {
    std::vector<Plain> array(size_t(state.range(0)));
    for (auto _ : state) {
        packedStep(array);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    benchmark::DoNotOptimize(array.front().x);
}

void BM_EntityLoop(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    World w = makeWorld(n);
    std::vector<cg::Entity*> array;
    for (auto& m : w.movers) array.push_back(m.get());
    for (auto _ : state) {
        entityStep(array);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    benchmark::DoNotOptimize(w.movers.front()->x);
}

BENCHMARK(BM_EngineStep)->Arg(1000)->Arg(10000)->Arg(100000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PackedArray)->Arg(1000)->Arg(10000)->Arg(100000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EntityLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median CPU time per run of each benchmark to print the ratios (on a loaded machine
// the wall clock also counts time spent waiting).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name == "median" || run.run_type == Run::RT_Iteration)
                medians[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* n : {"1000", "10000", "100000"}) {
        auto step = reporter.medians.find(std::string("BM_EngineStep/") + n);
        auto packed = reporter.medians.find(std::string("BM_PackedArray/") + n);
        auto entities = reporter.medians.find(std::string("BM_EntityLoop/") + n);
        if (step == reporter.medians.end() || packed == reporter.medians.end()) continue;
        const double count = std::stod(n);
        std::printf("N = %s: engine step %.2f ns/entity, packed array %.2f ns/entity, ratio %.2fx", n,
                    step->second / count, packed->second / count, step->second / packed->second);
        if (entities != reporter.medians.end()) {
            std::printf(" (entity loop %.2f ns/entity, engine / entity loop %.2fx)",
                        entities->second / count, step->second / entities->second);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    std::printf("steps: engine %ld (%ld entities), packed %ld (%ld entities), entity loop %ld (%ld entities)\n",
                g_steps[0], g_entities[0], g_steps[1], g_entities[1], g_steps[2], g_entities[2]);
    return 0;
}
