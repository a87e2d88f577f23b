// Input state over steps: held and one-step flags for keys and buttons, typed text, the key-code
// correction, named inputs, the wheel, and the seams to touches and controllers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/NullBackend.hpp"
#include "engine/CGR.hpp"
#include "engine/Statics.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Key.hpp"
#include "platform/Backend.hpp"
#include "platform/Lib.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/Multitouch.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/KeyboardEvent.hpp"
#include "platform/events/MouseEvent.hpp"

using cg::Input;

namespace {

using testsupport::NullBackend;

constexpr int A = 65, B = 66, LEFT = 37, RIGHT = 39, CAPS_LOCK = 20, ANY = -1;

// A key event as a keyboard reports it: letters carry their lower-case character.
fw::KeyboardEvent key(const char* type, int keyCode, bool shift = false, int charCode = -1) {
    if (charCode < 0) charCode = keyCode >= 65 && keyCode <= 90 ? keyCode + 32 : keyCode;
    return fw::KeyboardEvent(type, true, false, charCode, keyCode, 0, false, false, shift);
}
void down(int code, bool shift = false) { Input::onKeyDown(key("keyDown", code, shift)); }
void up(int code) { Input::onKeyUp(key("keyUp", code)); }

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { cg::initStatics(); }
    void TearDown() override {
        fw::Lib::shutdown();
        Input::devices = {};
        cg::initStatics();
    }
    // A stage in CGR::stage, as the engine leaves it on start-up.
    void openStage(bool touch = false) {
        fw::setBackend(std::make_unique<NullBackend>());
        fw::Lib::createWindow([] {}, 320, 568, 60, 0x333333, 152, "Numbrook");
        fw::Multitouch::set_supportsTouchEvents(touch);
        cg::CGR::stage = fw::Lib::stage().get();
    }
};

// One mouse button's four flags, read the same way for left, middle and right.
struct Button {
    void (*down)();
    void (*up)();
    bool *isDown, *isUp, *pressed, *released;
};
const Button BUTTONS[] = {
    {&Input::onMouseDown, &Input::onMouseUp, &Input::mouseDown, &Input::mouseUp,
     &Input::mousePressed, &Input::mouseReleased},
    {&Input::onMiddleMouseDown, &Input::onMiddleMouseUp, &Input::middleMouseDown,
     &Input::middleMouseUp, &Input::middleMousePressed, &Input::middleMouseReleased},
    {&Input::onRightMouseDown, &Input::onRightMouseUp, &Input::rightMouseDown,
     &Input::rightMouseUp, &Input::rightMousePressed, &Input::rightMouseReleased},
};

TEST_F(InputTest, ButtonFlagsOverSteps) {
    // Each case: events before a step (d = down, u = up) and the flags that step sees
    // (held, up, pressed, released), then the flags after Input::update.
    struct Case {
        const char* events;
        bool held, isUp, pressed, released;
    };
    const Case cases[] = {
        {"", false, false, false, false},  // before any event: neither down nor up
        {"d", true, false, true, false},
        {"dd", true, false, true, false},  // a second down without an up is no new press
        {"u", false, true, false, true},   // an up without a down is still reported
        {"du", false, true, true, true},   // both edges seen in the same step
        {"dud", true, false, true, true},
    };
    for (size_t b = 0; b < 3; ++b) {
        const Button& button = BUTTONS[b];
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "button " << b << " events '" << c.events << "'");
            cg::initStatics();
            for (const char* e = c.events; *e; ++e) (*e == 'd' ? button.down : button.up)();
            EXPECT_EQ(*button.isDown, c.held);
            EXPECT_EQ(*button.isUp, c.isUp);
            EXPECT_EQ(*button.pressed, c.pressed);
            EXPECT_EQ(*button.released, c.released);
            Input::update();
            EXPECT_EQ(*button.isDown, c.held);
            EXPECT_EQ(*button.isUp, c.isUp);
            EXPECT_FALSE(*button.pressed);
            EXPECT_FALSE(*button.released);
        }
    }
}

TEST_F(InputTest, AHeldKeyIsPressedOnceAndCheckedUntilReleased) {
    down(A);
    EXPECT_TRUE(Input::pressed(A));
    EXPECT_TRUE(Input::check(A));
    EXPECT_TRUE(Input::pressed(ANY));
    EXPECT_FALSE(Input::pressed(B));
    for (int step = 0; step < 3; ++step) {
        Input::update();
        EXPECT_FALSE(Input::pressed(A));
        EXPECT_FALSE(Input::pressed(ANY));
        EXPECT_TRUE(Input::check(A));
        EXPECT_TRUE(Input::check(ANY));
    }
    up(A);
    EXPECT_TRUE(Input::released(A));
    EXPECT_TRUE(Input::released(ANY));
    EXPECT_FALSE(Input::check(A));
    EXPECT_FALSE(Input::check(ANY));
    Input::update();
    EXPECT_FALSE(Input::released(A));
    // A key-up for a key that is not held records nothing.
    up(B);
    EXPECT_FALSE(Input::released(B));
    // A press and release between two steps: both edges, no longer held.
    down(B);
    up(B);
    EXPECT_TRUE(Input::pressed(B));
    EXPECT_TRUE(Input::released(B));
    EXPECT_FALSE(Input::check(B));
}

TEST_F(InputTest, AutoRepeatTypesAgainButRecordsOnePress) {
    down(A, true);
    down(A, true);
    down(A, true);
    EXPECT_EQ(Input::keyString, "AAA");
    EXPECT_EQ(Input::lastKey, A);
    up(A);
    // One key-down was counted: releasing once leaves no key held.
    EXPECT_FALSE(Input::check(ANY));
}

TEST_F(InputTest, TypedText) {
    struct Case {
        std::vector<int> keys;  // negative: hold Shift for the key with that code
        bool capsHeld;
        std::string text;
    };
    const Case cases[] = {
        {{A, B, 32, 49}, false, "ab 1"},
        {{-A, -50}, false, "A2"},
        {{A}, true, "A"},          // Caps Lock held alone gives capitals
        {{-A}, true, "a"},         // Shift and Caps Lock together give lower case
        {{8, 8, A, 8}, false, ""}, // backspace on empty text stays empty
        {{A, 13, 190, B}, false, "ab"},  // other keys type nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cg::initStatics();
        if (c.capsHeld) down(CAPS_LOCK);
        for (int k : c.keys) {
            down(k < 0 ? -k : k, k < 0);
            up(k < 0 ? -k : k);
        }
        EXPECT_EQ(Input::keyString, c.text);
    }
}

TEST_F(InputTest, TypedTextKeepsAtMost101Characters) {
    for (int i = 0; i < 100; ++i) down(48 + i % 10), up(48 + i % 10);
    EXPECT_EQ(Input::keyString.size(), 100u);
    down(A);
    up(A);
    ASSERT_EQ(Input::keyString.size(), 101u);
    EXPECT_EQ(Input::keyString.front(), '0');
    down(B);
    ASSERT_EQ(Input::keyString.size(), 101u);
    EXPECT_EQ(Input::keyString.front(), '1');
    EXPECT_EQ(Input::keyString.substr(99), "ab");
    // Backspace records a press like any other key.
    down(8);
    EXPECT_TRUE(Input::pressed(8));
    EXPECT_EQ(Input::keyString.size(), 100u);
}

TEST_F(InputTest, KeyCodeCorrection) {
    openStage();
    Input::enable();
    struct Case {
        int charCode, keyCode, corrected;
    };
    const Case cases[] = {
        {0, 64, 45},   {0, 69, -1},   {0, 266, 46},  {48, 224, 48}, {46, 266, 110},
        {44, 266, 110}, {47, 267, 111}, {0, 90, 122}, {126, 233, 192}, {97, 65, 65},
        {0, 13, 13},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Input::keyCode(c.charCode, c.keyCode), c.corrected)
            << c.charCode << "_" << c.keyCode;
    }
    // An ignored event records nothing at all, not even the last key.
    Input::onKeyDown(key("keyDown", B));
    Input::onKeyDown(key("keyDown", 69, false, 0));
    EXPECT_EQ(Input::lastKey, B);
    EXPECT_FALSE(Input::check(69));
    Input::onKeyDown(key("keyDown", 64, false, 0));
    EXPECT_TRUE(Input::check(45));
    EXPECT_EQ(Input::lastKey, 45);
}

TEST_F(InputTest, NamedInputs) {
    EXPECT_FALSE(Input::check("move"));
    EXPECT_FALSE(Input::pressed("move"));
    EXPECT_FALSE(Input::released("move"));
    Input::define("move", {LEFT, RIGHT});
    down(RIGHT);
    EXPECT_TRUE(Input::check("move"));
    EXPECT_TRUE(Input::pressed(cg::InputType::fromLeft("move")));
    Input::update();
    EXPECT_FALSE(Input::pressed("move"));
    up(RIGHT);
    EXPECT_TRUE(Input::released("move"));
    down(LEFT);
    EXPECT_TRUE(Input::check("move"));
    Input::define("move", {A});  // replaces the list
    EXPECT_FALSE(Input::check("move"));
    Input::define("anything", {B, ANY});
    EXPECT_TRUE(Input::check("anything"));
    EXPECT_TRUE(Input::pressed("anything"));
    Input::update();
    EXPECT_FALSE(Input::pressed("anything"));
}

TEST_F(InputTest, EachWheelEventIsReportedOnce) {
    fw::MouseEvent wheel("mouseWheel");
    wheel.delta = 3;
    Input::onMouseWheel(wheel);
    wheel.delta = -1;
    Input::onMouseWheel(wheel);
    Input::update();  // the step end does not clear the wheel
    EXPECT_EQ(Input::get_mouseWheelDelta(), -1);
    EXPECT_EQ(Input::get_mouseWheelDelta(), 0);
}

TEST_F(InputTest, EnableRegistersOnceAndOnlyWithAStage) {
    Input::enable();
    EXPECT_FALSE(Input::get_enabled());
    openStage();
    Input::enable();
    Input::enable();
    EXPECT_TRUE(Input::get_enabled());
    auto e = key("keyDown", A);
    fw::Lib::stage()->dispatchEvent(e);
    EXPECT_EQ(Input::keyString, "a");
    fw::MouseEvent press("mouseDown");
    fw::Lib::stage()->dispatchEvent(press);
    EXPECT_TRUE(Input::mousePressed);
    fw::MouseEvent release("rightMouseUp");
    fw::Lib::stage()->dispatchEvent(release);
    EXPECT_TRUE(Input::rightMouseReleased);
}

TEST_F(InputTest, TouchesAndControllersAreReachedThroughTheirHooks) {
    for (bool touch : {false, true}) {
        SCOPED_TRACE(touch);
        TearDown();
        openStage(touch);
        int touchEvents = 0, touchSteps = 0, joyEvents = 0, joySteps = 0;
        Input::devices.onTouchBegin = [&](fw::Event&) { ++touchEvents; };
        Input::devices.onJoyButtonDown = [&](fw::Event&) { ++joyEvents; };
        Input::devices.updateTouches = [&] { ++touchSteps; };
        Input::devices.updateJoysticks = [&] { ++joySteps; };
        Input::enable();
        EXPECT_EQ(Input::multiTouchSupported, touch);
        fw::Event begin("touchBegin");
        fw::Lib::stage()->dispatchEvent(begin);
        fw::Event button("buttonDown");
        fw::Lib::stage()->dispatchEvent(button);
        Input::update();
        EXPECT_EQ(touchEvents, touch ? 1 : 0);
        EXPECT_EQ(touchSteps, touch ? 1 : 0);
        EXPECT_EQ(joyEvents, 1);
        EXPECT_EQ(joySteps, 1);
    }
}

// Keys fed to the headless backend pass the whole way: record, stage event, key-code correction.
// Fed with char code 0, D read as LEFT, P as F1, A as END, and E was dropped.
TEST_F(InputTest, KeysFedThroughTheHeadlessShorthandsReadAsThemselves) {
    using cg::Key;
    auto backend = std::make_unique<fw::HeadlessBackend>(fw::HeadlessBackend::Options{false, true, false});
    fw::HeadlessBackend* headless = backend.get();
    fw::setBackend(std::move(backend));
    fw::Lib::createWindow([] {}, 320, 568, 60, 0x333333, 0, "Keys");
    cg::CGR::stage = fw::Lib::stage().get();
    Input::enable();

    const int keys[] = {
        Key::D, Key::P, Key::A, Key::E, Key::F, Key::H, Key::I, Key::Z, Key::DIGIT_0, Key::DIGIT_5,
        Key::DIGIT_9, Key::SPACE, Key::ENTER, Key::LEFT, Key::UP, Key::RIGHT, Key::DOWN, Key::F1,
        Key::F12, Key::ESCAPE, Key::BACKSPACE, Key::TAB, Key::SHIFT, Key::DELETE, Key::INSERT,
        Key::HOME, Key::END, Key::PAGE_UP, Key::NUMPAD_0, Key::NUMPAD_5, Key::NUMPAD_DECIMAL,
        Key::TILDE, Key::LEFT_SQUARE_BRACKET, Key::RIGHT_SQUARE_BRACKET,
    };
    for (int key : keys) {
        SCOPED_TRACE(Key::nameOfKey(key));
        headless->keyDown(key);
        ASSERT_TRUE(fw::Lib::runFrame());
        EXPECT_TRUE(Input::pressed(key));
        EXPECT_TRUE(Input::check(key));
        EXPECT_EQ(Input::lastKey, key);
        Input::update();
        headless->keyUp(key);
        ASSERT_TRUE(fw::Lib::runFrame());
        EXPECT_TRUE(Input::released(key));
        EXPECT_FALSE(Input::check(Key::ANY));
        Input::update();
    }

    // By character, Shift included: the typed text and the keys pressed.
    Input::keyString.clear();
    headless->typeText("Dap E2");
    ASSERT_TRUE(fw::Lib::runFrame());
    EXPECT_EQ(Input::keyString, "Dap E2");
    for (int key : {Key::D, Key::A, Key::P, Key::E, Key::SPACE, Key::DIGIT_2}) {
        EXPECT_TRUE(Input::pressed(key)) << Key::nameOfKey(key);
    }
    EXPECT_FALSE(Input::pressed(Key::LEFT));
    EXPECT_FALSE(Input::pressed(Key::END));
    EXPECT_FALSE(Input::pressed(Key::F1));
}

} // namespace
