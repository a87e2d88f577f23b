// Touch points from fingers pushed through SDL's own event queue on the dummy video driver (with
// the touch switch on): lifecycles over steps, id reuse, the drop rule, positions and the pointer.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Screen.hpp"
#include "engine/Statics.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Touch.hpp"
#include "platform/Backend.hpp"
#include "platform/Lib.hpp"
#include "platform/display/Stage.hpp"
#include "support/Env.hpp"

using cg::Input;

namespace {

class TouchTest : public ::testing::Test {
protected:
    void SetUp() override { open(true); }
    void TearDown() override {
        fw::Lib::shutdown();
        testsupport::unsetEnv("NUMBROOK_TOUCH");
        cg::initStatics();
    }
    void open(bool touch) {
        cg::initStatics();
        if (touch) testsupport::setEnv("NUMBROOK_TOUCH", "1");
        else testsupport::unsetEnv("NUMBROOK_TOUCH");
        fw::setBackend(fw::makeSdlBackend());
        fw::Lib::createWindow(nullptr, 320, 568, 60, 0x333333, 0, "Numbrook");
        cg::CGR::stage = fw::Lib::stage().get();
        Input::enable();
        fw::Lib::runFrame();  // whatever opening the window queued
    }

    // Pushes finger events into SDL's queue, then lets the framework run one frame. Events:
    // d (down), m (move), u (up) followed by a finger letter, separated by spaces; a finger is at
    // stage (10, 71) on its down and (30, 142) after a move (fractions exact in binary).
    static void frame(const std::string& events) {
        for (size_t i = 0; i + 1 < events.size(); i += 3) {
            SDL_Event e{};
            e.type = events[i] == 'd' ? SDL_FINGERDOWN : events[i] == 'u' ? SDL_FINGERUP : SDL_FINGERMOTION;
            e.tfinger.touchId = 1;
            e.tfinger.fingerId = 1000 + events[i + 1];
            e.tfinger.x = events[i] == 'd' ? 10 / 320.f : 30 / 320.f;
            e.tfinger.y = events[i] == 'd' ? 0.125f : 0.25f;
            e.tfinger.pressure = 1;
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
        fw::Lib::runFrame();
    }
    static void step(double elapsed) {
        cg::CGR::elapsed = elapsed;
        Input::update();
    }
    // The listed touches in the order they began: the id, then p when pressed and r when
    // released, or - when the id has no touch.
    static std::string listed() {
        std::string s;
        for (int id : Input::get_touchOrder()) {
            if (!s.empty()) s += ' ';
            s += std::to_string(id);
            auto it = Input::get_touches().find(id);
            if (it == Input::get_touches().end()) {
                s += '-';
                continue;
            }
            if (it->second->get_pressed()) s += 'p';
            if (it->second->released) s += 'r';
        }
        return s;
    }
};

TEST_F(TouchTest, LifecyclesOverSteps) {
    // Each step: the finger events of the frame before it, what the step sees, and the step's
    // elapsed time (Input::update at its end).
    struct Step { const char* events; const char* seen; double elapsed; };
    struct Case { const char* name; std::vector<Step> steps; };
    const double dt = 0.25;
    const Case cases[] = {
        {"held", {{"da", "0p", dt}, {"", "0", dt}, {"ma", "0", dt}, {"ua", "0r", dt}, {"", "", dt}}},
        // Begun and ended between two steps: pressed and released in one step, then gone.
        {"quick tap", {{"da ua", "0pr", dt}, {"", "", dt}}},
        // A step with no elapsed time neither ages nor drops.
        {"paused step", {{"da ua", "0pr", 0}, {"", "0pr", dt}, {"", "", dt}}},
        // A lift and another press in one frame stay two touches: the freed id waits a frame.
        {"lift and press together", {{"da db", "0p 1p", dt}, {"ua dc", "0r 1 2p", dt}, {"", "1 2", dt}}},
        {"freed id reused later", {{"da", "0p", dt}, {"ua", "0r", dt}, {"db", "0p", dt}}},
        // Reused before the old touch was dropped: the new touch replaces it and the id is listed
        // twice; dropping it removes the first listing only.
        {"reused before the drop",
         {{"da", "0p", 0}, {"ua", "0pr", 0}, {"db", "0p 0p", dt}, {"ub", "0r 0r", dt}, {"", "0-", dt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        open(true);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            frame(c.steps[i].events);
            EXPECT_EQ(listed(), c.steps[i].seen);
            step(c.steps[i].elapsed);
        }
    }
}

TEST_F(TouchTest, PositionsInLogicalPixelsWithoutTheScreenOffset) {
    cg::CGR::screen = std::make_shared<cg::Screen>();
    cg::CGR::screen->fullScaleX = cg::CGR::screen->fullScaleY = 2;
    cg::CGR::screen->set_x(7);  // the offset is not subtracted
    cg::CGR::camera->x = 10;
    frame("da");
    auto touch = Input::get_touches().at(0);
    EXPECT_EQ(touch->x, 5);
    EXPECT_EQ(touch->y, 35.5);
    EXPECT_EQ(touch->get_sceneX(), 15);
    EXPECT_EQ(touch->get_sceneY(), 35.5);
    step(0.25);
    frame("ma");
    EXPECT_EQ(touch->x, 15);
    EXPECT_EQ(touch->y, 71);
    EXPECT_EQ(touch->startX, 5);  // a move keeps the start
    EXPECT_EQ(touch->startY, 35.5);
    EXPECT_EQ(touch->time, 0.25);
    frame("ua");
    EXPECT_TRUE(touch->released);
    EXPECT_EQ(touch->x, 15);
    // Fields read and write by name too.
    touch->setNumber("startX", 3);
    EXPECT_EQ(touch->startX, 3);
    EXPECT_EQ(touch->getNumber("sceneX"), 25);
}

TEST_F(TouchTest, TouchPointsVisitsEveryStoredTouchInIdOrder) {
    frame("da db dc");
    step(0.25);
    frame("ua dd");  // finger d takes id 3: id 0 was freed in this frame
    step(0.25);
    frame("ub de");  // finger e takes id 0, listed after 2 and 3
    EXPECT_EQ(listed(), "1r 2 3 0p");
    std::string visited;
    Input::touchPoints([&](cg::Touch& t) { visited += std::to_string(t.id); });
    EXPECT_EQ(visited, "0123");
}

TEST_F(TouchTest, ThePrimaryFingerPressesThePointerOnce) {
    frame("da db");
    EXPECT_TRUE(Input::mousePressed);
    EXPECT_TRUE(Input::mouseDown);
    EXPECT_EQ(fw::Lib::stage()->get_pointerX(), 10);
    step(0.25);
    frame("mb ub");  // the second finger leaves the pointer alone
    EXPECT_FALSE(Input::mouseReleased);
    EXPECT_EQ(fw::Lib::stage()->get_pointerX(), 10);
    frame("ma ua");
    EXPECT_TRUE(Input::mouseReleased);
    EXPECT_FALSE(Input::mouseDown);
    EXPECT_EQ(fw::Lib::stage()->get_pointerX(), 30);
}

TEST_F(TouchTest, WithoutTouchSupportNoTouchIsKept) {
    TearDown();
    open(false);
    if (Input::multiTouchSupported) GTEST_SKIP() << "this machine has a touch device";
    frame("da");
    step(0.25);
    EXPECT_TRUE(Input::get_touches().empty());
    // Stored by hand, a touch is neither aged nor dropped by the step.
    auto touch = std::make_shared<cg::Touch>(1, 2, 5);
    touch->released = true;
    Input::get_touches()[5] = touch;
    step(0.25);
    EXPECT_EQ(touch->time, 0);
    EXPECT_EQ(Input::get_touches().size(), 1u);
}

} // namespace
