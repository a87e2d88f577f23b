#include "platform/backend/SdlBackend.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Lib.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/Event.hpp"
#include "platform/events/KeyboardEvent.hpp"

namespace {

// SDL's dummy video driver: a real SdlBackend without a display.
class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 0); }
    void TearDown() override { fw::Lib::shutdown(); }

    static fw::WindowConfig gameWindow() {
        fw::WindowConfig c;
        c.width = 320;
        c.height = 568;
        c.frameRate = 60;
        c.color = 0x333333;
        c.flags = 152;
        c.title = "Numbrook";
        return c;
    }
};

TEST_F(SdlBackendTest, OpensTheWindowWithARendererEvenWithoutAcceleration) {
    fw::SdlBackend backend;
    backend.openWindow(gameWindow());
    ASSERT_NE(backend.window(), nullptr);
    ASSERT_NE(backend.renderer(), nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(backend.window(), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 568);
    EXPECT_STREQ(SDL_GetWindowTitle(backend.window()), "Numbrook");
    EXPECT_THROW(backend.openWindow(gameWindow()), fw::Error);

    const double before = backend.clockMs();
    backend.waitUntil(before - 5);  // a deadline in the past returns at once
    EXPECT_GE(backend.clockMs(), before);

    backend.closeWindow();
    EXPECT_EQ(backend.window(), nullptr);
}

TEST_F(SdlBackendTest, PumpsQueuedSdlEventsAsInputRecords) {
    fw::SdlBackend backend;
    backend.openWindow(gameWindow());
    std::vector<fw::InputRecord> drained;
    backend.pollEvents(drained);  // whatever the window's opening queued

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(backend.window());
    key.key.keysym.sym = SDLK_RETURN;
    ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = key.key.windowID;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 12;
    click.button.y = 34;
    ASSERT_EQ(SDL_PushEvent(&click), 1) << SDL_GetError();

    std::vector<fw::InputRecord> out;
    backend.pollEvents(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, fw::InputKind::KeyDown);
    EXPECT_EQ(out[0].keyCode, 13);
    EXPECT_EQ(out[0].charCode, 13);
    EXPECT_EQ(out[1].kind, fw::InputKind::MouseDown);
    EXPECT_EQ(out[1].x, 12);
    EXPECT_EQ(out[1].y, 34);
}

TEST_F(SdlBackendTest, RunsTheLibLoopUntilTheWindowIsClosed) {
    fw::setBackend(fw::makeSdlBackend());
    fw::Lib::createWindow(nullptr, 320, 568, 60, 0x333333, 152, "Numbrook");
    std::vector<std::string> seen;
    auto stage = fw::Lib::stage();
    stage->addEventListener(fw::KeyboardEvent::KEY_DOWN, [&](fw::Event&) { seen.push_back("keyDown"); });
    stage->addEventListener(fw::Event::DEACTIVATE, [&](fw::Event&) { seen.push_back("deactivate"); });
    ASSERT_TRUE(fw::Lib::runFrame());

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&key);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    EXPECT_FALSE(fw::Lib::runFrame());
    EXPECT_EQ(seen, (std::vector<std::string>{"keyDown", "deactivate"}));
}

} // namespace
