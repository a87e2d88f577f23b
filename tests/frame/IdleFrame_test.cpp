// A board at rest must not touch the heap: each frame runs the engine's update and render, the
// enter-frame broadcast and the hand-over of the stage to SDL, and any allocation there would
// repeat sixty times a second. This program links the benchmarks' counting allocation functions
// (bench/support/Allocations.cpp), which is why it is a program of its own.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "bench/support/Allocations.hpp"
#include "platform/backend/SdlRenderer.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

long allocations() { return benchsupport::allocationCount(); }

// Longer than the shine's period, so that its run over the pieces is in every count.
const int STEADY_FRAMES = static_cast<int>((nb::MainScene::pieceShineRate + 1) * nb::ApplicationMain::FRAME_RATE);

// The game on the headless backend, its stage handed each frame to SDL's software renderer on a
// 4 x 4 surface, as the window's renderer gets it.
class IdleFrame : public ::testing::Test {
protected:
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        sdl = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        renderer = std::make_unique<fw::SdlRenderer>(sdl);
    }
    void TearDown() override {
        renderer.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }

    void frame() {
        game.step();
        renderer->renderStage(*fw::Lib::stage());
        SDL_RenderFlush(sdl);
    }
    // Allocations made by `n` frames.
    long framesAllocate(int n) {
        const long before = allocations();
        for (int i = 0; i < n && !HasFatalFailure(); ++i) frame();
        return allocations() - before;
    }

    gametest::Game game;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<fw::SdlRenderer> renderer;
};

TEST_F(IdleFrame, CounterSeesAllocations) {
    // Else the zeros below would prove nothing: starting a game allocates plenty.
    const long before = allocations();
    game.newGame(3);
    EXPECT_GT(allocations() - before, 100);
}

TEST_F(IdleFrame, FullBoardAtRestAllocatesNothing) {
    game.newGame(7);
    game.fillExcept({{4, 5}, {5, 5}});  // pieces of 5 and 5 match nothing; two cells stay free
    game.settle();
    ASSERT_FALSE(game.scene().gameIsOver);
    // Warm: past the start-up tweens, every texture level made, one shine run.
    framesAllocate(STEADY_FRAMES);
    EXPECT_EQ(framesAllocate(STEADY_FRAMES), 0);
}

TEST_F(IdleFrame, EmptyBoardAtRestAllocatesNothing) {
    game.newGame(11);
    framesAllocate(STEADY_FRAMES);
    EXPECT_EQ(framesAllocate(STEADY_FRAMES), 0);
}

} // namespace
