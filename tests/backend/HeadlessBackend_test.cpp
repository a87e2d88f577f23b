/*
 * Drives the framework through HeadlessBackend instead of a real window. The fixture installs the
 * backend with fw::setBackend, opens the window through Lib::createWindow and keeps a raw handle
 * to the backend. Tests then step frames with Lib::runFrame, feeding input or moving the virtual
 * clock through that handle between frames. Fed input is queued and delivered at the next
 * runFrame, and timers follow the backend's clock rather than wall time. A rendered frame can be
 * read as a BitmapData or saved as PNG, and the key tests compare the backend's shorthands with
 * SdlInput's translation of real SDL events.
 */
#include "platform/backend/HeadlessBackend.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/TempDir.hpp"
#include "platform/Error.hpp"
#include "platform/Lib.hpp"
#include "platform/backend/SdlInput.hpp"
#include "platform/Multitouch.hpp"
#include "platform/Timer.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/Event.hpp"
#include "platform/events/MouseEvent.hpp"
#include "platform/events/TimerEvent.hpp"
#include "platform/events/TouchEvent.hpp"

namespace {

using fw::HeadlessBackend;
using fw::Lib;

// Starts the framework on a headless backend with the game's window values.
class HeadlessLib : public ::testing::Test {
protected:
    // Uses default options; tests needing other options call start again, which replaces this
    // instance.
    void SetUp() override { start(HeadlessBackend::Options{}); }
    // Shutdown releases the backend, so headless must not be used after this.
    void TearDown() override { Lib::shutdown(); }

    // Shuts down any earlier instance first, so start can be called twice in one test. The raw
    // pointer is taken before ownership moves into setBackend and stays valid until the next
    // shutdown.
    void start(HeadlessBackend::Options options) {
        Lib::shutdown();
        auto backend = std::make_unique<HeadlessBackend>(options);
        headless = backend.get();
        fw::setBackend(std::move(backend));
        Lib::createWindow([this] { created = true; }, 320, 568, 60.0, 0x333333, 152, "Numbrook");
    }

    // Non-owning handle; the framework owns the backend once setBackend has run.
    HeadlessBackend* headless = nullptr;
    // Set by the createWindow callback; the first test checks that it ran during start.
    bool created = false;
};

// The backend's config must echo each createWindow argument, and the stage takes its size from the
// same width and height.
TEST_F(HeadlessLib, OpensTheWindowThroughLibWithTheGivenValues) {
    EXPECT_TRUE(created);
    EXPECT_TRUE(headless->windowOpen());
    const fw::WindowConfig& c = headless->config();
    EXPECT_EQ(c.width, 320);
    EXPECT_EQ(c.height, 568);
    EXPECT_EQ(c.frameRate, 60.0);
    EXPECT_EQ(c.color, 0x333333u);
    EXPECT_EQ(c.flags, 152);
    EXPECT_EQ(c.title, "Numbrook");
    EXPECT_EQ(Lib::stage()->get_stageWidth(), 320);
    EXPECT_EQ(Lib::stage()->get_stageHeight(), 568);
}

// At 60 frames per second each frame advances virtual time by 1000/60 ms, so 30 frames give about
// 500 ms. A 100 ms timer limited to 3 repeats fires three times and stops, and getTimer read in
// each handler equals the scheduled time exactly: 100, 200, 300.
TEST_F(HeadlessLib, EachFrameTakesOneFramePeriodOfVirtualTimeAndTimersFollowTheClock) {
    int enterFrames = 0;
    Lib::stage()->addEventListener(fw::Event::ENTER_FRAME, [&](fw::Event&) { ++enterFrames; });
    std::vector<int> ticksAt;
    fw::Timer timer(100, 3);
    timer.addEventListener(fw::TimerEvent::TIMER, [&](fw::Event&) { ticksAt.push_back(Lib::getTimer()); });
    timer.start();

    for (int i = 0; i < 30; ++i) ASSERT_TRUE(Lib::runFrame());
    EXPECT_EQ(enterFrames, 30);
    EXPECT_EQ(headless->framesRendered(), 30);
    EXPECT_NEAR(Lib::getTimer(), 500, 1);  // 30 frames at 60 per second
    EXPECT_EQ(ticksAt, (std::vector<int>{100, 200, 300}));
}

TEST_F(HeadlessLib, AdvancingTheClockByHandFiresTimersAtTheNextFrame) {
    // With these options the clock moves only through advance(), so a plain runFrame leaves
    // getTimer at 0.
    start(HeadlessBackend::Options{true, false, false});
    int ticks = 0;
    fw::Timer timer(250);
    timer.addEventListener(fw::TimerEvent::TIMER, [&](fw::Event&) { ++ticks; });
    timer.start();

    ASSERT_TRUE(Lib::runFrame());
    EXPECT_EQ(Lib::getTimer(), 0);  // the clock stands still without advance()
    // A jump of 600 ms passes two 250 ms periods (250 and 500), and the timer fires for both at
    // the next runFrame, giving 2 ticks.
    headless->advance(600);
    ASSERT_TRUE(Lib::runFrame());
    EXPECT_EQ(Lib::getTimer(), 600);
    EXPECT_EQ(ticks, 2);
    headless->advance(-50);  // ignored: the clock never runs backwards
    EXPECT_EQ(headless->clockMs(), 600);
}

// Fed pointer coordinates reach the stage unchanged and in feed order at the next frame. A button
// argument of 2 turns a down into a right-button event.
TEST_F(HeadlessLib, FedPointerEventsReachTheStageInStagePixels) {
    auto sprite = std::make_shared<fw::Sprite>();
    sprite->set_x(100);
    sprite->set_y(50);
    sprite->set_scaleX(2);
    Lib::current()->addChild(sprite);

    struct Seen { std::string type; double stageX, stageY; };
    std::vector<Seen> seen;
    for (const char* type : {fw::MouseEvent::MOUSE_DOWN, fw::MouseEvent::MOUSE_MOVE, fw::MouseEvent::MOUSE_UP,
                             fw::MouseEvent::RIGHT_MOUSE_DOWN}) {
        Lib::stage()->addEventListener(type, [&seen, type](fw::Event& e) {
            auto& m = static_cast<fw::MouseEvent&>(e);
            seen.push_back({type, m.stageX, m.stageY});
        });
    }
    headless->mouseDown(140, 300);
    headless->mouseMove(150.5, 310.25);
    headless->mouseUp(160, 320);
    headless->mouseDown(10, 20, 2);
    ASSERT_TRUE(Lib::runFrame());

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, "mouseDown");
    EXPECT_EQ(seen[0].stageX, 140);
    EXPECT_EQ(seen[0].stageY, 300);
    EXPECT_EQ(seen[1].type, "mouseMove");
    EXPECT_EQ(seen[1].stageX, 150.5);
    EXPECT_EQ(seen[1].stageY, 310.25);
    EXPECT_EQ(seen[2].type, "mouseUp");
    EXPECT_EQ(seen[3].type, "rightMouseDown");
    // The last pointer position, seen through a moved and scaled object.
    EXPECT_EQ(Lib::stage()->get_pointerX(), 10);
    // mouseX undoes the sprite's position and scale, (10 - 100) / 2 = -45; mouseY has scale 1, so
    // 20 - 50 = -30.
    EXPECT_DOUBLE_EQ(sprite->get_mouseX(), (10 - 100) / 2.0);
    EXPECT_DOUBLE_EQ(sprite->get_mouseY(), 20 - 50);
}

// The pointer follows the primary finger here too: it is done above the backends.
TEST_F(HeadlessLib, FedTouchesReachTheStageAndThePrimaryOneMovesThePointer) {
    // These options report touch support, which Multitouch then exposes.
    start(HeadlessBackend::Options{true, true, true});
    EXPECT_TRUE(fw::Multitouch::get_supportsTouchEvents());
    std::vector<std::string> seen;
    for (const char* type : {fw::TouchEvent::TOUCH_BEGIN, fw::TouchEvent::TOUCH_MOVE, fw::TouchEvent::TOUCH_END,
                             fw::MouseEvent::MOUSE_DOWN, fw::MouseEvent::MOUSE_MOVE, fw::MouseEvent::MOUSE_UP}) {
        Lib::stage()->addEventListener(type, [&seen](fw::Event& e) {
            auto* t = dynamic_cast<fw::TouchEvent*>(&e);
            seen.push_back(e.get_type() + (t ? " " + std::to_string(t->touchPointID) : ""));
        });
    }
    // Touch ids default to 0. Finger 1 is fed with the last argument false and gets touch events
    // only, while finger 0 also gets a mouse event right after each touch event. That yields the
    // interleaved list below, and the pointer ends at finger 0's last position, 150.
    headless->touchBegin(140, 300);
    headless->touchBegin(20, 30, 1, false);
    headless->touchMove(150, 310);
    headless->touchEnd(25, 35, 1, false);
    headless->touchEnd(150, 310);
    ASSERT_TRUE(Lib::runFrame());
    EXPECT_EQ(seen, (std::vector<std::string>{"touchBegin 0", "mouseDown", "touchBegin 1", "touchMove 0",
                                               "mouseMove", "touchEnd 1", "touchEnd 0", "mouseUp"}));
    EXPECT_EQ(Lib::stage()->get_pointerX(), 150);
}

// After requestQuit, the next runFrame dispatches DEACTIVATE and returns false without another
// ENTER_FRAME.
TEST_F(HeadlessLib, AQuitRequestDeactivatesThenEndsTheLoop) {
    std::vector<std::string> events;
    Lib::stage()->addEventListener(fw::Event::DEACTIVATE, [&](fw::Event&) { events.push_back("deactivate"); });
    Lib::stage()->addEventListener(fw::Event::ENTER_FRAME, [&](fw::Event&) { events.push_back("enterFrame"); });
    ASSERT_TRUE(Lib::runFrame());
    headless->requestQuit();
    EXPECT_FALSE(Lib::runFrame());
    EXPECT_EQ(events, (std::vector<std::string>{"enterFrame", "deactivate"}));
}

// frame() stays null until a frame has been rasterised. The 20 by 10 box at (100, 200) covers x
// 100..119 and y 200..209. The probes just outside it, (99, 205) and (120, 205), and the two stage
// corners read the stage colour with full alpha.
TEST_F(HeadlessLib, AFrameRendersTheStageColourBehindTheDisplayTree) {
    EXPECT_EQ(headless->frame(), nullptr);
    auto box = std::make_shared<fw::Sprite>();
    box->get_graphics().beginFill(0xFF0000);
    box->get_graphics().drawRect(0, 0, 20, 10);
    box->get_graphics().endFill();
    box->set_x(100);
    box->set_y(200);
    Lib::current()->addChild(box);
    ASSERT_TRUE(Lib::runFrame());

    const std::shared_ptr<fw::BitmapData> frame = headless->frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->get_width(), 320);
    EXPECT_EQ(frame->get_height(), 568);
    struct Probe { int x, y; uint32_t argb; };
    const Probe probes[] = {
        {0, 0, 0xFF333333}, {319, 567, 0xFF333333}, {99, 205, 0xFF333333},
        {100, 200, 0xFFFF0000}, {119, 209, 0xFFFF0000}, {120, 205, 0xFF333333},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(frame->getPixel32(p.x, p.y), p.argb) << "at " << p.x << "," << p.y;
    }

    // A held frame stays as it was; the next render makes a new one.
    box->set_visible(false);
    ASSERT_TRUE(Lib::runFrame());
    // The held frame object is never redrawn, so hiding the box shows up only in the new frame.
    EXPECT_EQ(frame->getPixel32(110, 205), 0xFFFF0000u);
    EXPECT_EQ(headless->frame()->getPixel32(110, 205), 0xFF333333u);
}

// Saving fails before any frame exists and when the target folder is missing, and each error
// message names the path. A saved frame is read back to check its size and background colour.
TEST_F(HeadlessLib, FramesAreSavedAsPngAndFailuresAreReported) {
    testsupport::TempDir dir;
    std::string error;
    EXPECT_FALSE(headless->saveFrame(dir.file("none.png"), &error));
    EXPECT_NE(error.find("none.png"), std::string::npos) << error;

    ASSERT_TRUE(Lib::runFrame());
    ASSERT_TRUE(headless->saveFrame(dir.file("frame.png"), &error)) << error;
    fw::BitmapDataResult back = fw::BitmapData::fromPngFile(dir.file("frame.png"));
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(back.bitmapData->get_width(), 320);
    EXPECT_EQ(back.bitmapData->getPixel32(10, 10), 0xFF333333u);

    EXPECT_FALSE(headless->saveFrame(dir.file("missing/folder/frame.png"), &error));
    EXPECT_NE(error.find("missing/folder/frame.png"), std::string::npos) << error;
}

// With rasterising off, frames are still counted but frame() stays null.
TEST_F(HeadlessLib, FramesCanBeCountedWithoutRasterising) {
    start(HeadlessBackend::Options{false, true, true});
    ASSERT_TRUE(Lib::runFrame());
    EXPECT_EQ(headless->framesRendered(), 1);
    EXPECT_EQ(headless->frame(), nullptr);
    EXPECT_TRUE(headless->supportsTouch());
}

// Every key the SDL backend reports, with and without Shift: the headless shorthand for its code
// gives the record the SDL backend gives, char code included (a letter with char code 0 would read
// as another key in the engine).
TEST(HeadlessKeys, KeyShorthandsGiveTheRecordsOfTheSdlBackend) {
    std::vector<SDL_Keycode> syms;
    for (SDL_Keycode sym = 0; sym < 128; ++sym) syms.push_back(sym);
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) syms.push_back(SDL_SCANCODE_TO_KEYCODE(sc));
    fw::SdlInput sdl;
    HeadlessBackend headless;
    int compared = 0;
    for (SDL_Keycode sym : syms) {
        const int keyCode = fw::keyCodeFromSdl(sym);
        if (keyCode == 0) continue;
        for (Uint16 mod : {Uint16(KMOD_NONE), Uint16(KMOD_LSHIFT)}) {
            SDL_Event e{};
            e.type = SDL_KEYUP;
            e.key.keysym.sym = sym;
            e.key.keysym.mod = mod;
            std::vector<fw::InputRecord> expected, fed;
            sdl.translate(e, expected);
            headless.keyUp(keyCode, mod != KMOD_NONE);
            headless.pollEvents(fed);
            ASSERT_EQ(expected.size(), 1u);
            ASSERT_EQ(fed.size(), 1u);
            EXPECT_EQ(fed[0].kind, fw::InputKind::KeyUp);
            EXPECT_EQ(fed[0].keyCode, expected[0].keyCode);
            EXPECT_EQ(fed[0].charCode, expected[0].charCode) << SDL_GetKeyName(sym) << " mod " << mod;
            EXPECT_EQ(fed[0].shift, expected[0].shift);
            ++compared;
        }
    }
    // This lower bound shows the loop really compared both shift states of many keys instead of
    // skipping nearly all of them.
    EXPECT_GT(compared, 2 * 90);  // letters, digits, punctuation, keypad, F-keys, navigation
}

// keyPress queues a down record and then an up record, each with the same key code, shift flag and
// char code. A shifted character takes its base key's code, so '!' uses 49 like '1'. Newline, tab
// and backspace carry the key codes 13, 9 and 8 as their char codes.
TEST(HeadlessKeys, CharactersAreTypedByTheirKeyWithShiftWhereTheyNeedIt) {
    struct Case { char c; int keyCode; bool shift; int charCode; };
    const Case cases[] = {
        {'d', 68, false, 'd'}, {'D', 68, true, 'D'}, {'1', 49, false, '1'}, {'!', 49, true, '!'},
        {'0', 48, false, '0'}, {' ', 32, false, ' '}, {'\n', 13, false, 13}, {'\t', 9, false, 9},
        {'\b', 8, false, 8}, {'~', 192, true, '~'}, {'"', 222, true, '"'}, {'/', 191, false, '/'},
        {'+', 187, true, '+'}, {'*', 56, true, '*'},
    };
    HeadlessBackend headless;
    for (const Case& c : cases) {
        headless.keyPress(c.c);
        std::vector<fw::InputRecord> fed;
        headless.pollEvents(fed);
        ASSERT_EQ(fed.size(), 2u) << int(c.c);
        EXPECT_EQ(fed[0].kind, fw::InputKind::KeyDown);
        EXPECT_EQ(fed[1].kind, fw::InputKind::KeyUp);
        for (const fw::InputRecord& r : fed) {
            EXPECT_EQ(r.keyCode, c.keyCode) << int(c.c);
            EXPECT_EQ(r.shift, c.shift) << int(c.c);
            EXPECT_EQ(r.charCode, c.charCode) << int(c.c);
        }
    }
    // A character no key types is refused, and a text holding one feeds nothing.
    EXPECT_THROW(headless.keyDown('\x01'), fw::Error);
    EXPECT_THROW(headless.typeText("ok\xC3\xA9"), fw::Error);
    std::vector<fw::InputRecord> fed;
    headless.pollEvents(fed);
    EXPECT_TRUE(fed.empty());
}

} // namespace
