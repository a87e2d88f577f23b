#include "platform/backend/SdlBackend.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Lib.hpp"
#include "platform/backend/SdlInput.hpp"
#include "support/Env.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/Event.hpp"
#include "platform/Multitouch.hpp"
#include "platform/events/KeyboardEvent.hpp"
#include "platform/events/MouseEvent.hpp"
#include "platform/events/TouchEvent.hpp"

namespace {

// SDL's dummy video driver: a real SdlBackend without a display.
class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::setEnv("SDL_VIDEODRIVER", "dummy", false); }
    void TearDown() override {
        fw::Lib::shutdown();
        testsupport::unsetEnv("NUMBROOK_TOUCH");
        testsupport::unsetEnv("CINDERGRID_TOUCH");
    }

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

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1;
    return e;
}

// The touch switch answers to its engine name and to the game's older one.
TEST_F(SdlBackendTest, TheTouchSwitchAnswersToEitherName) {
    for (const char* name : {"CINDERGRID_TOUCH", "NUMBROOK_TOUCH"}) {
        testsupport::setEnv(name, "1");
        EXPECT_TRUE(fw::SdlInput::touchAvailable()) << name;
        testsupport::unsetEnv(name);
    }
}

// SDL's dummy driver has no touch device; the switch makes the backend report one, and fingers
// pushed through SDL's queue reach the stage as touch points, the first also as the pointer.
TEST_F(SdlBackendTest, TheTouchSwitchOpensTheTouchPath) {
    {
        testsupport::unsetEnv("NUMBROOK_TOUCH");
        fw::SdlBackend plain;
        EXPECT_EQ(plain.supportsTouch(), SDL_GetNumTouchDevices() > 0);
    }
    testsupport::setEnv("NUMBROOK_TOUCH", "1");
    fw::setBackend(fw::makeSdlBackend());
    fw::Lib::createWindow(nullptr, 320, 568, 60, 0x333333, 152, "Numbrook");
    EXPECT_TRUE(fw::Multitouch::get_supportsTouchEvents());
    EXPECT_EQ(fw::Multitouch::get_maxTouchPoints(), 10);
    std::vector<std::string> seen;
    auto stage = fw::Lib::stage();
    for (const char* type : {fw::TouchEvent::TOUCH_BEGIN, fw::TouchEvent::TOUCH_MOVE, fw::TouchEvent::TOUCH_END})
        stage->addEventListener(type, [&](fw::Event& e) {
            auto& t = static_cast<fw::TouchEvent&>(e);
            seen.push_back(e.get_type() + " " + std::to_string(t.touchPointID) + " " +
                           std::to_string(int(t.stageX)) + "," + std::to_string(int(t.stageY)));
        });
    for (const char* type : {fw::MouseEvent::MOUSE_DOWN, fw::MouseEvent::MOUSE_MOVE, fw::MouseEvent::MOUSE_UP})
        stage->addEventListener(type, [&](fw::Event& e) {
            auto& m = static_cast<fw::MouseEvent&>(e);
            seen.push_back(e.get_type() + " " + std::to_string(int(m.stageX)) + "," + std::to_string(int(m.stageY)));
        });
    ASSERT_TRUE(fw::Lib::runFrame());
    seen.clear();

    // Frame 1: the first finger lands (SDL's own mouse copy of it is dropped), a second lands,
    // the first moves and lifts, a third lands: its id is new, as id 0 was freed in this frame.
    // Frame 2: the other two lift and a fourth finger lands on the freed id 0 as the new primary.
    SDL_Event copy{};
    copy.type = SDL_MOUSEBUTTONDOWN;
    copy.button.which = SDL_TOUCH_MOUSEID;
    copy.button.button = SDL_BUTTON_LEFT;
    for (SDL_Event e : {finger(SDL_FINGERDOWN, 9001, 0.5f, 0.25f), copy, finger(SDL_FINGERDOWN, 9002, 0.75f, 0.75f),
                        finger(SDL_FINGERMOTION, 9001, 0.25f, 0.5f), finger(SDL_FINGERUP, 9001, 0.25f, 0.5f),
                        finger(SDL_FINGERDOWN, 9003, 0.5f, 0.5f)})
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    ASSERT_TRUE(fw::Lib::runFrame());
    for (SDL_Event e : {finger(SDL_FINGERUP, 9002, 0.75f, 0.75f), finger(SDL_FINGERUP, 9003, 0.5f, 0.5f),
                        finger(SDL_FINGERDOWN, 9004, 0.25f, 0.25f)})
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    ASSERT_TRUE(fw::Lib::runFrame());
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "touchBegin 0 160,142", "mouseDown 160,142", "touchBegin 1 240,426", "touchMove 0 80,284",
                        "mouseMove 80,284", "touchEnd 0 80,284", "mouseUp 80,284", "touchBegin 2 160,284",
                        "touchEnd 1 240,426", "touchEnd 2 160,284", "touchBegin 0 80,142", "mouseDown 80,142"}));
}

// A touch screen that appears after the window opened (a browser shows its device only with the
// first touch): the first finger is a touch point at once, and the platform knows of touch from
// then on. The switch, set only now, stands for the device SDL finds.
TEST_F(SdlBackendTest, ATouchDeviceFoundWithItsFirstFingerCountsAtOnce) {
    if (SDL_GetNumTouchDevices() > 0) GTEST_SKIP() << "SDL knows a touch device already";
    fw::setBackend(fw::makeSdlBackend());
    fw::Lib::createWindow(nullptr, 320, 568, 60, 0x333333, 152, "Numbrook");
    EXPECT_FALSE(fw::Multitouch::get_supportsTouchEvents());
    std::vector<std::string> seen;
    fw::Lib::stage()->addEventListener(fw::TouchEvent::TOUCH_BEGIN, [&](fw::Event& e) {
        seen.push_back(std::to_string(static_cast<fw::TouchEvent&>(e).touchPointID));
    });
    ASSERT_TRUE(fw::Lib::runFrame());
    SDL_Event e = finger(SDL_FINGERDOWN, 9001, 0.5f, 0.25f);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    testsupport::setEnv("CINDERGRID_TOUCH", "1");
    ASSERT_TRUE(fw::Lib::runFrame());
    EXPECT_EQ(seen, std::vector<std::string>{"0"});
    EXPECT_TRUE(fw::Multitouch::get_supportsTouchEvents());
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
