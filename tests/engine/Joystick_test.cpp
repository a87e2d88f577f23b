// Controllers from SDL virtual joysticks through the real SDL event path (dummy video driver):
// button states over steps, the dead zone on reading and on writing, connection timing and the
// gamepad layouts, and the fields by name.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Statics.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Joystick.hpp"
#include "engine/input/OUYA_GAMEPAD.hpp"
#include "engine/input/PS3_GAMEPAD.hpp"
#include "engine/input/XBOX_GAMEPAD.hpp"
#include "platform/Backend.hpp"
#include "platform/Error.hpp"
#include "platform/Json.hpp"
#include "platform/Lib.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/JoystickEvent.hpp"

using cg::Input;
using cg::JoyButtonState;
using cg::Joystick;

namespace {

class JoystickTest : public ::testing::Test {
protected:
    void SetUp() override {
        cg::initStatics();
        fw::setBackend(fw::makeSdlBackend());
        fw::Lib::createWindow(nullptr, 320, 568, 60, 0x333333, 0, "Numbrook");
        cg::CGR::stage = fw::Lib::stage().get();
        Input::enable();
        // The dummy driver's window never has the keyboard focus, and SDL drops controller
        // input for unfocused programs unless told otherwise.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 21, 1);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        device = SDL_JoystickInstanceID(pad);
        fw::Lib::runFrame();  // the backend opens the new device
        // SDL reports the axes' first values as the device opens: let that contact time out.
        step(Joystick::CONNECTED_SECONDS);
    }
    void TearDown() override {
        if (pad != nullptr) {
            SDL_JoystickClose(pad);
            SDL_JoystickDetachVirtual(SDL_JoystickInstanceID(pad));
        }
        fw::Lib::shutdown();
        cg::initStatics();
    }

    // Each change is pumped at once, so that several changes between two frames all arrive.
    void button(int id, bool down) {
        SDL_JoystickSetVirtualButton(pad, id, down ? 1 : 0);
        SDL_PumpEvents();
    }
    void axis(int id, Sint16 value) {
        SDL_JoystickSetVirtualAxis(pad, id, value);
        SDL_PumpEvents();
    }
    static void step(double elapsed) {
        cg::CGR::elapsed = elapsed;
        Input::update();
    }
    std::shared_ptr<Joystick> joy() { return Input::joystick(device); }

    SDL_Joystick* pad = nullptr;
    SDL_JoystickID device = -1;
};

TEST_F(JoystickTest, ButtonStatesOverSteps) {
    // Each case: button 2's events before a step (d down, u up), what that step sees through
    // pressed, released and check (of button 2, then of any button), and the state after the step.
    struct Case {
        const char* events;
        bool pressed, released, check, anyPressed, anyCheck;
        JoyButtonState after;
    };
    const Case cases[] = {
        {"d", true, false, true, true, true, JoyButtonState::BUTTON_ON},
        {"", false, false, true, false, true, JoyButtonState::BUTTON_ON},
        {"u", false, true, false, false, false, JoyButtonState::BUTTON_OFF},
        // Down and up between two steps: the later event wins, so only the release is seen.
        {"du", false, true, false, false, false, JoyButtonState::BUTTON_OFF},
        {"dud", true, false, true, true, true, JoyButtonState::BUTTON_ON},
        {"u", false, true, false, false, false, JoyButtonState::BUTTON_OFF},
    };
    EXPECT_FALSE(joy()->pressed());
    EXPECT_FALSE(joy()->check(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        for (const char* e = c.events; *e; ++e) button(2, *e == 'd');
        fw::Lib::runFrame();
        EXPECT_EQ(joy()->pressed(2), c.pressed);
        EXPECT_EQ(joy()->released(2), c.released);
        EXPECT_EQ(joy()->check(2), c.check);
        EXPECT_EQ(joy()->pressed(), c.anyPressed);
        EXPECT_EQ(joy()->released(), c.released);
        EXPECT_EQ(joy()->check(), c.anyCheck);
        EXPECT_FALSE(joy()->pressed(3));  // never reported: no entry
        step(0.25);
        EXPECT_EQ(joy()->buttons.at(2), c.after);
    }
    EXPECT_EQ(joy()->buttons.count(3), 0u);
}

TEST_F(JoystickTest, DeadZoneOnReadingAxesAndOnWritingHatAndBall) {
    axis(0, 3276);    // about 0.09998
    axis(1, -6554);   // about -0.2
    axis(2, 32767);
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTUP);
    fw::Lib::runFrame();
    EXPECT_EQ(joy()->getAxis(0), 0);
    EXPECT_NEAR(joy()->getAxis(1), -0.2, 1e-4);
    EXPECT_EQ(joy()->getAxis(2), 1);
    EXPECT_EQ(joy()->getAxis(5), 0);  // reported, at rest
    EXPECT_EQ(joy()->getAxis(6), 0);  // beyond the array
    EXPECT_EQ(joy()->getAxis(-1), 0);
    ASSERT_EQ(joy()->axis.size(), 6u);
    EXPECT_NEAR(joy()->axis[0], 0.09998, 1e-4);  // stored raw
    EXPECT_EQ(joy()->hat.x, 1);
    EXPECT_EQ(joy()->hat.y, -1);

    // The edge itself: exactly the dead zone reads as it is.
    Joystick j;
    j.axis = {0.1, -0.2, 0.15};
    EXPECT_EQ(j.getAxis(0), 0);
    EXPECT_EQ(j.getAxis(1), -0.2);
    EXPECT_EQ(j.getAxis(2), 0.15);
    EXPECT_EQ(j.getAxis(3), 0);

    // SDL's virtual joysticks have no ball; its event goes through the stage like any other.
    fw::JoystickEvent ball(fw::JoystickEvent::BALL_MOVE, false, false, device, 0, 0.05, -0.9);
    fw::Lib::stage()->dispatchEvent(ball);
    EXPECT_EQ(joy()->ball.x, 0);
    EXPECT_EQ(joy()->ball.y, -0.9);
}

TEST_F(JoystickTest, ConnectedForThreeSecondsAfterTheLastEvent) {
    auto unknown = Input::joystick(99);
    EXPECT_FALSE(unknown->get_connected());
    EXPECT_EQ(Input::joystick(99), unknown);  // stored: the same object again
    EXPECT_EQ(Input::get_joysticks(), 0);

    button(0, true);
    fw::Lib::runFrame();
    EXPECT_TRUE(joy()->get_connected());
    EXPECT_EQ(Input::get_joysticks(), 1);
    for (int i = 0; i < 4; ++i) step(0.5);
    EXPECT_TRUE(joy()->get_connected());  // two seconds later
    step(0.5);
    step(0.5);
    EXPECT_FALSE(joy()->get_connected());  // three seconds without events
    EXPECT_EQ(Input::get_joysticks(), 0);
    EXPECT_TRUE(joy()->check(0));  // its state stays

    axis(3, 20000);
    fw::Lib::runFrame();
    EXPECT_EQ(Input::get_joysticks(), 1);
    joy()->setProperty("connected", false);
    EXPECT_EQ(joy()->_timeout, 0);
    joy()->set_connected(true);
    EXPECT_EQ(joy()->getNumber("_timeout"), 3);
}

TEST(JoystickByName, EveryFieldReadsAndWritesByName) {
    Joystick j;
    j.buttons = {{2, JoyButtonState::BUTTON_PRESSED}, {-1, JoyButtonState::BUTTON_OFF}};
    j.axis = {0.5, -1};
    j.hat = {1, -1};
    j.ball = {0, 0.25};
    EXPECT_EQ(j.getProperty("buttons"), fw::parseJson(R"({"-1": 1, "2": 2})"));
    EXPECT_EQ(j.getProperty("axis"), fw::parseJson("[0.5, -1.0]"));
    EXPECT_EQ(j.getProperty("hat"), fw::parseJson(R"({"x": 1.0, "y": -1.0})"));
    EXPECT_EQ(j.getProperty("ball"), fw::parseJson(R"({"x": 0.0, "y": 0.25})"));

    j.setProperty("buttons", fw::parseJson(R"({"4": 2, "7": 3})"));
    EXPECT_TRUE(j.pressed(4));
    EXPECT_TRUE(j.released(7));
    EXPECT_FALSE(j.check(2));
    j.setProperty("axis", fw::parseJson("[0, 0.9, 1]"));
    EXPECT_EQ(j.getAxis(1), 0.9);
    j.setProperty("hat", fw::parseJson(R"({"x": -1, "y": 0})"));
    j.setProperty("ball", fw::parseJson(R"({"x": 0.5, "y": -0.5})"));
    EXPECT_EQ(j.hat.x, -1);
    EXPECT_EQ(j.ball.y, -0.5);
    // A value read by name writes back unchanged.
    Joystick copy;
    for (const char* name : {"buttons", "axis", "hat", "ball", "_timeout", "connected"})
        copy.setProperty(name, j.getProperty(name));
    EXPECT_EQ(copy.buttons, j.buttons);
    EXPECT_EQ(copy.axis, j.axis);

    // Values of another shape are refused, and the field keeps its value.
    struct Bad {
        const char* name;
        const char* json;
    };
    for (const Bad& b : {Bad{"buttons", "[1]"}, Bad{"buttons", R"({"x": 1})"}, Bad{"buttons", R"({"1": 4})"},
                         Bad{"buttons", R"({"1": 0.5})"}, Bad{"axis", R"(["a"])"}, Bad{"axis", "1"},
                         Bad{"hat", R"({"x": 1})"}, Bad{"ball", "[0, 1]"}}) {
        SCOPED_TRACE(std::string(b.name) + " " + b.json);
        const fw::Value before = j.getProperty(b.name);
        try {
            j.setProperty(b.name, fw::parseJson(b.json));
            ADD_FAILURE() << "accepted";
        } catch (const fw::Error& e) {
            EXPECT_EQ(e.text(), std::string("Invalid value for field:") + b.name);
        }
        EXPECT_EQ(j.getProperty(b.name), before);
    }
}

TEST_F(JoystickTest, LayoutsNameTheButtonsAndAxesOfThreeControllers) {
    struct Entry { const char* name; int value; int expected; };
    using P = cg::PS3_GAMEPAD;
    using X = cg::XBOX_GAMEPAD;
    using O = cg::OUYA_GAMEPAD;
    const Entry layouts[] = {
        {"PS3 TRIANGLE", P::TRIANGLE_BUTTON, 12}, {"PS3 CIRCLE", P::CIRCLE_BUTTON, 13},
        {"PS3 X", P::X_BUTTON, 14}, {"PS3 SQUARE", P::SQUARE_BUTTON, 15}, {"PS3 L1", P::L1_BUTTON, 10},
        {"PS3 R1", P::R1_BUTTON, 11}, {"PS3 L2", P::L2_BUTTON, 8}, {"PS3 R2", P::R2_BUTTON, 9},
        {"PS3 SELECT", P::SELECT_BUTTON, 0}, {"PS3 START", P::START_BUTTON, 3}, {"PS3 PS", P::PS_BUTTON, 16},
        {"PS3 LEFT_ANALOGUE_BUTTON", P::LEFT_ANALOGUE_BUTTON, 1},
        {"PS3 RIGHT_ANALOGUE_BUTTON", P::RIGHT_ANALOGUE_BUTTON, 2}, {"PS3 DPAD_UP", P::DPAD_UP, 4},
        {"PS3 DPAD_DOWN", P::DPAD_DOWN, 6}, {"PS3 DPAD_LEFT", P::DPAD_LEFT, 7},
        {"PS3 DPAD_RIGHT", P::DPAD_RIGHT, 5}, {"PS3 LEFT_ANALOGUE_X", P::LEFT_ANALOGUE_X, 0},
        {"PS3 LEFT_ANALOGUE_Y", P::LEFT_ANALOGUE_Y, 1},
        {"PS3 TRIANGLE_PRESSURE", P::TRIANGLE_BUTTON_PRESSURE, 16},
        {"PS3 CIRCLE_PRESSURE", P::CIRCLE_BUTTON_PRESSURE, 17},
        {"PS3 X_PRESSURE", P::X_BUTTON_PRESSURE, 18}, {"PS3 SQUARE_PRESSURE", P::SQUARE_BUTTON_PRESSURE, 19},

        {"XBOX A", X::A_BUTTON, 0}, {"XBOX B", X::B_BUTTON, 1}, {"XBOX X", X::X_BUTTON, 2},
        {"XBOX Y", X::Y_BUTTON, 3}, {"XBOX LB", X::LB_BUTTON, 4}, {"XBOX RB", X::RB_BUTTON, 5},
        {"XBOX BACK", X::BACK_BUTTON, 9}, {"XBOX START", X::START_BUTTON, 8},
        {"XBOX LEFT_ANALOGUE_BUTTON", X::LEFT_ANALOGUE_BUTTON, 6},
        {"XBOX RIGHT_ANALOGUE_BUTTON", X::RIGHT_ANALOGUE_BUTTON, 7}, {"XBOX XBOX", X::XBOX_BUTTON, 10},
        {"XBOX DPAD_UP", X::DPAD_UP, 11}, {"XBOX DPAD_DOWN", X::DPAD_DOWN, 12},
        {"XBOX DPAD_LEFT", X::DPAD_LEFT, 13}, {"XBOX DPAD_RIGHT", X::DPAD_RIGHT, 14},
        {"XBOX LEFT_ANALOGUE_X", X::LEFT_ANALOGUE_X, 0}, {"XBOX LEFT_ANALOGUE_Y", X::LEFT_ANALOGUE_Y, 1},
        {"XBOX RIGHT_ANALOGUE_X", X::RIGHT_ANALOGUE_X, 3}, {"XBOX RIGHT_ANALOGUE_Y", X::RIGHT_ANALOGUE_Y, 4},
        {"XBOX LEFT_TRIGGER", X::LEFT_TRIGGER, 2}, {"XBOX RIGHT_TRIGGER", X::RIGHT_TRIGGER, 5},

        {"OUYA O", O::O_BUTTON, 0}, {"OUYA U", O::U_BUTTON, 1}, {"OUYA Y", O::Y_BUTTON, 2},
        {"OUYA A", O::A_BUTTON, 3}, {"OUYA LB", O::LB_BUTTON, 4}, {"OUYA RB", O::RB_BUTTON, 5},
        {"OUYA BACK", O::BACK_BUTTON, 20}, {"OUYA START", O::START_BUTTON, 20},
        {"OUYA LEFT_ANALOGUE_BUTTON", O::LEFT_ANALOGUE_BUTTON, 6},
        {"OUYA RIGHT_ANALOGUE_BUTTON", O::RIGHT_ANALOGUE_BUTTON, 7},
        {"OUYA LEFT_TRIGGER_BUTTON", O::LEFT_TRIGGER_BUTTON, 12},
        {"OUYA RIGHT_TRIGGER_BUTTON", O::RIGHT_TRIGGER_BUTTON, 13}, {"OUYA DPAD_UP", O::DPAD_UP, 8},
        {"OUYA DPAD_DOWN", O::DPAD_DOWN, 9}, {"OUYA DPAD_LEFT", O::DPAD_LEFT, 10},
        {"OUYA DPAD_RIGHT", O::DPAD_RIGHT, 11}, {"OUYA HOME", O::HOME_BUTTON, 0x1000012},
        {"OUYA LEFT_ANALOGUE_X", O::LEFT_ANALOGUE_X, 0}, {"OUYA LEFT_ANALOGUE_Y", O::LEFT_ANALOGUE_Y, 1},
        {"OUYA RIGHT_ANALOGUE_X", O::RIGHT_ANALOGUE_X, 5}, {"OUYA RIGHT_ANALOGUE_Y", O::RIGHT_ANALOGUE_Y, 4},
        {"OUYA LEFT_TRIGGER", O::LEFT_TRIGGER, 2}, {"OUYA RIGHT_TRIGGER", O::RIGHT_TRIGGER, 3},
    };
    for (const Entry& e : layouts) EXPECT_EQ(e.value, e.expected) << e.name;

    // Read through a layout, a real controller's buttons and sticks answer by name.
    button(X::START_BUTTON, true);
    axis(X::RIGHT_ANALOGUE_Y, -32767);
    fw::Lib::runFrame();
    EXPECT_TRUE(joy()->pressed(X::START_BUTTON));
    EXPECT_FALSE(joy()->pressed(X::BACK_BUTTON));
    EXPECT_EQ(joy()->getAxis(X::RIGHT_ANALOGUE_Y), -1);
    EXPECT_EQ(joy()->getAxis(X::RIGHT_ANALOGUE_X), 0);
}

} // namespace
