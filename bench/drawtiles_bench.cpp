// Cost of drawing tiles through drawTiles as an outside caller does every frame, against a
// hand-written baseline in the same run. The measured frame clears the Graphics, hands it the
// records with drawTiles (which copies them: the caller keeps its array) and renders the batch;
// the baseline turns the same records straight into vertices. Both hand the vertices to
// SDL_RenderGeometry on SDL's software renderer drawing into a 4 x 4 surface: the tiles lie
// outside it, so rasterising costs next to nothing and what is measured is the copy, the decode,
// the level choice and SDL's queueing. The engine's own batches skip the copy (drawTilesSwap);
// bunny_bench measures that path.
//
// Reported per case: time per tile (the per_tile counter, in seconds with an SI prefix: "66n" is 66 ns) and, at the end, the ratio of each
// measured case to its baseline. allocs counts operator-new calls per frame (expected 0).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/Allocations.hpp"
#include "support/PatternAtlas.hpp"
#include "support/RatioReporter.hpp"
#include "support/SoftwareTarget.hpp"
#include "platform/backend/SdlRenderer.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Graphics.hpp"
#include "platform/display/Tilesheet.hpp"

namespace {

constexpr int ENGINE_FLAGS = fw::Tilesheet::TILE_RECT | fw::Tilesheet::TILE_TRANS_2x2 |
                             fw::Tilesheet::TILE_RGB | fw::Tilesheet::TILE_ALPHA;
constexpr int STRIDE = 14;
constexpr int ATLAS = 512;

struct Fixture {
    benchsupport::SoftwareTarget target;
    SDL_Renderer* sdl = target.renderer();
    std::unique_ptr<fw::SdlRenderer> renderer;
    std::shared_ptr<fw::BitmapData> atlas;
    fw::Tilesheet* sheet = nullptr;
    fw::Graphics graphics;
    std::vector<double> records;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    SDL_Texture* texture = nullptr;

    Fixture(int tiles, double scale) {
        renderer = std::make_unique<fw::SdlRenderer>(sdl);
        atlas = std::make_shared<fw::BitmapData>(ATLAS, ATLAS, true, 0);
        uint32_t* texels = atlas->beginWrite();
        for (int ty = 0; ty < ATLAS; ++ty)
            for (int tx = 0; tx < ATLAS; ++tx) texels[ty * ATLAS + tx] = benchsupport::patternTexel(tx, ty);
        sheet = new fw::Tilesheet(atlas);
        records.reserve(size_t(tiles) * STRIDE);
        for (int i = 0; i < tiles; ++i) {
            const double x = 100 + (i % 100) * 10, y = 100 + (i / 100) % 100 * 10;
            const double rx = (i * 37) % (ATLAS - 64), ry = (i * 53) % (ATLAS - 64);
            const double values[STRIDE] = {x, y, rx, ry, 48, 48, scale, 0, 0, scale, 1, 0.5, 0.25, 0.75};
            records.insert(records.end(), values, values + STRIDE);
        }
        sheet->drawTiles(graphics, records, true, ENGINE_FLAGS);
        vertices.resize(size_t(tiles) * 4);
        indices.resize(size_t(tiles) * 6);
        for (int i = 0; i < tiles; ++i) {
            const int b = i * 4;
            int* idx = indices.data() + i * 6;
            idx[0] = b; idx[1] = b + 1; idx[2] = b + 2; idx[3] = b; idx[4] = b + 2; idx[5] = b + 3;
        }
        // The renderer's own texture for the atlas at the level this scale uses, made up front.
        texture = renderer->textures().texture(*atlas, fw::TextureCache::levelForScale(scale));
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    ~Fixture() {
        renderer.reset();
        delete sheet;
    }
};

Uint8 byte(double v) { return Uint8(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0 + 0.5); }

long g_baselineFrames = 0;
long g_measuredFrames = 0;
long g_baselineTiles = 0;
long g_measuredTiles = 0;

// One frame each, kept out of line so that callgrind can count exactly these instructions:
//   valgrind --tool=callgrind --toggle-collect='*baselineFrame*' --toggle-collect='*measuredFrame*'
// and divide by the frame and tile totals this program prints at the end.

// The straightforward loop a programmer would write for exactly this record layout.
__attribute__((noinline)) void baselineFrame(Fixture& f, int tiles) {
    ++g_baselineFrames;
    g_baselineTiles += tiles;
    const double inv = 1.0 / ATLAS;
    const double* p = f.records.data();
    SDL_Vertex* v = f.vertices.data();
    for (int i = 0; i < tiles; ++i, p += STRIDE, v += 4) {
        const double x = p[0], y = p[1], rx = p[2], ry = p[3], rw = p[4], rh = p[5];
        const double a = p[6], b = p[7], c = p[8], d = p[9];
        const SDL_Color col{byte(p[10]), byte(p[11]), byte(p[12]), byte(p[13])};
        const double us[4] = {0, rw, rw, 0}, vs[4] = {0, 0, rh, rh};
        for (int k = 0; k < 4; ++k) {
            v[k].position = SDL_FPoint{float(x + a * us[k] + c * vs[k]), float(y + b * us[k] + d * vs[k])};
            v[k].color = col;
            v[k].tex_coord = SDL_FPoint{float((rx + us[k]) * inv), float((ry + vs[k]) * inv)};
        }
    }
    SDL_RenderGeometry(f.sdl, f.texture, f.vertices.data(), tiles * 4, f.indices.data(), tiles * 6);
    SDL_RenderFlush(f.sdl);
}

// The real path: the records copied into the Graphics by drawTiles, decoded through the tile
// mesh, texture levels chosen, SDL_RenderGeometry.
__attribute__((noinline)) void measuredFrame(Fixture& f, const fw::Matrix& m) {
    ++g_measuredFrames;
    g_measuredTiles += long(f.records.size() / STRIDE);
    f.graphics.clear();
    f.sheet->drawTiles(f.graphics, f.records, true, ENGINE_FLAGS);
    f.renderer->renderTiles(f.graphics, f.graphics.get_tileBatches().front(), m, 1.0);
    SDL_RenderFlush(f.sdl);
}

void baseline(benchmark::State& state, double scale) {
    const int tiles = int(state.range(0));
    Fixture f(tiles, scale);
    long allocations = 0;
    for (auto _ : state) {
        const long before = benchsupport::allocationCount();
        baselineFrame(f, tiles);
        allocations += benchsupport::allocationCount() - before;
    }
    state.counters["per_tile"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
    state.counters["allocs"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

void measured(benchmark::State& state, double scale) {
    const int tiles = int(state.range(0));
    Fixture f(tiles, scale);
    const fw::Matrix identity;
    measuredFrame(f, identity);  // warm-up: buffers reach their size
    long allocations = 0;
    for (auto _ : state) {
        const long before = benchsupport::allocationCount();
        measuredFrame(f, identity);
        allocations += benchsupport::allocationCount() - before;
    }
    state.counters["per_tile"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
    state.counters["allocs"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

// Scale 1 keeps the full-size texture; 0.26 is the game's 1242 -> 320 reduction (second level).
BENCHMARK_CAPTURE(baseline, scale1, 1.0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(measured, scale1, 1.0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(baseline, scale026, 0.26)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(measured, scale026, 0.26)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchsupport::RatioReporter reporter("baseline/", "measured/", benchsupport::RatioReporter::Clock::Wall, 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("frames: baseline %ld (%ld tiles), measured %ld (%ld tiles)\n", g_baselineFrames,
                g_baselineTiles, g_measuredFrames, g_measuredTiles);
    return 0;
}
