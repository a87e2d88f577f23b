/*
 * Tests for Lib, driven through a fake backend whose clock only moves when Lib waits. Each test
 * installs the fake in SetUp, opens a window, and queues InputRecords in the fake's pending deque.
 * Lib::runFrame then polls those records, turns them into stage events and renders, and the fake's
 * clock advances to the next frame deadline. Errors thrown from callbacks are collected through
 * the uncaught handler, and TearDown's Lib::shutdown clears the state for the next test. Further
 * tests cover the death path, the trace hook, System memory reporting and environment lookup.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.hpp"
#include "platform/Error.hpp"
#include "platform/Lib.hpp"
#include "platform/Multitouch.hpp"
#include "platform/System.hpp"
#include "platform/Timer.hpp"
#include "platform/Trace.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/JoystickEvent.hpp"
#include "platform/events/KeyboardEvent.hpp"
#include "platform/events/MouseEvent.hpp"
#include "platform/events/TimerEvent.hpp"
#include "platform/events/TouchEvent.hpp"
#include "support/Env.hpp"

using fw::Event;
using fw::InputKind;
using fw::InputRecord;
using fw::Lib;

namespace {

// A backend with a virtual clock: waiting moves the clock to the deadline.
struct FakeBackend : fw::Backend {
    // Holds the last WindowConfig given to openWindow, so tests can check what createWindow
    // forwarded.
    fw::WindowConfig config;
    bool opened = false, closed = false, touch = false;
    double now = 1000;  // the Lib's clock starts when the window opens, not at the backend's zero
    // Input queued by a test. pollEvents hands all of it over and empties it, so each record is
    // delivered in exactly one frame.
    std::deque<InputRecord> pending;
    int renders = 0;
    // Virtual clock reading at each render. At 60 fps consecutive entries are 1000/60 ≈ 16.67 ms
    // apart.
    std::vector<double> renderTimes;

    void openWindow(const fw::WindowConfig& c) override { config = c; opened = true; }
    double clockMs() override { return now; }
    // Appends to out rather than replacing it, and keeps the records in queue order.
    void pollEvents(std::vector<InputRecord>& out) override {
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    }
    void render(fw::Stage&) override { ++renders; renderTimes.push_back(now); }
    // Never moves the clock backwards: a deadline already passed leaves now unchanged.
    void waitUntil(double ms) override { now = std::max(now, ms); }
    void closeWindow() override { closed = true; }
    bool supportsTouch() const override { return touch; }

    // Sets only kind, position and button; records that need keyCode, touchId, delta or size are
    // built by hand and pushed directly.
    void feed(InputKind kind, double x = 0, double y = 0, int button = 0) {
        InputRecord r;
        r.kind = kind;
        r.x = x;
        r.y = y;
        r.button = button;
        pending.push_back(r);
    }
};

class LibTest : public ::testing::Test {
protected:
    // The raw pointer is taken before ownership moves into setBackend, so tests can still drive
    // the fake. The handler keeps only the text, so tests can compare the sequence of errors.
    void SetUp() override {
        auto b = std::make_unique<FakeBackend>();
        fake = b.get();
        fw::setBackend(std::move(b));
        Lib::setUncaughtHandler([this](const std::string& text, std::exception_ptr) { errors.push_back(text); });
    }
    // As the first test checks, shutdown clears the root, the package strings, touch support and
    // the backend, so each test starts fresh.
    void TearDown() override { Lib::shutdown(); }

    // Opens a 320×568 window at 60 fps with colour 0x333333; the first test shows the title
    // arrives as "Numbrook".
    void open(Lib::OnCreated onCreated = nullptr) {
        Lib::createWindow(std::move(onCreated), 320, 568, 60, 0x333333, 152, "Numbrook");
    }
    // Records every event of these types reaching the stage.
    void listen(std::initializer_list<const char*> types) {
        for (const char* type : types)
            Lib::stage()->addEventListener(type, [this](Event& e) { seen.push_back(e.get_type()); });
    }

    // Non-owning; valid only while the backend installed in SetUp is alive.
    FakeBackend* fake = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> seen;
};

} // namespace

TEST_F(LibTest, CreateWindowPassesTheConfigurationAndBuildsTheRootBeforeOnCreated) {
    Lib::setPackage("Brackenmoth", "Main", "com.brackenmoth.numbrook", "1.0.0");
    // Set before opening, so Multitouch reports touch support once the window exists.
    fake->touch = true;
    bool called = false;
    open([&] {
        called = true;
        ASSERT_TRUE(Lib::current());
        EXPECT_EQ(Lib::current()->get_stage(), Lib::stage().get());
        EXPECT_EQ(Lib::stage()->get_stageWidth(), 320);
        EXPECT_EQ(Lib::stage()->get_stageHeight(), 568);
        EXPECT_EQ(Lib::stage()->get_color(), 0x333333u);
        EXPECT_EQ(Lib::stage()->get_frameRate(), 60);
    });
    EXPECT_TRUE(called);
    EXPECT_TRUE(fake->opened);
    EXPECT_EQ(fake->config.width, 320);
    EXPECT_EQ(fake->config.height, 568);
    EXPECT_EQ(fake->config.frameRate, 60);
    EXPECT_EQ(fake->config.color, 0x333333u);
    EXPECT_EQ(fake->config.flags, Lib::HARDWARE | Lib::VSYNC | Lib::ALLOW_SHADERS);
    EXPECT_EQ(fake->config.title, "Numbrook");
    EXPECT_EQ(Lib::company(), "Brackenmoth");
    EXPECT_EQ(Lib::file(), "Main");
    EXPECT_TRUE(fw::Multitouch::get_supportsTouchEvents());
    // The backend clock reads 1000 here, yet getTimer is 0: Lib counts from the moment the window
    // opened.
    EXPECT_EQ(Lib::getTimer(), 0);
    EXPECT_THROW(open(), fw::Error);  // one window per run

    // Shutdown also clears the package strings, touch support and the installed backend, as the
    // checks below show.
    Lib::shutdown();
    EXPECT_FALSE(Lib::current());
    EXPECT_EQ(Lib::company(), "");
    EXPECT_FALSE(fw::Multitouch::get_supportsTouchEvents());
    EXPECT_EQ(fw::backend(), nullptr);
}

// Engine-style start-up: an object added to the root inside onCreated gets "addedToStage" at once.
TEST_F(LibTest, FramesDispatchEnterFrameToListenersOnStageAndPaceToTheFrameRate) {
    // onStage joins the root inside onCreated; offStage is never added, so its ENTER_FRAME
    // listener must never fire.
    auto onStage = std::make_shared<fw::Sprite>(), offStage = std::make_shared<fw::Sprite>();
    int stageFrames = 0, spriteFrames = 0, offFrames = 0;
    bool initDone = false;
    onStage->addEventListener(Event::ADDED_TO_STAGE, [&](Event&) { initDone = true; });
    open([&] {
        Lib::current()->addChild(onStage);
        EXPECT_TRUE(initDone);
    });
    Lib::stage()->addEventListener(Event::ENTER_FRAME, [&](Event&) { ++stageFrames; });
    onStage->addEventListener(Event::ENTER_FRAME, [&](Event& e) {
        ++spriteFrames;
        EXPECT_EQ(e.get_target(), onStage.get());
    });
    offStage->addEventListener(Event::ENTER_FRAME, [&](Event&) { ++offFrames; });

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Lib::runFrame());
    EXPECT_EQ(stageFrames, 3);
    EXPECT_EQ(spriteFrames, 3);
    EXPECT_EQ(offFrames, 0);
    EXPECT_EQ(fake->renders, 3);
    ASSERT_EQ(fake->renderTimes.size(), 3u);
    // Three renders span two frame periods: 2 × 1000/60 ≈ 33.33 ms of virtual time.
    EXPECT_NEAR(fake->renderTimes[2] - fake->renderTimes[0], 2 * 1000.0 / 60, 1e-6);
    // Three paced frames take 3 × 16.67 = 50 ms. getTimeStamp reports the same span in seconds.
    EXPECT_NEAR(Lib::getTimer(), 50, 1);
    EXPECT_NEAR(Lib::getTimeStamp(), 0.05, 1e-9);

    // The new rate applies to the next frame, so one frame at 10 fps moves the clock by 1000/10 =
    // 100 ms.
    Lib::stage()->set_frameRate(10);
    double before = fake->now;
    Lib::runFrame();
    EXPECT_NEAR(fake->now - before, 100, 1e-6);
}

TEST_F(LibTest, TimersFireBetweenFramesInOrder) {
    open();
    std::vector<std::string> order;
    fw::Timer timer(4);
    timer.addEventListener(fw::TimerEvent::TIMER, [&](Event&) { order.push_back("timer"); });
    Lib::stage()->addEventListener(Event::ENTER_FRAME, [&](Event&) { order.push_back("frame"); });
    timer.start();
    // Each frame dispatches ENTER_FRAME first; the ticks due before the next deadline follow it
    // (4, 8, 12 and 16 ms, all within 16.67 ms).
    Lib::runFrame();
    Lib::runFrame();
    // 16.7 ms frames with a 4 ms timer: four ticks between the two frames, none lost.
    std::vector<std::string> want = {"frame", "timer", "timer", "timer", "timer", "frame", "timer", "timer",
                                     "timer", "timer"};
    EXPECT_EQ(order, want);
    // Both intervals are counted: 2 frames × 4 ticks = 8.
    EXPECT_EQ(timer.get_currentCount(), 8);
}

TEST_F(LibTest, InputBecomesStageEvents) {
    open();
    // x = 100 and scaleY = 2 are checked at the end, where the pointer's stage position is mapped
    // into this child's space.
    auto child = std::make_shared<fw::Sprite>();
    child->set_x(100);
    child->set_scaleY(2);
    Lib::current()->addChild(child);

    std::vector<fw::MouseEvent> mouse;
    for (const char* type : {fw::MouseEvent::MOUSE_DOWN, fw::MouseEvent::MOUSE_UP, fw::MouseEvent::MOUSE_MOVE,
                             fw::MouseEvent::CLICK, fw::MouseEvent::RIGHT_MOUSE_DOWN, fw::MouseEvent::MOUSE_WHEEL})
        Lib::stage()->addEventListener(type, [&](Event& e) {
            mouse.push_back(static_cast<fw::MouseEvent&>(e));
            EXPECT_EQ(e.get_target(), Lib::stage().get());
        });
    listen({Event::ACTIVATE, Event::DEACTIVATE, Event::RESIZE});
    int keyCode = 0, touchId = -1, joyDevice = -1;
    Lib::stage()->addEventListener(fw::KeyboardEvent::KEY_DOWN,
                                   [&](Event& e) { keyCode = static_cast<fw::KeyboardEvent&>(e).keyCode; });
    Lib::stage()->addEventListener(fw::TouchEvent::TOUCH_BEGIN,
                                   [&](Event& e) { touchId = static_cast<fw::TouchEvent&>(e).touchPointID; });
    Lib::stage()->addEventListener(fw::JoystickEvent::BUTTON_DOWN,
                                   [&](Event& e) { joyDevice = static_cast<fw::JoystickEvent&>(e).device; });

    fake->feed(InputKind::MouseMove, 110, 40);
    fake->feed(InputKind::MouseDown, 120, 50);
    fake->feed(InputKind::MouseUp, 121, 51);
    // Button 2 yields rightMouseDown rather than mouseDown.
    fake->feed(InputKind::MouseDown, 5, 6, 2);
    InputRecord key;
    key.kind = InputKind::KeyDown;
    key.keyCode = 37;
    fake->pending.push_back(key);
    InputRecord touch;
    touch.kind = InputKind::TouchBegin;
    touch.touchId = 4;
    touch.primary = false;  // a second finger: it does not move the pointer
    fake->pending.push_back(touch);
    InputRecord joy;
    joy.kind = InputKind::JoyButtonDown;
    joy.device = 1;
    fake->pending.push_back(joy);
    InputRecord wheel;
    wheel.kind = InputKind::MouseWheel;
    wheel.delta = -3;
    fake->pending.push_back(wheel);
    // Focus loss and gain become deactivate and activate, in queue order.
    fake->feed(InputKind::FocusLost);
    fake->feed(InputKind::FocusGained);
    InputRecord resize;
    resize.kind = InputKind::Resize;
    resize.width = 400;
    resize.height = 300;
    fake->pending.push_back(resize);
    ASSERT_TRUE(Lib::runFrame());

    // Five mouse records give six events, because the up after a down on the same target adds a
    // click right after mouseUp.
    ASSERT_EQ(mouse.size(), 6u);
    EXPECT_EQ(mouse[0].get_type(), "mouseMove");
    EXPECT_FALSE(mouse[0].buttonDown);
    EXPECT_EQ(mouse[1].get_type(), "mouseDown");
    EXPECT_TRUE(mouse[1].buttonDown);
    EXPECT_EQ(mouse[1].stageX, 120);
    EXPECT_EQ(mouse[1].stageY, 50);
    EXPECT_EQ(mouse[2].get_type(), "mouseUp");
    EXPECT_EQ(mouse[3].get_type(), "click");
    EXPECT_EQ(mouse[4].get_type(), "rightMouseDown");
    // The wheel record carries no coordinates. x = 5 comes from the button-2 press, since the
    // non-primary touch queued between them leaves the pointer alone.
    EXPECT_EQ(mouse[5].get_type(), "mouseWheel");
    EXPECT_EQ(mouse[5].delta, -3);
    EXPECT_EQ(mouse[5].stageX, 5);  // the wheel reports at the last pointer position
    EXPECT_EQ(keyCode, 37);
    EXPECT_EQ(touchId, 4);
    EXPECT_EQ(joyDevice, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"deactivate", "activate", "resize"}));
    // A Resize record updates the stage size to the reported window size.
    EXPECT_EQ(Lib::stage()->get_stageWidth(), 400);

    fake->feed(InputKind::MouseMove, 140, 30);
    // Switching to gesture mode stops touch-point events from this frame on.
    fw::Multitouch::set_inputMode(fw::MultitouchInputMode::GESTURE);
    touch.touchId = 9;
    fake->pending.push_back(touch);
    Lib::runFrame();
    // The pointer at (140, 30) maps into the child as ((140 − 100) / 1, 30 / 2) = (40, 15).
    EXPECT_DOUBLE_EQ(child->get_mouseX(), 40);
    EXPECT_DOUBLE_EQ(child->get_mouseY(), 15);
    EXPECT_EQ(touchId, 4);  // touch points only arrive in touch-point mode
}

// Code written for the mouse works by touch: the primary touch presses, moves and releases the
// left button where it is, right after its own touch event; other fingers leave the pointer alone.
TEST_F(LibTest, ThePrimaryTouchDrivesThePointer) {
    open();
    std::vector<std::string> events;
    for (const char* type : {fw::TouchEvent::TOUCH_BEGIN, fw::TouchEvent::TOUCH_MOVE, fw::TouchEvent::TOUCH_END,
                             fw::MouseEvent::MOUSE_DOWN, fw::MouseEvent::MOUSE_MOVE, fw::MouseEvent::MOUSE_UP,
                             fw::MouseEvent::CLICK})
        Lib::stage()->addEventListener(type, [&](Event& e) {
            double x = e.get_type().rfind("touch", 0) == 0 ? static_cast<fw::TouchEvent&>(e).stageX
                                                           : static_cast<fw::MouseEvent&>(e).stageX;
            events.push_back(e.get_type() + "@" + std::to_string(int(x)));
        });
    // All touches share y = 10, so only x tells the events apart in the recorded strings.
    auto touch = [&](InputKind kind, double x, int id, bool primary) {
        InputRecord r;
        r.kind = kind;
        r.x = x;
        r.y = 10;
        r.touchId = id;
        r.primary = primary;
        fake->pending.push_back(r);
    };
    touch(InputKind::TouchBegin, 100, 0, true);
    touch(InputKind::TouchBegin, 200, 1, false);
    touch(InputKind::TouchMove, 210, 1, false);
    touch(InputKind::TouchMove, 110, 0, true);
    touch(InputKind::TouchEnd, 210, 1, false);
    touch(InputKind::TouchEnd, 110, 0, true);
    Lib::runFrame();
    // Each primary-finger event is followed at once by its mouse event. The primary's end adds
    // mouseUp and then click, because press and release hit the same target. The second finger
    // yields touch events only.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "touchBegin@100", "mouseDown@100", "touchBegin@200", "touchMove@210",
                          "touchMove@110", "mouseMove@110", "touchEnd@210", "touchEnd@110", "mouseUp@110",
                          "click@110"}));
    // The pointer follows the primary finger's last position, 110, not the second finger's 210.
    EXPECT_EQ(Lib::stage()->get_pointerX(), 110);

    // Outside touch-point mode no touch event arrives, but the pointer still follows the finger.
    events.clear();
    fw::Multitouch::set_inputMode(fw::MultitouchInputMode::GESTURE);
    touch(InputKind::TouchBegin, 50, 0, true);
    touch(InputKind::TouchEnd, 50, 0, true);
    Lib::runFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"mouseDown@50", "mouseUp@50", "click@50"}));
}

// A row listening for "click" in the capture phase hears clicks on its children.
TEST_F(LibTest, PointerEventsTargetTheObjectUnderThePointerAndBubble) {
    // Pointer tests need a hit area: the label is offset to global x = 6 + 24 = 30.
    open();
    auto row = std::make_shared<fw::Sprite>(), label = std::make_shared<fw::Sprite>();
    Lib::current()->addChild(row);
    row->addChild(label);
    row->set_x(6);
    label->set_x(24);
    // The fill gives the label a 150×14 shape, covering global x 30..180 and y 0..14.
    label->graphics.beginFill(0);
    label->graphics.drawRect(0, 0, 150, 14);

    std::vector<std::string> rowClicks;
    row->addEventListener(fw::MouseEvent::CLICK, [&](Event& e) {
        auto& m = static_cast<fw::MouseEvent&>(e);
        rowClicks.push_back(std::to_string(int(m.localX)) + "," + std::to_string(int(m.localY)));
        EXPECT_EQ(e.get_target(), label.get());
    }, true);
    int stageDowns = 0;
    Lib::stage()->addEventListener(fw::MouseEvent::MOUSE_DOWN, [&](Event&) { ++stageDowns; });

    // The first press-release pair lands inside the label, the second releases outside it, and the
    // third stays on empty stage.
    fake->feed(InputKind::MouseDown, 40, 5);
    fake->feed(InputKind::MouseUp, 41, 6);   // same object: a click
    fake->feed(InputKind::MouseDown, 40, 5);
    fake->feed(InputKind::MouseUp, 300, 300);  // released elsewhere: no click
    fake->feed(InputKind::MouseDown, 300, 300);
    fake->feed(InputKind::MouseUp, 300, 300);  // a click on the stage only
    Lib::runFrame();
    // localX and localY are relative to the label and taken at release: (41 − 30, 6 − 0) = (11,
    // 6).
    EXPECT_EQ(rowClicks, (std::vector<std::string>{"11,6"}));
    EXPECT_EQ(stageDowns, 3);  // every press bubbles up to the stage
}

TEST_F(LibTest, CloseDeactivatesThenEndsTheLoop) {
    int frames = 0;
    std::vector<std::string> order;
    // The full path: create runs the loop until the window closes, then returns.
    Lib::create(
        [&] {
            // Listeners are added inside onCreated because create does not return until the loop
            // has ended.
            Lib::stage()->addEventListener(Event::DEACTIVATE, [&](Event&) { order.push_back("deactivate"); });
            Lib::stage()->addEventListener(Event::ENTER_FRAME, [&](Event&) {
                order.push_back("frame");
                // The Quit queued during the second frame is polled on the next frame. It
                // dispatches deactivate and ends the loop before a third ENTER_FRAME.
                if (++frames == 2) fake->feed(InputKind::Quit);
            });
        },
        320, 568);
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "frame", "deactivate"}));
    EXPECT_TRUE(fake->closed);
    // Once the loop has ended, runFrame reports false.
    EXPECT_FALSE(Lib::runFrame());
}

// A page being hidden gets no further frame: its focus loss is dispatched at once.
TEST_F(LibTest, InputDispatchedBetweenFramesArrivesAtOnceAndNotAfterTheEnd) {
    std::vector<std::string> order;
    // dispatchInput delivers a record outside runFrame. After close it delivers nothing.
    open([&] {
        Lib::stage()->addEventListener(Event::DEACTIVATE, [&](Event&) { order.push_back("deactivate"); });
        Lib::stage()->addEventListener(Event::ENTER_FRAME, [&](Event&) { order.push_back("frame"); });
    });
    Lib::runFrame();
    fw::InputRecord lost;
    lost.kind = InputKind::FocusLost;
    Lib::dispatchInput(lost);
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "deactivate"}));
    Lib::close();
    Lib::dispatchInput(lost);
    // The second dispatch after close added nothing.
    EXPECT_EQ(order.size(), 2u);
}

TEST_F(LibTest, ErrorsFromCallbacksGoToTheUncaughtHandler) {
    // A throw from onCreated reaches the handler, and the stage stays usable for the listeners
    // added below.
    open([] { throw fw::Error("init failed"); });
    int frames = 0;
    Lib::stage()->addEventListener(Event::ENTER_FRAME, [&](Event&) {
        if (++frames == 1) throw std::runtime_error("frame failed");
    });
    fw::Timer timer(1, 1);
    timer.addEventListener(fw::TimerEvent::TIMER, [](Event&) { throw fw::Error("timer failed"); });
    timer.start();
    Lib::stage()->addEventListener(fw::KeyboardEvent::KEY_UP, [](Event&) { throw 42; });
    fake->feed(InputKind::KeyUp);

    EXPECT_TRUE(Lib::runFrame());  // the handler returned, so the loop goes on
    EXPECT_TRUE(Lib::runFrame());
    EXPECT_EQ(frames, 2);
    // The order shows one frame's sequence: queued input first, then ENTER_FRAME, then timer
    // ticks. A thrown value that is not an exception, like the int 42, is reported as "Unknown
    // error".
    EXPECT_EQ(errors, (std::vector<std::string>{"init failed", "Unknown error", "frame failed", "timer failed"}));
}

TEST(LibDeathTest, UncaughtErrorPrintsTextAndStackAndExitsWithOne) {
    // The "threadsafe" style re-runs the test binary for the child, so it starts without state
    // from earlier tests. No uncaught handler is set here, so the default path runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fw::setBackend(std::make_unique<FakeBackend>());
            Lib::createWindow([] { throw fw::Error("Cannot add a Tween object more than once."); }, 10, 10);
        },
        // The text, then the stack (one "[0x...]" address per frame), which ends where the walk
        // does, before a null frame; GoogleTest's simpler expressions on Windows match within a line.
        ::testing::ExitedWithCode(1),
        ::testing::AllOf(::testing::StartsWith("Cannot add a Tween object more than once.\n"),
                         ::testing::ContainsRegex("\\[0x\\w+\\]"),
                         ::testing::Not(::testing::HasSubstr("[0x0]"))));
}

// A resource error prints only its message line with no stack and exits with 1; the pattern is
// anchored at both ends, so nothing else may be printed.
TEST(LibDeathTest, AResourceThatCannotBeHadEndsWithItsOneLineAndNoStack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fw::setBackend(std::make_unique<FakeBackend>());
            Lib::createWindow([] { fw::throwResourceError("Could not load the image asset \"a.png\"."); }, 10, 10);
        },
        ::testing::ExitedWithCode(1), "^Could not load the image asset \"a\\.png\"\\.\n$");
}

TEST(Trace, LinesGoThroughOneReplaceableHook) {
    std::vector<std::string> lines;
    // setTraceHook returns the previous hook, so it can be restored before the assertions.
    fw::TraceHook old = fw::setTraceHook([&](const std::string& file, int line, const std::string& message) {
        lines.push_back(file + ":" + std::to_string(line) + ": " + message);
    });
    // __LINE__ + 1 is the line of FW_TRACE, so the hook must receive the macro's own line.
    int line = __LINE__ + 1;
    FW_TRACE("hello");
    fw::setTraceHook(old);
    // The hook receives the file's base name, not its full path.
    EXPECT_EQ(lines, (std::vector<std::string>{"Lib_test.cpp:" + std::to_string(line) + ": hello"}));

    ::testing::internal::CaptureStdout();
    // With the previous hook back in place, trace writes "file:line: message" to stdout. The
    // percent sign passes through as plain text.
    fw::trace("Main.cpp", 12, "50% done");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Main.cpp:12: 50% done\n");
}

TEST(System, TotalMemoryReportsTheResidentSize) {
    // 8 << 20 = 8,388,608 bytes. Every byte is written, so the pages are resident and totalMemory
    // must exceed that size.
    std::vector<char> block(8 << 20, 1);  // touched, so resident
    EXPECT_GT(fw::System::totalMemory(), static_cast<int32_t>(block.size()));
}

TEST(System, AMemoryProbeAnswersUntilItIsCleared) {
    // setMemoryProbe returns the previous probe. None is installed at first, so old is empty.
    auto old = fw::System::setMemoryProbe([] { return int32_t{1572864}; });
    EXPECT_FALSE(old);
    EXPECT_EQ(fw::System::totalMemory(), 1572864);
    // Clearing returns the probe just installed, and totalMemory falls back to the measured size.
    EXPECT_TRUE(fw::System::setMemoryProbe(nullptr));
    EXPECT_GT(fw::System::totalMemory(), 1572864);
}

// An engine setting is read under its own name first, then under the older name it replaced;
// an empty value counts as unset.
TEST(System, EnvironmentPrefersTheEngineNameThenTheFormerOne) {
    struct Case {
        const char* current;
        const char* former;
        const char* expected;
    };
    // Each case sets or unsets both names; nullptr means unset, and "" shows an empty value
    // counting as unset.
    const Case cases[] = {
        {nullptr, nullptr, nullptr}, {"a", nullptr, "a"}, {nullptr, "b", "b"},
        {"a", "b", "a"},             {"", "b", "b"},      {"", "", nullptr},
    };
    auto put = [](const char* name, const char* value) {
        if (value != nullptr) testsupport::setEnv(name, value);
        else testsupport::unsetEnv(name);
    };
    for (const Case& c : cases) {
        put("CG_TEST_SETTING", c.current);
        put("CG_TEST_FORMER", c.former);
        const char* got = fw::System::environment("CG_TEST_SETTING", "CG_TEST_FORMER");
        EXPECT_EQ(std::string(got != nullptr ? got : "(unset)"),
                  std::string(c.expected != nullptr ? c.expected : "(unset)"))
            << "current " << (c.current ? c.current : "(unset)") << ", former "
            << (c.former ? c.former : "(unset)");
    }
    // Both names are removed so later tests see neither.
    testsupport::unsetEnv("CG_TEST_SETTING");
    testsupport::unsetEnv("CG_TEST_FORMER");
}
