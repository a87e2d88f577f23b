// cg::App::run, the one-call start, on the headless backend.
#include "engine/App.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Scene.hpp"
#include "engine/Statics.hpp"
#include "engine/graphics/Text.hpp"
#include "engine/input/Input.hpp"
#include "platform/Lib.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/display/Stage.hpp"

namespace {

// What the game saw of its start, read while it ran: the window and the backend are gone when
// run() returns.
struct Seen {
    std::string company, application, title;
    int stageWidth = 0, stageHeight = 0, flags = -1;
    uint32_t color = 0;
    double frameRate = 0, stepMs = 0, rate = -1;
    // True when CGR::engine pointed at this very game during its third step, which shows that
    // run() made the factory's game the current engine.
    bool current = false;
    // Counts update calls. The readings are taken on the third call, so the start has settled
    // first; the tests expect exactly 3, so no step may follow close().
    int steps = 0;
};

// An engine with size 0 x 0 that records what it sees on its third update and then closes the
// window, which ends run()'s loop. The App settings are expected to override its own size and
// frame rate.
class StartedGame : public cg::Engine {
public:
    // A text in the constructor: the asset library is registered before the game is made.
    StartedGame(Seen& seen, fw::HeadlessBackend* backend, double frameRate = 60)
        : cg::Engine(0, 0, frameRate), seen(seen), backend(backend), label(std::make_shared<cg::Text>("made")) {}

    void update() override {
        // The base step runs first on every call, so the engine keeps its own per-frame work even
        // on steps that record nothing.
        cg::Engine::update();
        if (++seen.steps < 3) return;
        // These are read through fw::Lib while the window still exists, because Seen has to
        // outlive both the stage and the backend.
        seen.company = fw::Lib::company();
        seen.application = fw::Lib::file();
        seen.title = backend->config().title;
        seen.flags = backend->config().flags;
        seen.stageWidth = fw::Lib::stage()->get_stageWidth();
        seen.stageHeight = fw::Lib::stage()->get_stageHeight();
        seen.color = fw::Lib::stage()->get_color();
        seen.frameRate = fw::Lib::stage()->get_frameRate();
        seen.stepMs = get_rate();
        seen.rate = cg::CGR::rate;
        seen.current = cg::CGR::engine == this;
        // Closing ends the run after this step; the test's steps == 3 check proves that no further
        // update comes after it.
        fw::Lib::close();
    }

    // This is a reference into the test's local Seen, which lives past run(), so the values
    // survive the game's destruction.
    Seen& seen;
    // This pointer is not owned: setBackend holds the backend, and the test keeps the same raw
    // pointer in the fixture.
    fw::HeadlessBackend* backend;
    std::shared_ptr<cg::Text> label;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resets the cg statics before each test, so values left by earlier tests (engine, rate,
        // stage) cannot leak in.
        cg::initStatics();
        fw::HeadlessBackend::Options quiet;
        // Frames are not rendered, so the headless run only steps the game.
        quiet.renderFrames = false;
        auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
        // The raw pointer is taken before the move, because once setBackend owns the unique_ptr
        // this is the only way to reach the backend's config.
        backend = headless.get();
        fw::setBackend(std::move(headless));
    }
    void TearDown() override {
        // Shuts down whatever a test left behind, such as a window made directly by createWindow,
        // and then resets the statics again.
        fw::Lib::shutdown();
        cg::initStatics();
    }

    fw::HeadlessBackend* backend = nullptr;
};

TEST_F(AppTest, StartsTheGameAfterTheAssetLibraryAndShutsDownAfterTheWindowCloses) {
    // If run() kept the old statics, rate would still be 0 at the check below, which expects 1.
    cg::CGR::rate = 0;  // left over from an earlier game: run() starts from fresh statics
    Seen seen;
    std::weak_ptr<cg::Engine> made;
    const int status = cg::App::run(
        {.width = 96, .height = 64, .frameRate = 30, .color = 0x123456, .company = "Test Co",
         .application = "AppRun", .flags = fw::Lib::RESIZABLE},
        [&, backend = backend] {
            auto game = std::make_shared<StartedGame>(seen, backend);
            // A weak reference lets the test check that the game was destroyed without keeping it
            // alive itself.
            made = game;
            return game;
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen.steps, 3);
    EXPECT_TRUE(seen.current);
    EXPECT_EQ(seen.company, "Test Co");
    EXPECT_EQ(seen.application, "AppRun");
    EXPECT_EQ(seen.title, "AppRun");  // no title: the application's name
    EXPECT_EQ(seen.flags, fw::Lib::RESIZABLE);
    EXPECT_EQ(seen.stageWidth, 96);
    EXPECT_EQ(seen.stageHeight, 64);
    EXPECT_EQ(seen.color, 0x123456u);
    EXPECT_EQ(seen.frameRate, 30);  // over the engine's 60
    // The step length comes from the settings' frame rate: 1000 / 30 is about 33.33 ms.
    EXPECT_DOUBLE_EQ(seen.stepMs, 1000.0 / 30);
    EXPECT_EQ(seen.rate, 1);
    // Shut down: the game went with the stage, and the program's name with the rest.
    EXPECT_TRUE(made.expired());
    EXPECT_FALSE(fw::Lib::stage());
    EXPECT_EQ(fw::Lib::company(), "");
}

// onExit is called once in both the normal and the refused case. The stage still exists when it
// runs, and the game is alive only if one was made.
TEST_F(AppTest, OnExitRunsOnceAfterTheWindowClosedAndBeforeTheShutDown) {
    struct Case {
        const char* name;
        bool windowOpens;
        int status;
    };
    // The normal close ends with status 0. A window that cannot be created ends with 255 and the
    // factory never runs.
    for (const Case& c : {Case{"closed", true, 0}, Case{"window refused", false, 255}}) {
        SCOPED_TRACE(c.name);
        // Making a window before run() makes run()'s own window creation fail.
        if (!c.windowOpens) fw::Lib::createWindow(nullptr, 10, 10);  // a window exists already
        Seen seen;
        int calls = 0;
        bool stageThen = false, gameAliveThen = false;
        std::weak_ptr<cg::Engine> made;
        // Captures stdout so that the refused case's error line stays out of the test output; the
        // text is discarded below.
        testing::internal::CaptureStdout();
        const int status = cg::App::run(
            {.width = 96, .height = 64, .company = "C", .application = "A", .onExit = [&] {
                 ++calls;
                 stageThen = fw::Lib::stage() != nullptr;
                 gameAliveThen = !made.expired();
             }},
            [&, backend = backend] {
                auto game = std::make_shared<StartedGame>(seen, backend);
                made = game;
                return game;
            });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(calls, 1);
        // In the refused case, the stage seen here is the one that createWindow made before run().
        EXPECT_TRUE(stageThen);
        // In the refused case the factory never ran, so made stays empty and reads as expired.
        EXPECT_EQ(gameAliveThen, c.windowOpens);
        EXPECT_FALSE(fw::Lib::stage());
        // The next case's window: run() shut the framework down, backend and all.
        auto headless = std::make_unique<fw::HeadlessBackend>();
        backend = headless.get();
        fw::setBackend(std::move(headless));
    }
}

// A game that the test still holds after run() survives it. CGR::engine keeps pointing at that
// game, while the stage pointer is cleared.
TEST_F(AppTest, AGameKeptAfterTheRunNoLongerPointsAtTheStage) {
    Seen seen;
    std::shared_ptr<StartedGame> game;
    ASSERT_EQ(cg::App::run({.width = 96, .height = 64, .company = "C", .application = "A"},
                           [&, backend = backend] { return game = std::make_shared<StartedGame>(seen, backend); }),
              0);
    EXPECT_EQ(cg::CGR::engine, game.get());
    EXPECT_EQ(cg::CGR::stage, nullptr);
    // With no stage, the mouse position reads 0.
    EXPECT_EQ(cg::Input::get_mouseX(), 0);  // reads the stage's pointer while there is one
}

// Settings without a frame rate leave the rate the game passed to Engine, here 50, which gives a
// 20 ms step.
TEST_F(AppTest, WithoutAFrameRateTheGamesOwnRules) {
    Seen seen;
    const int status = cg::App::run({.width = 96, .height = 64, .company = "C", .application = "A"},
                                    [&, backend = backend] { return std::make_shared<StartedGame>(seen, backend, 50); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen.frameRate, 50);
    EXPECT_DOUBLE_EQ(seen.stepMs, 1000.0 / 50);
}

TEST_F(AppTest, SettingsThatCannotStartAWindowGiveOneLineAndStatus255) {
    // A NaN frame rate must be rejected just like 0 or a negative one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        cg::App::Settings settings;
        std::vector<std::string> named;  // parts of the line
    };
    const std::vector<Case> cases = {
        {{.width = 0, .height = 240, .company = "C", .application = "A"}, {"size must be positive, got 0 x 240"}},
        {{.width = 320, .height = -5, .company = "C", .application = "A"}, {"got 320 x -5"}},
        {{.width = 320, .height = 240, .frameRate = 0, .company = "C", .application = "A"}, {"frame rate"}},
        {{.width = 320, .height = 240, .frameRate = nan, .company = "C", .application = "A"}, {"frame rate"}},
        {{.width = 320, .height = 240, .application = "A"}, {"no company"}},
        {{.width = 320, .height = 240, .company = "C"}, {"no application"}},
        {{.frameRate = -1}, {"size", "frame rate", "no company", "no application"}},
    };
    // None of these cases shuts the framework down, so the fixture's backend is still the one
    // whose config is read below.
    for (const Case& c : cases) {
        bool made = false;
        testing::internal::CaptureStdout();
        // A factory that runs would mark made, so this shows the settings are checked before any
        // game is made.
        const int status = cg::App::run(c.settings, [&] {
            made = true;
            return std::make_shared<cg::Engine>();
        });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 255) << out;
        // rfind with position 0 matches only at the start, which checks the prefix.
        EXPECT_EQ(out.rfind("Error : App.run: ", 0), 0u) << out;
        // The first newline must be the last character, so the output is a single line that ends
        // in one newline.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
        for (const std::string& part : c.named) EXPECT_NE(out.find(part), std::string::npos) << out;
        EXPECT_FALSE(made);
        // A config width of 0 shows that the backend was never asked for a window.
        EXPECT_EQ(backend->config().width, 0) << "no window was opened";
        // The company is empty afterwards, so nothing from the rejected settings was applied.
        EXPECT_EQ(fw::Lib::company(), "");
    }
}

TEST_F(AppTest, AWindowThatCannotOpenIsReportedAsAnErrorOutsideTheGame) {
    fw::Lib::createWindow(nullptr, 10, 10);  // a window exists already
    bool made = false;
    testing::internal::CaptureStdout();
    const int status = cg::App::run({.width = 320, .height = 240, .company = "C", .application = "A"}, [&] {
        made = true;
        return std::make_shared<cg::Engine>();
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 255);
    // The message from the window failure is printed as it is, without the "App.run: " prefix that
    // settings errors carry.
    EXPECT_EQ(out, "Error : The window already exists.\n");
    EXPECT_FALSE(made);
}

TEST_F(AppTest, AFactoryThatMakesNoGameIsAnErrorOfTheGame) {
    std::string reported;
    // The handler records the text and closes the window, so run() leaves its loop and returns
    // normally.
    fw::Lib::setUncaughtHandler([&](const std::string& text, std::exception_ptr) {
        reported = text;
        fw::Lib::close();
    });
    const int status = cg::App::run({.width = 320, .height = 240, .company = "C", .application = "A"},
                                    [] { return std::shared_ptr<cg::Engine>(); });
    EXPECT_EQ(status, 0);  // the handler chose to go on, then closed the window
    // The null game is reported through the uncaught handler rather than as a status-255 settings
    // error.
    EXPECT_EQ(reported, "App.run: the game factory made no game");
}

} // namespace
