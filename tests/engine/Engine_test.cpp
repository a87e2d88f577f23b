// The frame loop: fixed and variable step timing, pausing, the scene stack and switch order,
// stage resize and the frame-rate statistic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Scene.hpp"
#include "engine/Screen.hpp"
#include "engine/Statics.hpp"
#include "engine/input/Input.hpp"
#include "platform/Backend.hpp"
#include "platform/Error.hpp"
#include "platform/Lib.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/Event.hpp"
#include "platform/events/KeyboardEvent.hpp"

using cg::CGR;
using cg::Engine;
using cg::Input;

namespace {

// A backend whose clock the test sets; it draws nothing and delivers no input.
double gNow = 0;
// Time exists only as gNow, which the tests advance by hand. waitUntil only moves the clock
// forward, so a wait never stalls a test.
class ClockBackend : public fw::Backend {
public:
    void openWindow(const fw::WindowConfig&) override {}
    double clockMs() override { return gNow; }
    void pollEvents(std::vector<fw::InputRecord>&) override {}
    void render(fw::Stage&) override {}
    void waitUntil(double ms) override {
        if (gNow < ms) gNow = ms;
    }
};

// Records the engine's calls into it.
class RecordingScene : public cg::Scene {
public:
    // log may be null, and then note records nothing; startWithScene relies on this.
    RecordingScene(std::string name, std::vector<std::string>* log)
        : _name(std::move(name)), _log(log) {}
    void begin() override { note("begin"); }
    void end() override { note("end"); }
    void updateLists(bool shouldAdd) override {
        note(shouldAdd ? "lists+" : "lists-");
        cg::Scene::updateLists(shouldAdd);
    }
    // Stores the CGR::elapsed each update sees before delegating, so a test counts steps with
    // elapsed.size() and reads each step's length.
    void update() override {
        elapsed.push_back(CGR::elapsed);
        cg::Scene::update();
    }
    void render() override {
        ++renders;
        cg::Scene::render();
    }
    void focusGained() override { note("focusGained"); }
    void focusLost() override { note("focusLost"); }

    std::vector<double> elapsed;
    int renders = 0;

private:
    // Entries read as "<scene name>.<call>", for example "a.begin", which the order tests compare
    // against.
    void note(const char* what) {
        if (_log) _log->push_back(_name + "." + what);
    }
    std::string _name;
    std::vector<std::string>* _log;
};

class EngineTest : public ::testing::Test {
protected:
    // Every test gets a fresh window and statics, and TearDown undoes them, because CGR and the
    // library state are global.
    void SetUp() override { open(); }
    void TearDown() override { close(); }

    void open() {
        cg::initStatics();
        // The clock starts at a nonzero time; the frame-rate test depends on a clock of 0 meaning
        // that no frame has happened yet.
        gNow = 1000;
        fw::setBackend(std::make_unique<ClockBackend>());
        // The 320 x 568 window at 60 fps is what later tests read back as CGR::windowWidth,
        // CGR::windowHeight and the assigned frame rate.
        fw::Lib::createWindow([] {}, 320, 568, 60, 0x333333, 152, "Numbrook");
    }
    void close() {
        // The engine is dropped before the library shuts down, and the statics are reset last, so
        // no CGR pointer outlives the objects it points to.
        engine.reset();
        fw::Lib::shutdown();
        cg::initStatics();
    }
    // A fresh window and statics, for table cases.
    void restart() {
        close();
        open();
    }

    // Starts an engine with a recording scene current (after one update) and the clock at `now`.
    std::shared_ptr<RecordingScene> startWithScene(double frameRate, bool fixed,
                                                   int width = 1242, int height = 2208) {
        // set_scene only queues the scene, so the single update makes it current. elapsed is then
        // cleared so step counts start at zero; renders stays 0 because only update has run.
        engine = std::make_shared<Engine>(width, height, frameRate, fixed);
        Engine::start(engine);
        auto scene = std::make_shared<RecordingScene>("s", nullptr);
        engine->set_scene(scene);
        engine->update();
        scene->elapsed.clear();
        return scene;
    }

    std::shared_ptr<Engine> engine;
};

TEST_F(EngineTest, StartingAddsTheEngineToTheRootAndFillsCgr) {
    // Constructing the engine already sets CGR::engine, but the stage and the other CGR fields
    // stay unset until Engine::start, which also puts the engine under the library's root clip.
    engine = std::make_shared<Engine>(1242, 2208);
    EXPECT_EQ(CGR::engine, engine.get());
    EXPECT_EQ(CGR::stage, nullptr);
    Engine::start(engine);
    EXPECT_EQ(engine->get_parent(), fw::Lib::current().get());
    EXPECT_EQ(CGR::stage, fw::Lib::stage().get());
    EXPECT_EQ(CGR::assignedFrameRate, 60);
    EXPECT_EQ(CGR::width, 1242);
    EXPECT_EQ(CGR::height, 2208);
    EXPECT_EQ(CGR::windowWidth, 320);
    EXPECT_EQ(CGR::windowHeight, 568);
    EXPECT_NE(CGR::randomSeed, 0);
    EXPECT_TRUE(CGR::entity);
    EXPECT_TRUE(Input::get_enabled());
    EXPECT_EQ(fw::Lib::stage()->get_align(), "TOP_LEFT");
    EXPECT_EQ(fw::Lib::stage()->get_scaleMode(), "NO_SCALE");
    EXPECT_EQ(fw::Lib::stage()->get_frameRate(), 60);
}

// Fixed step: the clock accumulates into steps of 1000 / frame rate ms, at most 6 a tick.
TEST_F(EngineTest, FixedStepRunsWholeStepsFromTheClock) {
    struct Case {
        double frameRate;
        double advanceMs;
        size_t steps;
        double remainder;  // left in the accumulator for the next tick
    };
    const double r60 = 1000.0 / 60;
    // At 50 fps a 200 ms stall is cut to 6 × 20 = 120 ms, which is exactly six steps with nothing
    // left. At 60 fps, 40 ms gives two 16.67 ms steps with 6.67 ms left over, and 17 ms gives one
    // step with 0.33 ms left.
    const Case cases[] = {
        // A 200 ms stall is capped at 6 x 1000/60 ms; rounding leaves one step just short.
        {60, 200, 5, r60},
        {50, 200, 6, 0},   // capped at 120 ms: exactly 6 steps
        {60, 40, 2, 40 - 2 * r60},
        {60, 17, 1, 17 - r60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameRate << " fps, " << c.advanceMs << " ms");
        // Each row needs a fresh accumulator and clock; otherwise a remainder from the previous
        // row would add to this tick.
        restart();
        auto scene = startWithScene(c.frameRate, true);
        double rate = 1000 / c.frameRate;
        gNow += c.advanceMs;
        engine->onTimer();
        EXPECT_EQ(scene->elapsed.size(), c.steps);
        // Every step reports one step length in seconds, however many steps the tick ran.
        for (double e : scene->elapsed) EXPECT_DOUBLE_EQ(e, rate * 0.001);
        // One render per tick, whether it ran one step or five.
        EXPECT_EQ(scene->renders, 1);
        EXPECT_NEAR(engine->get_delta(), c.remainder, 1e-9);
        // After a tick the accumulator always holds less than one step.
        EXPECT_LT(engine->get_delta(), rate);
        if (c.remainder == 0) {
            EXPECT_EQ(engine->get_delta(), 0);
        }
    }
}

TEST_F(EngineTest, FixedStepTickShorterThanAStepOnlyAccumulates) {
    auto scene = startWithScene(60, true);
    EXPECT_DOUBLE_EQ(engine->get_rate(), 1000.0 / 60);
    // The cap is six steps, 100 ms at 60 fps.
    EXPECT_DOUBLE_EQ(engine->get_skip(), 6 * (1000.0 / 60));
    Input::mousePressed = true;
    gNow += 10;
    engine->onTimer();
    EXPECT_TRUE(scene->elapsed.empty());
    EXPECT_EQ(scene->renders, 0);
    EXPECT_EQ(engine->get_delta(), 10);
    // A tick that completes no step leaves the input edge for the next step.
    EXPECT_TRUE(Input::mousePressed);
    // The second 10 ms brings the accumulator to 20 ms, which is at least 16.67 ms, so one step
    // runs and the input edge is cleared after it.
    gNow += 10;
    engine->onTimer();
    EXPECT_EQ(scene->elapsed.size(), 1u);
    EXPECT_FALSE(Input::mousePressed);
}

TEST_F(EngineTest, FixedStepScalesElapsedByRate) {
    auto scene = startWithScene(60, true);
    // The time scale changes only the elapsed each step reports, not how many steps run: 17 ms
    // still gives one step, reported as 16.67 × 0.5 / 1000 s.
    CGR::rate = 0.5;
    gNow += 17;
    engine->onTimer();
    ASSERT_EQ(scene->elapsed.size(), 1u);
    EXPECT_DOUBLE_EQ(scene->elapsed[0], 1000.0 / 60 * 0.5 * 0.001);
}

// Variable step: the frame time is capped at 0.0333 s before the time scale applies.
TEST_F(EngineTest, VariableStepCapsElapsedBeforeTheTimeScale) {
    struct Case {
        double gapMs;
        double rate;
        double elapsed;
    };
    const Case cases[] = {
        {100, 1, 0.0333}, {10, 1, 0.010}, {100, 2, 0.0666}, {10, 2, 0.020}, {33, 0.5, 0.0165},
    };
    auto scene = startWithScene(60, false);
    fw::Event frame(fw::Event::ENTER_FRAME);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gapMs);
        CGR::rate = c.rate;
        gNow += c.gapMs;
        // In variable-step mode, frames arrive through onEnterFrame rather than onTimer.
        engine->onEnterFrame(frame);
        EXPECT_NEAR(scene->elapsed.back(), c.elapsed, 1e-12);
    }
}

TEST_F(EngineTest, PausedTicksSkipUpdateAndRenderButClearInput) {
    // Both modes run every check, with a restart between them so the first pass leaves no state
    // behind.
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        restart();
        auto scene = startWithScene(60, fixed);
        engine->paused = true;
        Input::mousePressed = true;
        Input::onKeyDown(fw::KeyboardEvent("keyDown", true, false, 'a', 65));
        gNow += 17;
        if (fixed) engine->onTimer();
        else {
            fw::Event frame(fw::Event::ENTER_FRAME);
            engine->onEnterFrame(frame);
        }
        EXPECT_TRUE(scene->elapsed.empty());
        EXPECT_EQ(scene->renders, 0);
        // A paused tick still clears the per-frame edges: the mouse press and the key's
        // pressed(65) are gone, but check(65) shows the key is still held.
        EXPECT_FALSE(Input::mousePressed);
        EXPECT_FALSE(Input::pressed(65));
        EXPECT_TRUE(Input::check(65));
    }
}

TEST_F(EngineTest, FrameRateIsTheMeanOfTheLastTenFrames) {
    engine = std::make_shared<Engine>(1242, 2208);
    Engine::start(engine);
    gNow += 5;  // a clock of 0 means "no frame yet"
    // The first render has no earlier frame to measure against, so it records 0.
    engine->render();
    EXPECT_EQ(engine->get_frameList(), std::vector<int>{0});
    for (int i = 0; i < 10; ++i) {
        gNow += 16;
        engine->render();
    }
    EXPECT_EQ(engine->get_frameList().size(), 10u);
    // Ten 16 ms frames fill the ten-entry list and push out that 0, giving a mean of 16 ms, which
    // is 62.5 fps.
    EXPECT_DOUBLE_EQ(CGR::frameRate, 62.5);
    gNow += 26;
    engine->render();
    // The 26 ms frame replaces the oldest 16 ms one: (9 × 16 + 26) / 10 = 17 ms, about 58.8 fps.
    EXPECT_DOUBLE_EQ(CGR::frameRate, 1000.0 / ((16 * 9 + 26) / 10.0));
}

TEST_F(EngineTest, NullScenesAreRejected) {
    engine = std::make_shared<Engine>(1242, 2208);
    // Null scenes throw fw::Error and leave the stack empty, and popping an empty stack returns
    // null.
    EXPECT_THROW(engine->pushScene(nullptr), fw::Error);
    EXPECT_THROW(engine->set_scene(nullptr), fw::Error);
    EXPECT_TRUE(engine->get_scenes().empty());
    EXPECT_EQ(engine->popScene(), nullptr);
}

TEST_F(EngineTest, SceneSwitchOrder) {
    std::vector<std::string> log;
    engine = std::make_shared<Engine>(1242, 2208);
    Engine::start(engine);
    auto initial = engine->get_scene();
    auto a = std::make_shared<RecordingScene>("a", &log);
    auto b = std::make_shared<RecordingScene>("b", &log);

    engine->set_scene(a);
    EXPECT_EQ(engine->get_scene(), initial);  // queued until the next update
    engine->update();
    EXPECT_EQ(engine->get_scene(), a);
    EXPECT_EQ(CGR::camera, a->camera);
    EXPECT_EQ(a->sprite->get_parent(), engine.get());
    // The incoming scene flushes its lists, then begins, then the update itself runs an add pass
    // and a remove pass.
    EXPECT_EQ(log, (std::vector<std::string>{"a.lists+", "a.begin", "a.lists+", "a.lists-"}));

    log.clear();
    engine->set_scene(b);
    engine->update();
    // The outgoing scene flushes its lists both before and after end. The incoming scene then
    // flushes, begins and gets the usual update passes, while its sprite replaces the old one
    // under the engine.
    EXPECT_EQ(log, (std::vector<std::string>{"a.lists+", "a.end", "a.lists+", "b.lists+",
                                             "b.begin", "b.lists+", "b.lists-"}));
    EXPECT_EQ(a->sprite->get_parent(), nullptr);
    EXPECT_EQ(b->sprite->get_parent(), engine.get());
    // CGR::camera always follows the current scene's camera.
    EXPECT_EQ(CGR::camera, b->camera);
}

TEST_F(EngineTest, OnlyTheLastSceneSetBeforeAnUpdateBegins) {
    std::vector<std::string> log;
    engine = std::make_shared<Engine>(1242, 2208);
    Engine::start(engine);
    auto a = std::make_shared<RecordingScene>("a", &log);
    auto b = std::make_shared<RecordingScene>("b", &log);
    engine->set_scene(a);
    engine->set_scene(b);
    engine->update();
    EXPECT_EQ(engine->get_scene(), b);
    EXPECT_EQ(engine->get_scenes(), std::vector<cg::ScenePtr>{b});
    // rfind with position 0 is a prefix test: the scene that was replaced while queued gets no
    // calls at all, not even begin.
    for (const auto& entry : log) EXPECT_EQ(entry.rfind("a.", 0), std::string::npos) << entry;
}

TEST_F(EngineTest, PushAndPopReturnToThePreviousScene) {
    std::vector<std::string> log;
    engine = std::make_shared<Engine>(1242, 2208);
    Engine::start(engine);
    auto a = std::make_shared<RecordingScene>("a", &log);
    auto b = std::make_shared<RecordingScene>("b", &log);
    engine->pushScene(a);
    engine->update();
    engine->pushScene(b);
    engine->update();
    EXPECT_EQ(engine->get_scene(), b);
    log.clear();
    // popScene returns the scene taken off the stack, but the switch, with b's end and a's begin,
    // waits for the next update.
    EXPECT_EQ(engine->popScene(), b);
    EXPECT_EQ(engine->get_scene(), b);
    engine->update();
    EXPECT_EQ(engine->get_scene(), a);
    EXPECT_NE(std::find(log.begin(), log.end(), "b.end"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "a.begin"), log.end());
    // Popping the last scene leaves the current one in place.
    EXPECT_EQ(engine->popScene(), a);
    engine->update();
    EXPECT_EQ(engine->get_scene(), a);
    // The stack is now empty, so a further pop returns null even though a stays current.
    EXPECT_EQ(engine->popScene(), nullptr);
}

TEST_F(EngineTest, SettingTheCurrentSceneAgainKeepsAPendingSwitch) {
    engine = std::make_shared<Engine>(1242, 2208);
    Engine::start(engine);
    auto a = std::make_shared<cg::Scene>();
    auto b = std::make_shared<cg::Scene>();
    engine->set_scene(a);
    engine->update();
    engine->pushScene(b);
    // Setting the scene that is already current is a no-op, so the switch to b queued by pushScene
    // still happens.
    engine->set_scene(a);  // a is current: nothing changes
    engine->update();
    EXPECT_EQ(engine->get_scene(), b);
}

TEST_F(EngineTest, FocusEventsReachTheEngineHooksThenTheCurrentScene) {
    std::vector<std::string> log;
    // Overrides the engine hooks only to log them, so their order relative to the scene's hooks
    // can be checked.
    struct FocusEngine : Engine {
        FocusEngine(std::vector<std::string>* l) : Engine(1242, 2208), log(l) {}
        void focusGained() override { log->push_back("engine.focusGained"); }
        void focusLost() override { log->push_back("engine.focusLost"); }
        std::vector<std::string>* log;
    };
    engine = std::make_shared<FocusEngine>(&log);
    Engine::start(engine);
    auto a = std::make_shared<RecordingScene>("a", &log);
    engine->set_scene(a);
    engine->update();
    log.clear();
    fw::Event activate(fw::Event::ACTIVATE);
    fw::Lib::stage()->dispatchEvent(activate);
    // ACTIVATE and DEACTIVATE on the stage set CGR::focused and call the engine's hook before the
    // current scene's.
    EXPECT_TRUE(CGR::focused);
    fw::Event deactivate(fw::Event::DEACTIVATE);
    fw::Lib::stage()->dispatchEvent(deactivate);
    EXPECT_FALSE(CGR::focused);
    EXPECT_EQ(log, (std::vector<std::string>{"engine.focusGained", "a.focusGained",
                                             "engine.focusLost", "a.focusLost"}));
}

// Stage size to screen scale and logical size.
TEST_F(EngineTest, ResizeAdaptsTheScaleToTheStage) {
    struct Case {
        int logicalW, logicalH;  // engine constructor arguments
        int stageW, stageH;
        int width, height;       // logical size afterwards
        double scaleX, scaleY;
    };
    const Case cases[] = {
        {1242, 2208, 320, 568, 1242, 2208, 320.0 / 1242, 568.0 / 2208},
        {1242, 2208, 318, 560, 1242, 2208, 318.0 / 1242, 560.0 / 2208},
        {0, 0, 320, 568, 320, 568, 1, 1},          // no logical size: the window's
        {640, 1136, 640, 1136, 640, 1136, 1, 1},
        {1242, 2208, 0, 568, 1242, 2208, 320.0 / 1242, 568.0 / 2208},  // ignored, old scale kept
        {1242, 2208, 320, -5, 1242, 2208, 320.0 / 1242, 568.0 / 2208},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.logicalW << "x" << c.logicalH << " on " << c.stageW
                                        << "x" << c.stageH);
        restart();
        engine = std::make_shared<Engine>(c.logicalW, c.logicalH);
        Engine::start(engine);
        fw::Lib::stage()->resize(c.stageW, c.stageH);
        engine->resize();
        EXPECT_EQ(CGR::width, c.width);
        EXPECT_EQ(CGR::height, c.height);
        EXPECT_DOUBLE_EQ(CGR::screen->get_scaleX(), c.scaleX);
        EXPECT_DOUBLE_EQ(CGR::screen->get_scaleY(), c.scaleY);
        // halfWidth must stay finite even when the stage size is rejected.
        EXPECT_TRUE(std::isfinite(CGR::halfWidth));
    }
}

TEST_F(EngineTest, RotationSwapsTheLogicalSizeOnlyForListedOrientations) {
    engine = std::make_shared<Engine>(1242, 2208);
    Engine::start(engine);
    auto* stage = fw::Lib::stage().get();
    // Orientation 3 is not yet in CGR::orientations, so the query returns false and leaves the
    // logical size alone.
    EXPECT_FALSE(stage->queryRotateInterface(3));
    EXPECT_EQ(CGR::width, 1242);
    CGR::orientations = {3};
    EXPECT_TRUE(stage->queryRotateInterface(3));
    // Once the orientation is listed, the query returns true and swaps the logical width and
    // height.
    EXPECT_EQ(CGR::width, 2208);
    EXPECT_EQ(CGR::height, 1242);
}

TEST_F(EngineTest, RenderResizesWhenTheScreenAsksAndSkipsAnInvisibleScene) {
    auto scene = startWithScene(60, false);
    CGR::screen->set_scale(2);
    EXPECT_TRUE(CGR::screen->needsResize);
    // A scale change raises needsResize, and the next render performs the resize and clears the
    // flag; the logical width halves from 1242 to 621.
    engine->render();
    EXPECT_FALSE(CGR::screen->needsResize);
    EXPECT_EQ(CGR::width, 621);
    EXPECT_EQ(scene->renders, 1);
    scene->visible = false;
    engine->render();
    // A scene marked invisible is skipped by render, so the count stays at 1.
    EXPECT_EQ(scene->renders, 1);
}

} // namespace
