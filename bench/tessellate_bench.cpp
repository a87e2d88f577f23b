// Cost of fw::triangulate (fills and strokes into triangles for the SDL renderer) against the
// number of outline points, 100 to 10,000, for three outlines:
// - circle: a regular polygon, two edges crossing any scan line;
// - comb: teeth of different lengths hanging from a bar, a quarter of the points on any scan
//   line (a sweep that cuts the whole outline at every vertex does points squared work here);
// - stroke: a zigzag line 6 px wide widened into quads and bevel joins, each piece overlapping its
//   neighbours, so the crossings grow with the points;
// and the 392-point outline a fuzzer found slow (a circle of radius 4.8 stroked 255 px wide: the
// pieces nearly all cross one another).
//
// Reported per case: time per iteration, per_point (time divided by the outline's points) and
// triangles per point; at the end, for each outline, the per-point CPU time at every size and its
// ratio to the smallest size. A cost of n log n per outline shows as a per-point cost that grows
// with log n (about 2x from 100 to 10,000); n squared would show as 100x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/display/Graphics.hpp"
#include "platform/render/PathTessellator.hpp"

namespace {

constexpr double TWO_PI = 6.283185307179586;

fw::VectorPaths single(const std::vector<fw::PathPoint>& points, fw::FillRule rule) {
    fw::VectorPaths paths;
    paths.points = points;
    paths.contours.push_back({0, points.size()});
    fw::VectorItem item;
    item.rule = rule;
    item.contourBegin = 0;
    item.contourEnd = 1;
    paths.items.push_back(item);
    return paths;
}

fw::VectorPaths circle(int n) {
    std::vector<fw::PathPoint> points;
    for (int i = 0; i < n; ++i) points.push_back({100 * std::cos(TWO_PI * i / n), 100 * std::sin(TWO_PI * i / n)});
    return single(points, fw::FillRule::EVEN_ODD);
}

fw::VectorPaths comb(int n) {
    const int teeth = (n - 2) / 4;
    std::vector<fw::PathPoint> points = {{0, -10}, {4.0 * teeth, -10}};
    for (int i = teeth - 1; i >= 0; --i) {
        double bottom = 10 + (i * 7919L) % teeth;  // every tooth ends at its own height
        points.push_back({4.0 * i + 2, 0});
        points.push_back({4.0 * i + 2, bottom});
        points.push_back({4.0 * i, bottom});
        points.push_back({4.0 * i, 0});
    }
    return single(points, fw::FillRule::EVEN_ODD);
}

fw::VectorPaths stroke(int n) {
    // A segment widens into a quad and a bevel joint: seven points.
    const int segments = n / 7;
    fw::Graphics g;
    g.lineStyle(6, 0, 1, false, fw::LineScaleMode::NORMAL, fw::CapsStyle::NONE, fw::JointStyle::BEVEL);
    g.moveTo(0, 0);
    for (int i = 1; i <= segments; ++i) g.lineTo(2.0 * i, (i % 2) * 10.0 + (i % 7));
    fw::VectorPaths paths;
    fw::buildVectorPaths(g, fw::Matrix(), paths);
    return paths;
}

fw::VectorPaths fuzzOutline() {
    fw::Graphics g;
    g.lineStyle(3.8032407418054723e-231, 2186399246, 5, true, fw::LineScaleMode::NORMAL, fw::CapsStyle::NONE,
                fw::JointStyle::BEVEL, -46);
    g.drawRect(-1.1655535480901403e-88, 72.288283215761453, -1.1655535480901393e-88, -64);
    g.lineStyle(3.6385650990660536e+56, 634050570, 0.00015191735715676789, true, fw::LineScaleMode::NORMAL,
                fw::CapsStyle::ROUND, fw::JointStyle::MITER, -38.835733425888918);
    g.endFill();
    g.drawCircle(-64, 28, 4.7995617685372025);
    fw::VectorPaths paths;
    fw::buildVectorPaths(g, fw::Matrix(), paths, 0.01);
    return paths;
}

void run(benchmark::State& state, const fw::VectorPaths& paths) {
    std::vector<fw::PathPoint> triangles;
    size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (const fw::VectorItem& item : paths.items) {
            triangles.clear();
            fw::triangulate(paths, item, triangles);
            count += triangles.size() / 3;
        }
        benchmark::DoNotOptimize(triangles.data());
    }
    const double points = double(paths.points.size());
    state.counters["points"] = points;
    state.counters["per_point"] =
        benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["tris_per_point"] = double(count) / points;
}

void BM_Circle(benchmark::State& state) { run(state, circle(int(state.range(0)))); }
void BM_Comb(benchmark::State& state) { run(state, comb(int(state.range(0)))); }
void BM_Stroke(benchmark::State& state) { run(state, stroke(int(state.range(0)))); }
void BM_FuzzOutline(benchmark::State& state) { run(state, fuzzOutline()); }

BENCHMARK(BM_Circle)->RangeMultiplier(10)->Range(100, 10000)->Arg(3000)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Comb)->RangeMultiplier(10)->Range(100, 10000)->Arg(3000)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stroke)->RangeMultiplier(10)->Range(100, 10000)->Arg(3000)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuzzOutline)->Unit(benchmark::kMicrosecond);

// After the table: per outline, the per-point CPU time at each size and its ratio to the smallest.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
            auto points = run.counters.find("points");
            if (points == run.counters.end() || points->second.value <= 0) continue;
            const std::string name = run.run_name.function_name;
            _perPoint[name][points->second.value] = run.GetAdjustedCPUTime() / points->second.value;
            _unit = benchmark::GetTimeUnitString(run.time_unit);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, sizes] : _perPoint) {
            const double first = sizes.begin()->second;
            std::printf("%-16s per-point CPU time:", name.c_str());
            for (const auto& [points, cost] : sizes) {
                std::printf("  %.0f: %.3g %s (%.2fx)", points, cost, _unit.c_str(), first > 0 ? cost / first : 0.0);
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, std::map<double, double>> _perPoint;
    std::string _unit;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
