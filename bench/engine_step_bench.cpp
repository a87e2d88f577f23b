// The engine's logic step per entity (list updates, entity updates, tween updates) against a plain
// loop over the same entities held in an array, measured in the same run. Prints the ratio of the
// medians at the end; the target is at most 3x.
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

void BM_EngineStep(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    World w = makeWorld(n);
    for (auto _ : state) {
        w.engine->update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    benchmark::DoNotOptimize(w.movers.front()->x);
}

// The same entities, updated by a direct loop over an array.
void BM_PlainLoop(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    World w = makeWorld(n);
    std::vector<cg::Entity*> array;
    for (auto& m : w.movers) array.push_back(m.get());
    for (auto _ : state) {
        for (cg::Entity* e : array)
            if (e->active) e->update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    benchmark::DoNotOptimize(w.movers.front()->x);
}

BENCHMARK(BM_EngineStep)->Arg(1000)->Arg(10000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainLoop)->Arg(1000)->Arg(10000)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median time per run of each benchmark to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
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
    for (const char* n : {"1000", "10000"}) {
        auto step = reporter.medians.find(std::string("BM_EngineStep/") + n);
        auto plain = reporter.medians.find(std::string("BM_PlainLoop/") + n);
        if (step == reporter.medians.end() || plain == reporter.medians.end()) continue;
        double count = std::stod(n);
        std::printf("N = %s: engine step %.2f ns/entity, plain loop %.2f ns/entity, ratio %.2fx\n", n,
                    step->second / count, plain->second / count, step->second / plain->second);
    }
    benchmark::Shutdown();
    return 0;
}
