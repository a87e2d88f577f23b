#include "platform/backend/SdlInput.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/Env.hpp"

namespace {

using fw::InputKind;
using fw::InputRecord;

TEST(SdlKeyCodes, MapToTheFrameworkCodes) {
    struct Case { SDL_Keycode sym; int code; };
    const Case cases[] = {
        {SDLK_a, 65}, {SDLK_z, 90}, {SDLK_0, 48}, {SDLK_9, 57}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13},
        {SDLK_SPACE, 32}, {SDLK_LEFT, 37}, {SDLK_UP, 38}, {SDLK_RIGHT, 39}, {SDLK_DOWN, 40},
        {SDLK_F1, 112}, {SDLK_F12, 123}, {SDLK_F15, 126}, {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},
        {SDLK_LSHIFT, 16}, {SDLK_RCTRL, 17}, {SDLK_LALT, 18}, {SDLK_CAPSLOCK, 20}, {SDLK_ESCAPE, 27},
        {SDLK_PAGEUP, 33}, {SDLK_PAGEDOWN, 34}, {SDLK_END, 35}, {SDLK_HOME, 36}, {SDLK_INSERT, 45},
        {SDLK_DELETE, 46}, {SDLK_KP_0, 96}, {SDLK_KP_9, 105}, {SDLK_KP_MULTIPLY, 106},
        {SDLK_KP_PLUS, 107}, {SDLK_KP_MINUS, 109}, {SDLK_KP_PERIOD, 110}, {SDLK_KP_DIVIDE, 111},
        {SDLK_LGUI, 15}, {SDLK_BACKQUOTE, 192}, {SDLK_LEFTBRACKET, 219}, {SDLK_RIGHTBRACKET, 221},
        {SDLK_SEMICOLON, 186}, {SDLK_QUOTE, 222}, {SDLK_VOLUMEUP, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(fw::keyCodeFromSdl(c.sym), c.code) << SDL_GetKeyName(c.sym);
}

TEST(SdlKeyCodes, CharCodesFollowShiftAndCapsLock) {
    struct Case { SDL_Keycode sym; Uint16 mod; int charCode; };
    const Case cases[] = {
        {SDLK_a, KMOD_NONE, 'a'}, {SDLK_a, KMOD_LSHIFT, 'A'}, {SDLK_a, KMOD_CAPS, 'A'},
        {SDLK_a, KMOD_CAPS | KMOD_RSHIFT, 'a'},
        // Letters carry their character with Control held: a letter reported with char code 0
        // would be taken for a navigation key by the engine's key correction.
        {SDLK_e, KMOD_LCTRL, 'e'}, {SDLK_p, KMOD_LALT, 'p'},
        {SDLK_1, KMOD_NONE, '1'}, {SDLK_1, KMOD_SHIFT, '!'}, {SDLK_SPACE, KMOD_NONE, ' '},
        {SDLK_RETURN, KMOD_NONE, 13}, {SDLK_KP_5, KMOD_NONE, '5'}, {SDLK_LEFT, KMOD_NONE, 0},
        {SDLK_F1, KMOD_NONE, 0}, {SDLK_LSHIFT, KMOD_SHIFT, 0}, {SDLK_SLASH, KMOD_SHIFT, '?'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fw::charCodeFromSdl(c.sym, c.mod), c.charCode) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
}

SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod, bool repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event buttonEvent(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

SDL_Event fingerEvent(Uint32 type, float x, float y, SDL_TouchID touch = 1, SDL_FingerID finger = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = finger;
    e.tfinger.pressure = 0.5f;
    return e;
}

TEST(SdlInputTranslation, KeysIncludingAutoRepeatBecomeKeyRecords) {
    fw::SdlInput input;
    std::vector<InputRecord> out;
    input.translate(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, false), out);
    input.translate(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, true), out);
    input.translate(keyEvent(SDL_KEYUP, SDLK_a, KMOD_NONE, false), out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, InputKind::KeyDown);
    EXPECT_EQ(out[0].keyCode, 65);
    EXPECT_EQ(out[0].charCode, 'A');
    EXPECT_TRUE(out[0].shift);
    EXPECT_FALSE(out[0].ctrl);
    EXPECT_EQ(out[1].kind, InputKind::KeyDown);
    EXPECT_EQ(out[2].kind, InputKind::KeyUp);
    EXPECT_EQ(out[2].charCode, 'a');
}

TEST(SdlInputTranslation, MouseButtonsWheelAndMotionInStagePixels) {
    fw::SdlInput input;
    // A window twice the stage's size (a scaled window): window points halve into stage pixels.
    input.setWindowToStage(640, 1136, 320, 568);
    std::vector<InputRecord> out;
    input.translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 400), out);
    input.translate(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 10, 20), out);
    input.translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 0), out);
    input.translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 0, 0), out);  // not a framework button
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 50;
    input.translate(motion, out);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    input.translate(wheel, out);

    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].kind, InputKind::MouseDown);
    EXPECT_EQ(out[0].button, 0);
    EXPECT_EQ(out[0].x, 100);
    EXPECT_EQ(out[0].y, 200);
    EXPECT_EQ(out[1].kind, InputKind::MouseUp);
    EXPECT_EQ(out[1].button, 1);
    EXPECT_EQ(out[2].button, 2);
    EXPECT_EQ(out[3].kind, InputKind::MouseMove);
    EXPECT_EQ(out[3].x, 50);
    EXPECT_EQ(out[3].y, 25);
    EXPECT_EQ(out[4].kind, InputKind::MouseWheel);
    EXPECT_EQ(out[4].delta, -2);  // flipped wheels report the other way round
    EXPECT_EQ(out[4].x, 50);      // at the pointer
}

TEST(SdlInputTranslation, ATapArrivesOnceAndTouchOnlyWithATouchDevice) {
    fw::SdlInput input;
    input.setWindowToStage(320, 568, 320, 568);
    std::vector<InputRecord> out;
    // Without a touch device: fingers are ignored; SDL's mouse copies of touches always are.
    input.translate(fingerEvent(SDL_FINGERDOWN, 0.5f, 0.5f), out);
    input.translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 160, 284, SDL_TOUCH_MOUSEID), out);
    EXPECT_TRUE(out.empty());

    // A device found between the frame's look for one and its first finger: that finger counts.
    testsupport::setEnv("CINDERGRID_TOUCH", "1");
    input.translate(fingerEvent(SDL_FINGERDOWN, 0.5f, 0.25f), out);
    testsupport::unsetEnv("CINDERGRID_TOUCH");
    EXPECT_TRUE(input.touchEnabled());
    input.translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 160, 142, SDL_TOUCH_MOUSEID), out);
    input.translate(fingerEvent(SDL_FINGERMOTION, 0.25f, 0.25f), out);
    input.translate(fingerEvent(SDL_FINGERUP, 0.25f, 0.25f), out);
    input.translate(fingerEvent(SDL_FINGERDOWN, 0.1f, 0.1f, SDL_MOUSE_TOUCHID), out);  // mouse as touch
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, InputKind::TouchBegin);
    EXPECT_EQ(out[0].x, 160);
    EXPECT_EQ(out[0].y, 142);
    EXPECT_EQ(out[0].touchId, 0);  // SDL's finger 7 is the first touch point
    EXPECT_FLOAT_EQ(float(out[0].pressure), 0.5f);
    EXPECT_TRUE(out[0].primary);
    EXPECT_EQ(out[1].kind, InputKind::TouchMove);
    EXPECT_EQ(out[1].x, 80);
    EXPECT_EQ(out[2].kind, InputKind::TouchEnd);

    // A second finger that lands while the first is down is not the primary one.
    out.clear();
    input.translate(fingerEvent(SDL_FINGERDOWN, 0.1f, 0.1f, 1, 1), out);
    input.translate(fingerEvent(SDL_FINGERDOWN, 0.2f, 0.2f, 1, 2), out);
    input.translate(fingerEvent(SDL_FINGERUP, 0.1f, 0.1f, 1, 1), out);
    input.translate(fingerEvent(SDL_FINGERMOTION, 0.3f, 0.3f, 1, 2), out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_TRUE(out[0].primary);
    EXPECT_FALSE(out[1].primary);
    EXPECT_TRUE(out[2].primary);
    EXPECT_FALSE(out[3].primary);
}

// Touch point ids stay small and a lift frees its id only for later frames, so that a lift and
// another finger's press between the same two steps never merge into one touch.
TEST(SdlInputTranslation, FingersGetSmallIdsReusedOnlyInALaterFrame) {
    // Events: d (down), m (move), u (up) of a finger letter; a lower-case finger lies on touch
    // device 1, an upper-case one on device 2 with the same finger id. "|" ends a frame.
    // Expected: the touch point id of every record that comes out, "|" between frames.
    struct Case { const char* events; const char* ids; };
    const Case cases[] = {
        {"da db dc", "012"},
        {"da | ua db", "0|01"},            // freed in this frame: not handed out yet
        {"da | ua | db", "0|0|0"},          // freed in an earlier frame: reused
        {"da db | ua | dc dd", "01|0|02"},  // lowest free id first
        {"da db | ub ua dc | dd", "01|102|0"},
        {"da dA ma mA", "0101"},            // equal finger ids on two devices stay apart
        {"ma ua | da ma ua", "|000"},       // fingers never seen down are dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        fw::SdlInput input;
        input.setWindowToStage(320, 568, 320, 568);
        input.setTouchEnabled(true);
        std::vector<InputRecord> out;
        std::string ids;
        std::string events = c.events;
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i] == '|') {
                for (const auto& r : out) ids += char('0' + r.touchId);
                out.clear();
                ids += '|';
                input.endFrame();
                continue;
            }
            if (events[i] == ' ') continue;
            const char what = events[i], finger = events[++i];
            const Uint32 type = what == 'd' ? SDL_FINGERDOWN : what == 'u' ? SDL_FINGERUP : SDL_FINGERMOTION;
            const bool second = finger >= 'A' && finger <= 'Z';
            input.translate(fingerEvent(type, 0.5f, 0.5f, second ? 2 : 1, std::tolower(finger)), out);
        }
        for (const auto& r : out) ids += char('0' + r.touchId);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(SdlInputTranslation, WindowEventsBecomeFocusResizeAndOneQuit) {
    fw::SdlInput input;
    std::vector<InputRecord> out;
    auto windowEvent = [](Uint8 event, int d1 = 0, int d2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        e.window.data1 = d1;
        e.window.data2 = d2;
        return e;
    };
    input.translate(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), out);
    input.translate(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), out);
    input.translate(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 600), out);
    input.translate(windowEvent(SDL_WINDOWEVENT_MOVED, 5, 5), out);
    input.translate(windowEvent(SDL_WINDOWEVENT_CLOSE), out);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    input.translate(quit, out);  // SDL follows the last window's close with a quit: one is enough

    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].kind, InputKind::FocusLost);
    EXPECT_EQ(out[1].kind, InputKind::FocusGained);
    EXPECT_EQ(out[2].kind, InputKind::Resize);
    EXPECT_EQ(out[2].width, 400);
    EXPECT_EQ(out[2].height, 600);
    EXPECT_EQ(out[3].kind, InputKind::Quit);
}

TEST(SdlInputTranslation, JoystickEventsCarryDeviceIdAndValues) {
    fw::SdlInput input;
    std::vector<InputRecord> out;
    SDL_Event e{};
    e.type = SDL_JOYHATMOTION;
    e.jhat.which = 3;
    e.jhat.hat = 0;
    e.jhat.value = SDL_HAT_LEFTDOWN;
    input.translate(e, out);
    e = SDL_Event{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = 3;
    e.jbutton.button = 5;
    input.translate(e, out);
    e = SDL_Event{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.which = 3;  // not opened here: only the moved axis is known
    e.jaxis.axis = 1;
    e.jaxis.value = -32768;
    input.translate(e, out);

    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, InputKind::JoyHatMove);
    EXPECT_EQ(out[0].device, 3);
    EXPECT_EQ(out[0].x, -1);
    EXPECT_EQ(out[0].y, 1);
    EXPECT_EQ(out[1].kind, InputKind::JoyButtonDown);
    EXPECT_EQ(out[1].id, 5);
    EXPECT_EQ(out[2].kind, InputKind::JoyAxisMove);
    EXPECT_EQ(out[2].id, 1);
    ASSERT_EQ(out[2].axes.size(), 2u);
    EXPECT_EQ(out[2].axes[0], 0);
    EXPECT_EQ(out[2].axes[1], -1);  // clamped, never below -1
    EXPECT_EQ(out[2].y, -1);
}

} // namespace
