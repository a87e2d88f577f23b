// The engine's own CPU cost per sprite per frame in HARDWARE mode: N entities, each with an Image
// from one atlas, all moving every step. One frame is the scene update, the scene render (tile
// queueing into the atlas batch and the flush into the scene sprite) and the SDL renderer turning
// that batch into SDL_RenderGeometry. The baseline, in the same run, is the loop a programmer
// would write by hand: move the same structs, write the same vertex array, one
// SDL_RenderGeometry call.
//
// Rasterisation is excluded, every sprite lying outside what is drawn. The renderer is chosen by
// BUNNY_RENDERER:
//   software (default)  SDL's software renderer drawing into a 4 x 4 surface;
//   opengl              SDL's OpenGL renderer, the game's own, in a real 64 x 64 window (wants a
//                       display: scripts/bench-sfml.sh runs it under Xvfb); fails if SDL cannot
//                       make it. Present and clear run between the frames, untimed.
// Every counted frame ends in SDL_RenderFlush, so SDL's queueing and its running of the queue are
// both inside it; on OpenGL the GL driver's work is inside it too (in time; callgrind figures
// leave it out, see bench/README.md).
//
// Reported per case: time per sprite (per_sprite, seconds with an SI prefix) and heap allocations
// per frame (allocs, expected 0 in the steady state); at the end the ratio of each measured case
// to its baseline. For instruction counts run under callgrind:
//   valgrind --tool=callgrind --toggle-collect='*baselineFrame*'
//     --toggle-collect='*engineFrame*' bunny_bench --benchmark_min_time=1
//     --benchmark_filter='^engine/10000/0$'
// (one case per run, so that warm-up frames weigh little) and divide by the frame and sprite
// totals printed at the end.
//
// Last measured: see bench/README.md. The engine writes each sprite once, as the four vertices
// SDL takes, but its entities, graphics and regions are separate heap objects, so every sprite
// costs cache lines that the baseline's packed structs do not; the gap in time grows with the
// sprite count while the instruction ratio stays flat.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/Allocations.hpp"
#include "support/BunnyWorld.hpp"
#include "support/PatternAtlas.hpp"
#include "support/SoftwareTarget.hpp"
#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Scene.hpp"
#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "engine/graphics/Image.hpp"
#include "platform/backend/SdlRenderer.hpp"
#include "platform/backend/TextureCache.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Graphics.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/geom/Matrix.hpp"

namespace {

using bunny::ATLAS;
using bunny::Look;
using bunny::lookOf;
using bunny::bounce;
using bunny::Start;
using bunny::startOf;
constexpr double BUNNY_W = bunny::BUNNY_W, BUNNY_H = bunny::BUNNY_H;

class Bunny : public cg::Entity {
public:
    Bunny(const Start& s, cg::GraphicPtr g) : cg::Entity(s.x, s.y, std::move(g)), vx(s.vx), vy(s.vy) {}
    void update() override { bounce(x, y, vx, vy); }
    double vx, vy;
};

// BUNNY_RENDERER picks SDL's renderer: "software" (the default) draws into a 4 x 4 surface;
// "opengl" is the game's accelerated renderer in a real 64 x 64 window (wants a display). Either
// way every bunny lies outside the drawn area.
enum class Renderer { SOFTWARE, OPENGL };

Renderer chosenRenderer() {
    const char* name = std::getenv("BUNNY_RENDERER");
    if (name == nullptr || *name == '\0' || std::strcmp(name, "software") == 0) {
        return Renderer::SOFTWARE;
    }
    if (std::strcmp(name, "opengl") == 0) return Renderer::OPENGL;
    std::fprintf(stderr, "bunny_bench: BUNNY_RENDERER must be software or opengl, got \"%s\"\n",
                 name);
    std::exit(2);
}

const Renderer g_renderer = chosenRenderer();

// One window and GL renderer for the whole run: a GL context is slow to make, and a fresh one
// per benchmark run would leave its shader compilation in the warm-up of every run.
struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* sdl = nullptr;

    GlWindow() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail("cannot start SDL video");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        // As the game does: a forced driver turns batching off unless this is set.
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        window = SDL_CreateWindow("bunny_bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  GL_WINDOW, GL_WINDOW, SDL_WINDOW_OPENGL);
        if (window == nullptr) fail("cannot open a window");
        sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (sdl == nullptr) fail("cannot create the opengl renderer");
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(sdl, &info) != 0 || std::strcmp(info.name, "opengl") != 0 ||
            (info.flags & SDL_RENDERER_ACCELERATED) == 0) {
            std::fprintf(stderr, "bunny_bench: SDL made the \"%s\" renderer, not opengl\n",
                         info.name != nullptr ? info.name : "?");
            std::exit(1);
        }
    }
    ~GlWindow() {
        SDL_DestroyRenderer(sdl);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    static constexpr int GL_WINDOW = 64;

    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "bunny_bench: BUNNY_RENDERER=opengl: %s: %s\n", what, SDL_GetError());
        std::exit(1);
    }
};

GlWindow& glWindow() {
    static GlWindow gl;
    return gl;
}

struct Output {
    std::optional<benchsupport::SoftwareTarget> software;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<fw::SdlRenderer> renderer;
    std::shared_ptr<fw::BitmapData> atlas;

    Output() {
        if (g_renderer == Renderer::OPENGL) {
            sdl = glWindow().sdl;
        } else {
            software.emplace();
            sdl = software->renderer();
        }
        renderer = std::make_unique<fw::SdlRenderer>(sdl);
        atlas = std::make_shared<fw::BitmapData>(ATLAS, ATLAS, true, 0);
        uint32_t* texels = atlas->beginWrite();
        for (int y = 0; y < ATLAS; ++y)
            for (int x = 0; x < ATLAS; ++x) texels[y * ATLAS + x] = benchsupport::patternTexel(x, y);
    }
    ~Output() {
        // The atlas first, while the cache is alive to free its textures on the shared renderer.
        atlas.reset();
        renderer.reset();
        software.reset();
    }

    // Between counted frames on GL: present (the driver finishes the frame) and clear, flushed
    // so that neither runs inside the next counted frame. The software surface is never shown.
    void endFrame() {
        if (software) return;
        SDL_RenderPresent(sdl);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        SDL_RenderFlush(sdl);
    }
};

struct EngineScene {
    Output out;
    std::shared_ptr<cg::Scene> scene;
    fw::Matrix identity;

    EngineScene(int n, bool varied) {
        cg::CGR::staticInit();
        cg::AtlasData::resetStatics();
        cg::CGR::renderMode = cg::RenderMode::HARDWARE;
        cg::CGR::_bitmap["bunny.png"] = out.atlas;
        scene = std::make_shared<cg::Scene>();
        cg::CGR::camera = scene->camera;
        auto clip = std::make_shared<fw::Rectangle>(0, 0, BUNNY_W, BUNNY_H);
        for (int i = 0; i < n; ++i) {
            auto image = std::make_shared<cg::Image>(
                cg::ImageType("bunny.png"), std::make_shared<fw::Rectangle>(*clip));
            image->smooth = false;
            if (varied) {
                const Look look = lookOf(i);
                image->set_color(int32_t(look.color));
                image->set_scale(look.scale);
            }
            scene->add(std::make_shared<Bunny>(startOf(i), image));
        }
        scene->updateLists();
    }
    ~EngineScene() {
        scene.reset();
        cg::AtlasData::resetStatics();
        cg::CGR::_bitmap.clear();
    }
};

struct HandScene {
    Output out;
    std::vector<Start> bunnies;
    // Per bunny in the varied case (empty otherwise): vertex colour and size.
    std::vector<SDL_Color> colors;
    std::vector<float> widths, heights;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    SDL_Texture* texture = nullptr;

    HandScene(int n, bool varied) : vertices(size_t(n) * 4), indices(size_t(n) * 6) {
        for (int i = 0; i < n; ++i) bunnies.push_back(startOf(i));
        if (varied) {
            for (int i = 0; i < n; ++i) {
                const Look look = lookOf(i);
                colors.push_back(SDL_Color{Uint8(look.color >> 16), Uint8(look.color >> 8), Uint8(look.color), 255});
                widths.push_back(float(BUNNY_W * look.scale));
                heights.push_back(float(BUNNY_H * look.scale));
            }
        }
        for (int i = 0; i < n; ++i) {
            const int b = i * 4;
            int* idx = indices.data() + i * 6;
            idx[0] = b; idx[1] = b + 1; idx[2] = b + 2; idx[3] = b; idx[4] = b + 2; idx[5] = b + 3;
        }
        texture = out.renderer->textures().texture(*out.atlas, 0);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    }
};

long g_baselineFrames = 0, g_baselineSprites = 0, g_engineFrames = 0, g_engineSprites = 0;

void handFrame(HandScene& h) {
    const float inv = 1.0f / ATLAS;
    SDL_Vertex* v = h.vertices.data();
    const float u1 = float(BUNNY_W) * inv, v1 = float(BUNNY_H) * inv;
    if (h.colors.empty()) {
        const SDL_Color white{255, 255, 255, 255};
        const float w = float(BUNNY_W), hh = float(BUNNY_H);
        for (Start& b : h.bunnies) {
            bounce(b.x, b.y, b.vx, b.vy);
            const float x = float(b.x), y = float(b.y);
            v[0] = {{x, y}, white, {0, 0}};
            v[1] = {{x + w, y}, white, {u1, 0}};
            v[2] = {{x + w, y + hh}, white, {u1, v1}};
            v[3] = {{x, y + hh}, white, {0, v1}};
            v += 4;
        }
    } else {
        // Varied: each bunny's own colour and size.
        for (size_t i = 0; i < h.bunnies.size(); ++i) {
            Start& b = h.bunnies[i];
            bounce(b.x, b.y, b.vx, b.vy);
            const float x = float(b.x), y = float(b.y), w = h.widths[i], hh = h.heights[i];
            const SDL_Color c = h.colors[i];
            v[0] = {{x, y}, c, {0, 0}};
            v[1] = {{x + w, y}, c, {u1, 0}};
            v[2] = {{x + w, y + hh}, c, {u1, v1}};
            v[3] = {{x, y + hh}, c, {0, v1}};
            v += 4;
        }
    }
    const int n = int(h.bunnies.size());
    SDL_RenderGeometry(h.out.sdl, h.texture, h.vertices.data(), n * 4, h.indices.data(), n * 6);
    SDL_RenderFlush(h.out.sdl);
}

void sceneFrame(EngineScene& e) {
    e.scene->update();
    e.scene->render();
    e.out.renderer->renderGraphics(e.scene->sprite->get_graphics(), e.identity, 1.0);
    SDL_RenderFlush(e.out.sdl);
}

// The frames that callgrind counts (warm-up frames go through the functions above directly).
__attribute__((noinline)) void baselineFrame(HandScene& h) {
    ++g_baselineFrames;
    g_baselineSprites += long(h.bunnies.size());
    handFrame(h);
}

__attribute__((noinline)) void engineFrame(EngineScene& e, long sprites) {
    ++g_engineFrames;
    g_engineSprites += sprites;
    sceneFrame(e);
}

void counters(benchmark::State& state, long allocations) {
    state.counters["per_sprite"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

// Present and clear on GL, untimed, like SFML's clear() and display().
void between(benchmark::State& state, Output& out) {
    if (out.software) return;
    state.PauseTiming();
    out.endFrame();
    state.ResumeTiming();
}

void baseline(benchmark::State& state) {
    HandScene h{int(state.range(0)), state.range(1) != 0};
    for (int i = 0; i < 2; ++i) {  // warm-up: SDL's queue reaches its size
        handFrame(h);
        h.out.endFrame();
    }
    long allocations = 0;
    for (auto _ : state) {
        const long before = benchsupport::allocationCount();
        baselineFrame(h);
        allocations += benchsupport::allocationCount() - before;
        between(state, h.out);
    }
    counters(state, allocations);
}

void engine(benchmark::State& state) {
    const long n = long(state.range(0));
    EngineScene e{int(n), state.range(1) != 0};
    for (int i = 0; i < 2; ++i) {  // warm-up: arrays reach their size
        sceneFrame(e);
        e.out.endFrame();
    }
    long allocations = 0;
    for (auto _ : state) {
        const long before = benchsupport::allocationCount();
        engineFrame(e, n);
        allocations += benchsupport::allocationCount() - before;
        between(state, e.out);
    }
    counters(state, allocations);
}

// Arguments: sprite count, then 0 for identical sprites or 1 for a tint and scale per sprite.
// 500 sprites' objects fit in the second-level cache, so that case's ratio is the engine's own
// work without the cost of reaching memory.
const std::vector<std::vector<int64_t>> CASES = {{500, 10000, 100000}, {0, 1}};
BENCHMARK(baseline)->ArgsProduct(CASES)->Unit(benchmark::kMicrosecond);
BENCHMARK(engine)->ArgsProduct(CASES)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
            const std::string name = run.benchmark_name();
            const Times t{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            const std::string kind = name.substr(0, slash), n = name.substr(slash + 1);
            (kind == "baseline" ? _baseline : _engine)[n] = t;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [n, t] : _engine) {
            auto it = _baseline.find(n);
            if (it == _baseline.end() || it->second.real <= 0 || it->second.cpu <= 0) continue;
            std::printf("ratio engine/baseline %-14s %.2f wall, %.2f cpu (target <= 1.50 at 10000)\n",
                        n.c_str(), t.real / it->second.real, t.cpu / it->second.cpu);
        }
    }

private:
    // Wall and CPU time: on a loaded machine the wall clock also counts time spent waiting.
    struct Times {
        double real, cpu;
    };
    std::map<std::string, Times> _baseline, _engine;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (g_renderer == Renderer::OPENGL) {
        glWindow();  // fail before any benchmark runs
        const char* video = SDL_GetCurrentVideoDriver();
        benchmark::AddCustomContext("renderer", std::string("opengl (64 x 64 window, video ") +
                                                    (video != nullptr ? video : "?") + ")");
    } else {
        benchmark::AddCustomContext("renderer", "software (4 x 4 surface)");
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("frames: baseline %ld (%ld sprites), engine %ld (%ld sprites)\n", g_baselineFrames,
                g_baselineSprites, g_engineFrames, g_engineSprites);
    return 0;
}
