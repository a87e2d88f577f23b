// One frame of the running game: the engine's update and render (tile queueing) through the
// framework's frame, plus the hand-over of the stage to SDL_RenderGeometry on SDL's software
// renderer drawing into a 4 x 4 surface, so that rasterising costs next to nothing.
//
// Cases:
//   BM_EmptyGame  - a game just begun: empty board, the tray resting.
//   BM_IdleBoard  - a board full but for one place, of pieces that match nothing, at rest.
//   BM_BusyFrame  - a full board, ten clear effects playing, their sparkles and the shine.
//   BM_MoveFrame  - the board at rest, with a move to save in every frame: the running game is
//                   turned into text and handed to the store's writer thread (saveGameSoon).
//   BM_SaveNow    - for comparison, the same save written in the frame, waiting for the disk
//                   (saveGame): what every move would cost the frame without the writer thread.
// Reported: time per frame and allocs (operator-new calls per frame; the idle board expects 0);
// at the end the ratio of the busy frame to the empty one.
//
// Instructions per frame (scripts/bench-game-frame.sh runs all three and prints the table):
//   GAME_FRAMES=100 valgrind --tool=callgrind --toggle-collect='*measuredFrame*'
//     game_frame_bench --benchmark_filter='^BM_IdleBoard/'   (one command)
// GAME_FRAMES=N runs each case once for exactly N measured frames; divide the total by N.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/Allocations.hpp"
#include "support/SoftwareTarget.hpp"
#include "app/ApplicationMain.hpp"
#include "assets/DefaultAssetLibrary.hpp"
#include "engine/CGR.hpp"
#include "engine/Statics.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "game/Main.hpp"
#include "game/effects/ParticleManager.hpp"
#include "game/effects/PieceClear.hpp"
#include "game/main/MainScene.hpp"
#include "game/pieces/Piece.hpp"
#include "platform/Lib.hpp"
#include "platform/LoaderInfo.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/backend/SdlRenderer.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"
#include "platform/storage/DataFolder.hpp"

namespace {

// The real program on the headless backend, stepped by hand, with a main scene we can reach.
class GameRun {
public:
    GameRun() {
        cg::initStatics();
        nb::Main::initStatics();
        char folder[] = "/tmp/numbrook-bench-XXXXXX";
        if (mkdtemp(folder)) fw::DataFolder::setOverride(folder);
        fw::HeadlessBackend::Options options;
        options.renderFrames = false;
        fw::setBackend(std::make_unique<fw::HeadlessBackend>(options));
        nb::Main::firstScene = [this] {
            scene = std::make_shared<nb::MainScene>();
            return scene;
        };
        fw::Lib::setPackage("Brackenmoth", "Main", "com.brackenmoth.numbrook", "1.0.0");
        fw::Lib::createWindow(&GameRun::onWindowCreated, nb::ApplicationMain::WIDTH, nb::ApplicationMain::HEIGHT,
                              nb::ApplicationMain::FRAME_RATE, nb::ApplicationMain::COLOR,
                              nb::ApplicationMain::FLAGS, nb::ApplicationMain::TITLE);
        frames(2);
        cg::CGR::set_randomSeed(1);
        scene->reset(true);
        scene->moveToGame();
        frames(120);
        renderer = std::make_unique<fw::SdlRenderer>(target.renderer());
    }

    // Frames through the renderer too: its first ones upload the textures and their levels.
    void warm(int n);
    ~GameRun() {
        renderer.reset();
        nb::Main::firstScene = nullptr;
        scene.reset();
        fw::Lib::shutdown();
        fw::DataFolder::reset();
        cg::initStatics();
        nb::Main::initStatics();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) fw::Lib::runFrame();
    }

    void frame();

    // Fills the board with 18 pieces; `matching` gives them numbers that light up. Without them
    // the last place stays free, or the game would end.
    void fillBoard(bool matching) {
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 6; col += 2) {
                if (!matching && row == 5 && col == 4) continue;
                const int a = matching ? 2 + (row % 2) : 5, b = matching ? 4 + (row % 2) : 5;
                auto p = std::make_shared<nb::Piece>(scene->gridOriginX + col * scene->cellWidth,
                                                     scene->gridOriginY + row * scene->cellHeight, false, a, b);
                p->hasBeenPlayed = true;
                scene->add(p);
            }
        frames(2);
        scene->updateBoard(false);
        frames(2);
    }

    // Ten clear effects over the board, the sparkles of ten finished ones, and the shine.
    void startBurst() {
        effects.clear();
        for (int i = 0; i < 10; ++i) {
            auto e = std::make_shared<nb::PieceClear>(scene->gridOriginX + (i % 3) * 2 * scene->cellWidth,
                                                      scene->gridOriginY + (i / 3) * scene->cellHeight,
                                                      i % 2 == 0, false, false);
            scene->add(e);
            effects.push_back(e);
        }
        for (int i = 0; i < 10; ++i)
            nb::Main::sparkle->makeSparkles(scene->gridOriginX + i * 100, scene->gridOriginY + i * 100, 360, 180, 70);
        scene->piecesPlayShineAnimation();
    }
    // Keeps the effects from finishing, so every measured frame carries the same load.
    void holdBurst() {
        for (const auto& e : effects)
            if (e->sprite) e->sprite->play("anim", true);
    }

    benchsupport::SoftwareTarget target;
    std::unique_ptr<fw::SdlRenderer> renderer;
    std::shared_ptr<nb::MainScene> scene;
    std::vector<std::shared_ptr<nb::PieceClear>> effects;

private:
    static void onWindowCreated() {
        const std::shared_ptr<fw::Stage> stage = fw::Lib::stage();
        stage->set_align(fw::StageAlign::TOP_LEFT);
        stage->set_scaleMode(fw::StageScaleMode::NO_SCALE);
        fw::Lib::current()->set_loaderInfo(fw::LoaderInfo::create(nullptr));
        cg::DefaultAssetLibrary::initialize();
        nb::Main::main();
    }
};

// One frame: the framework frame (engine update and render) and the hand-over.
__attribute__((noinline)) void gameFrame(GameRun& run) {
    fw::Lib::runFrame();
    run.renderer->renderStage(*fw::Lib::stage());
    SDL_RenderFlush(run.target.renderer());
}

// The measured frames go through here, the warm-up ones do not, so that callgrind's
// --toggle-collect='*measuredFrame*' counts only these.
__attribute__((noinline)) void measuredFrame(GameRun& run) { gameFrame(run); }

void GameRun::frame() { measuredFrame(*this); }
void GameRun::warm(int n) {
    for (int i = 0; i < n; ++i) gameFrame(*this);
}

// Times run.frame() once per iteration and reports its allocations per frame; a between() given
// runs outside the timing after each frame.
template <class Between = std::nullptr_t>
void measure(benchmark::State& state, GameRun& run, Between between = nullptr) {
    long allocations = 0;
    for (auto _ : state) {
        const long before = benchsupport::allocationCount();
        run.frame();
        allocations += benchsupport::allocationCount() - before;
        if constexpr (!std::is_null_pointer_v<Between>) {
            state.PauseTiming();
            between();
            state.ResumeTiming();
        }
    }
    state.counters["allocs"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

void BM_EmptyGame(benchmark::State& state) {
    GameRun run;
    run.frames(400);  // past the first shine and every start-up tween
    run.warm(5);
    measure(state, run);
}

void BM_IdleBoard(benchmark::State& state) {
    GameRun run;
    run.fillBoard(false);
    run.frames(400);
    run.warm(5);
    measure(state, run);
}

void BM_BusyFrame(benchmark::State& state) {
    GameRun run;
    run.fillBoard(true);
    run.startBurst();
    run.warm(3);
    int n = 0;
    measure(state, run, [&] {
        run.holdBurst();
        // Fresh sparkles and shine before the first ones fade out.
        if (++n % 30 == 0) {
            for (int i = 0; i < 10; ++i)
                nb::Main::sparkle->makeSparkles(run.scene->gridOriginX + i * 100, run.scene->gridOriginY + i * 100,
                                                360, 180, 70);
            run.scene->piecesPlayShineAnimation();
        }
    });
}

// Every frame draws a different next number, so that every save has something to write; the
// score is left alone, since a new score redraws its text.
void BM_MoveFrame(benchmark::State& state) {
    GameRun run;
    run.fillBoard(false);
    run.frames(400);
    run.warm(5);
    int n = 0;
    measure(state, run, [&] {
        run.scene->numberList.back() = 1 + ++n % 9;
        run.scene->gameChanged();
    });
    run.scene->saveGame();  // what still waits, before the folder goes
}

void BM_SaveNow(benchmark::State& state) {
    GameRun run;
    run.fillBoard(false);
    run.frames(400);
    int n = 0;
    for (auto _ : state) {
        run.scene->numberList.back() = 1 + ++n % 9;
        run.scene->saveGame();
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
                wall[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;  // CPU time
    std::map<std::string, double> wall;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // GAME_FRAMES=N runs each case once for exactly N measured frames: for callgrind, whose
    // count must not depend on how fast the frames ran.
    const char* fixed = std::getenv("GAME_FRAMES");
    const int frames = fixed ? std::atoi(fixed) : 0;
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"BM_EmptyGame", BM_EmptyGame}, {"BM_IdleBoard", BM_IdleBoard}, {"BM_BusyFrame", BM_BusyFrame},
        {"BM_MoveFrame", BM_MoveFrame}, {"BM_SaveNow", BM_SaveNow}};
    for (const auto& [name, fn] : cases) {
        auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
        // A save's wait for the disk is the frame's time, not its CPU time.
        if (std::string(name) == "BM_MoveFrame" || std::string(name) == "BM_SaveNow") b->UseRealTime();
        if (frames > 0) b->Iterations(frames);
        else b->Repetitions(3)->ReportAggregatesOnly(true);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto empty = reporter.medians.find("BM_EmptyGame");
    const auto busy = reporter.medians.find("BM_BusyFrame");
    if (empty != reporter.medians.end() && busy != reporter.medians.end())
        std::printf("busy frame %.1f us, empty game frame %.1f us, ratio %.2fx (target: busy at most 1000 us)\n",
                    busy->second, empty->second, busy->second / empty->second);
    const auto idle = reporter.wall.find("BM_IdleBoard");
    const auto move = reporter.wall.find("BM_MoveFrame");
    const auto now = reporter.wall.find("BM_SaveNow");
    if (idle != reporter.wall.end() && move != reporter.wall.end() && now != reporter.wall.end())
        std::printf("a frame that saves a move %.1f us against %.1f us at rest (+%.1f us); the same save "
                    "written in the frame %.1f us\n",
                    move->second, idle->second, move->second - idle->second, now->second);
    benchmark::Shutdown();
    return 0;
}
