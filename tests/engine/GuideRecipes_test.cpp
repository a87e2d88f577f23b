// What docs/guide.md shows that no example program does, played through the headless backend and
// the real frame loop: the smallest program, pausing a game, switching scenes from inside a scene,
// and an entity drawn in the frame that adds it. The guide copies its fragments from here
// (docs.guide_fragments checks them).
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/App.hpp"
#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Entity.hpp"
#include "engine/Scene.hpp"
#include "engine/Statics.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Text.hpp"
#include "assets/DefaultAssetLibrary.hpp"
#include "engine/input/Gesture.hpp"
#include "engine/input/GestureType.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Key.hpp"
#include "platform/Lib.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/events/TouchEvent.hpp"
#include "platform/geom/Point.hpp"

namespace {

// ---- The smallest program ----

class MyGame : public cg::Engine {
public:
    MyGame() : cg::Engine(320, 240) {}
    void update() override {
        cg::Engine::update();
        if (++steps == 3) fw::Lib::close();  // a real game runs until its window closes
    }
    static inline int steps = 0;
};

// A program's whole main.
int smallestMain() {
    return cg::App::run({.width = 320, .height = 240, .color = 0x202020, .title = "My game",
                         .company = "Me", .application = "MyGame"},
                        [] { return std::make_shared<MyGame>(); });
}

// ---- Pausing ----

// Moves right at a speed in pixels per second, so it stands still when the game's time does.
class Mover : public cg::Entity {
public:
    Mover() : cg::Entity(0, 40, cg::Image::createRect(8, 8, 0xFF0000)) {}
    void update() override {
        x += SPEED * cg::CGR::elapsed;
        ++updates;
    }
    static constexpr double SPEED = 60;
    int updates = 0;
};

class PausableScene : public cg::Scene {
public:
    void begin() override { add(mover); }
    void update() override {
        // P stops the game's time and starts it again: CGR::elapsed is 0 while it stands still.
        if (cg::Input::pressed(cg::Key::P)) cg::CGR::rate = cg::CGR::rate == 0 ? 1 : 0;
        cg::Scene::update();
    }
    std::shared_ptr<Mover> mover = std::make_shared<Mover>();
};

class BackgroundPausingGame : public cg::Engine {
public:
    BackgroundPausingGame() : cg::Engine(160, 120) {}
    void init() override { set_scene(scene); }
    void focusLost() override { paused = true; }  // no update and no drawing until it comes back
    void focusGained() override { paused = false; }
    std::shared_ptr<PausableScene> scene = std::make_shared<PausableScene>();
};

// ---- Switching scenes ----

class LoggingScene : public cg::Scene {
public:
    LoggingScene(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void begin() override { log.push_back(name + " begins"); }
    void end() override { log.push_back(name + " ends"); }
    std::string name;
    std::vector<std::string>& log;
};

class MenuScene : public LoggingScene {
public:
    explicit MenuScene(std::vector<std::string>& log) : LoggingScene("menu", log) {}
    void update() override {
        cg::Scene::update();
        if (cg::Input::pressed(cg::Key::ESCAPE)) cg::CGR::engine->popScene();  // back to the scene below
    }
};

class PlayScene : public LoggingScene {
public:
    explicit PlayScene(std::vector<std::string>& log) : LoggingScene("play", log) {}
    void update() override {
        cg::Scene::update();
        // The menu goes over this scene, which waits below it, and begins again when it is back.
        if (cg::Input::pressed(cg::Key::ESCAPE)) cg::CGR::engine->pushScene(std::make_shared<MenuScene>(log));
    }
};

class TitleScene : public LoggingScene {
public:
    explicit TitleScene(std::vector<std::string>& log) : LoggingScene("title", log) {}
    void update() override {
        cg::Scene::update();
        // Takes effect at the start of the next step: this scene's end(), then the new one's begin().
        if (cg::Input::pressed(cg::Key::ENTER)) cg::CGR::set_scene(std::make_shared<PlayScene>(log));
    }
};

class ScenesGame : public cg::Engine {
public:
    ScenesGame() : cg::Engine(160, 120) {}
    void init() override { set_scene(std::make_shared<TitleScene>(log)); }
    std::vector<std::string> log;
};

// ---- Adding during a step ----

// Moves one cell every eight steps, as a snake does: a new head in front, the tail taken away.
class SnakeScene : public cg::Scene {
public:
    void begin() override {
        for (int i = 0; i < 3; ++i) body.push_back(add(segment(8 * i)));
    }
    void update() override {
        cg::Scene::update();
        if (++steps % 8 == 0) move();
    }
    virtual void move() {
        body.push_back(add(segment(body.back()->x + 8)));  // the new head: drawn from the next frame on
        remove(body.front());  // the tail: gone from this frame on
        body.pop_front();
    }
    static cg::EntityPtr segment(double x) {
        return std::make_shared<cg::Entity>(x, 40, cg::Image::createRect(8, 8, 0x00FF00));
    }
    std::deque<cg::EntityPtr> body;
    int steps = 0;
};

class WholeSnakeScene : public SnakeScene {
public:
    void move() override {
        SnakeScene::move();
        updateLists();  // the queued changes now: this frame draws the new head
    }
};

class SnakeGame : public cg::Engine {
public:
    explicit SnakeGame(cg::ScenePtr scene) : cg::Engine(160, 120), scene(std::move(scene)) {}
    void init() override { set_scene(scene); }
    cg::ScenePtr scene;
};

// ---- The game's clock and the wall's ----

// Counts the game's time (the steps' elapsed) and the wall's (fw::Lib::getTimer) side by side.
class Clocks : public cg::Engine {
public:
    explicit Clocks(double frameRate) : cg::Engine(160, 120, frameRate) {}
    void init() override { startedMs = fw::Lib::getTimer(); }
    void update() override {
        cg::Engine::update();
        gameSeconds += cg::CGR::elapsed;  // at most maxElapsed (1/30 s) a step
        wallSeconds = (fw::Lib::getTimer() - startedMs) / 1000.0;  // the real time since init
        ++steps;
    }
    int startedMs = 0;
    double gameSeconds = 0, wallSeconds = 0;
    int steps = 0;
};

// ---- Where a gesture happened ----

// Where a tap ended in this step, in the screen's logical pixels; none when no tap did.
std::optional<fw::Point> tappedAt() {
    if (!cg::Gesture::pressed(cg::Gesture::TAP)) return std::nullopt;
    const std::shared_ptr<cg::GestureType> tap = cg::Gesture::get(cg::Gesture::TAP);
    return fw::Point(tap->x, tap->y);
}

// A game on the headless backend, frame by frame.
class GuideRecipes : public ::testing::Test {
protected:
    void SetUp() override { cg::initStatics(); }
    void TearDown() override {
        fw::Lib::shutdown();
        cg::initStatics();
    }

    void start(const std::shared_ptr<cg::Engine>& game, bool renderFrames = false) {
        fw::HeadlessBackend::Options options;
        options.renderFrames = renderFrames;
        auto headless = std::make_unique<fw::HeadlessBackend>(options);
        backend = headless.get();
        fw::setBackend(std::move(headless));
        fw::Lib::createWindow([game] { cg::Engine::start(game); }, 160, 120, 60, 0, 0, "Recipes");
    }

    void run(int frames) {
        for (int i = 0; i < frames; ++i) ASSERT_TRUE(fw::Lib::runFrame());
    }

    fw::HeadlessBackend* backend = nullptr;
};

TEST_F(GuideRecipes, ThePauseKeyStopsTheGameTimeWhileUpdatesGoOn) {
    auto game = std::make_shared<BackgroundPausingGame>();
    start(game);
    run(30);
    const Mover& mover = *game->scene->mover;
    EXPECT_GT(mover.x, 20);

    backend->keyPress(cg::Key::P);
    run(1);  // the step that sees P still moves: its elapsed was taken before; the next ones do not
    const double stoppedAt = mover.x;
    const int updates = mover.updates;
    run(30);
    EXPECT_EQ(mover.x, stoppedAt);
    EXPECT_EQ(mover.updates, updates + 30);  // still updated, and so still reading input

    backend->keyPress(cg::Key::P);
    run(30);  // the step that sees P starts the time again for the 29 after it
    EXPECT_NEAR(mover.x, stoppedAt + 29 * Mover::SPEED / 60, 0.1);  // the clock counts whole ms
}

// The red square's column in a frame, or -1 when it is not drawn.
int redColumn(const fw::BitmapData& frame) {
    for (int x = 0; x < frame.get_width(); ++x)
        if (frame.getPixel32(x, 44) == 0xFFFF0000u) return x;
    return -1;
}

TEST_F(GuideRecipes, TheEnginePausesWhileTheWindowIsInTheBackground) {
    auto game = std::make_shared<BackgroundPausingGame>();
    start(game, true);
    run(10);
    const Mover& mover = *game->scene->mover;

    backend->loseFocus();
    run(1);
    EXPECT_TRUE(game->paused);
    const double pausedAt = mover.x;
    const int updates = mover.updates;
    const int shownAt = redColumn(*backend->frame());
    EXPECT_GE(shownAt, 0);
    backend->keyPress(cg::Key::P);  // no scene code runs: the pause key is not read
    run(30);
    EXPECT_EQ(mover.x, pausedAt);
    EXPECT_EQ(mover.updates, updates);
    EXPECT_EQ(redColumn(*backend->frame()), shownAt);  // the last frame stays on the screen

    backend->gainFocus();
    run(10);
    EXPECT_FALSE(game->paused);
    EXPECT_EQ(cg::CGR::rate, 1);
    EXPECT_EQ(mover.updates, updates + 10);
    EXPECT_GT(mover.x, pausedAt);
}

TEST_F(GuideRecipes, ScenesSwitchAtTheNextStepAndAPoppedSceneBeginsAgain) {
    auto game = std::make_shared<ScenesGame>();
    start(game);
    run(3);
    EXPECT_EQ(game->log, (std::vector<std::string>{"title begins"}));

    backend->keyPress(cg::Key::ENTER);  // down and up, seen by cg::Input at the next step
    run(1);
    EXPECT_EQ(game->log.size(), 1u);  // asked for in this step, switched at the next one
    EXPECT_TRUE(std::dynamic_pointer_cast<TitleScene>(cg::CGR::get_scene()));
    run(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<PlayScene>(cg::CGR::get_scene()));

    backend->keyPress(cg::Key::ESCAPE);
    run(2);
    EXPECT_TRUE(std::dynamic_pointer_cast<MenuScene>(cg::CGR::get_scene()));
    EXPECT_EQ(game->get_scenes().size(), 2u);
    backend->keyPress(cg::Key::ESCAPE);
    run(2);
    EXPECT_TRUE(std::dynamic_pointer_cast<PlayScene>(cg::CGR::get_scene()));
    EXPECT_EQ(game->log, (std::vector<std::string>{"title begins", "title ends", "play begins", "play ends",
                                                   "menu begins", "menu ends", "play begins"}));
}

TEST_F(GuideRecipes, TheSmallestProgramRunsUntilItsWindowCloses) {
    fw::setBackend(std::make_unique<fw::HeadlessBackend>());
    MyGame::steps = 0;
    EXPECT_EQ(smallestMain(), 0);
    EXPECT_EQ(MyGame::steps, 3);
}

// How many segments of the snake a frame shows.
int segmentsShown(const fw::BitmapData& frame) {
    int lit = 0;
    for (int x = 0; x < frame.get_width(); ++x) lit += frame.getPixel32(x, 44) == 0xFF00FF00u;
    return lit / 8;
}

TEST_F(GuideRecipes, AnEntityAddedInAStepIsDrawnFromTheNextFrameUnlessTheListsAreUpdated) {
    struct Case {
        cg::ScenePtr scene;
        int shownWhenMoving;
    };
    for (const Case& c : {Case{std::make_shared<SnakeScene>(), 2}, Case{std::make_shared<WholeSnakeScene>(), 3}}) {
        start(std::make_shared<SnakeGame>(c.scene), true);
        const auto& snake = static_cast<const SnakeScene&>(*c.scene);
        for (int frame = 1; frame <= 24; ++frame) {
            run(1);
            const bool moved = snake.steps % 8 == 0;
            EXPECT_EQ(segmentsShown(*backend->frame()), moved ? c.shownWhenMoving : 3) << "frame " << frame;
        }
        EXPECT_EQ(snake.body.back()->x, 8 * 5);
        fw::Lib::shutdown();
        cg::initStatics();
    }
}

} // namespace

namespace {

TEST_F(GuideRecipes, AtLowFrameRatesTheGamesClockRunsSlowAndTheWallClockDoesNot) {
    struct Case {
        double frameRate, gameSecondsPerStep;
    };
    for (const Case& c : {Case{60, 1.0 / 60}, Case{10, 0.0333}}) {
        auto game = std::make_shared<Clocks>(c.frameRate);
        start(game);
        run(20);
        ASSERT_GT(game->steps, 10);
        // The first steps measure from init; the rest a frame period each.
        EXPECT_NEAR(game->gameSeconds / game->steps, c.gameSecondsPerStep, 0.002) << c.frameRate;
        EXPECT_NEAR(game->wallSeconds / game->steps, 1 / c.frameRate, 0.01) << c.frameRate;
        fw::Lib::shutdown();
        cg::initStatics();
    }
}

TEST_F(GuideRecipes, AGesturesRecordSaysWhereItHappened) {
    cg::Input::multiTouchSupported = true;
    cg::Gesture::enable();
    auto touch = [](const char* type, double x, double y) {
        fw::TouchEvent e(type, true, false, 0);
        e.stageX = x;
        e.stageY = y;
        if (type == fw::TouchEvent::TOUCH_BEGIN) cg::Input::onTouchBegin(e);
        else cg::Input::onTouchEnd(e);
    };
    touch(fw::TouchEvent::TOUCH_BEGIN, 40, 50);
    cg::CGR::elapsed = 0.1;
    cg::Input::update();
    EXPECT_FALSE(tappedAt());
    touch(fw::TouchEvent::TOUCH_END, 41, 50);
    cg::Input::update();
    const std::optional<fw::Point> at = tappedAt();
    ASSERT_TRUE(at);
    EXPECT_EQ(at->x, 40);
    EXPECT_EQ(at->y, 50);
    cg::Input::update();
    EXPECT_FALSE(tappedAt());  // pressed for one step only
}

// A width given to a text is where it wraps and aligns; only a text that may not grow clips.
TEST_F(GuideRecipes, AGivenWidthClipsATextOnlyWhenItMayNotGrow) {
    start(std::make_shared<MyGame>());
    cg::DefaultAssetLibrary::initialize();
    const std::string line = "A line far longer than forty pixels";
    struct Case {
        bool resizable, wordWrap;
        bool widthKept, clipped;
    };
    for (const Case& c : {Case{true, false, false, false}, Case{true, true, true, false},
                          Case{false, false, true, true}, Case{false, true, true, false}}) {
        SCOPED_TRACE(std::string(c.resizable ? "resizable" : "fixed") + (c.wordWrap ? ", wrapped" : ""));
        fw::Value options = {{"resizable", c.resizable}, {"wordWrap", c.wordWrap}};
        cg::Text text(line, 0, 0, 40, 0, &options);
        EXPECT_EQ(text.get_width() == 40, c.widthKept) << text.get_width();
        // A wrapped text's height of 0 fits the lines as wrapped at the width.
        const bool fits = text.textWidth <= text.get_width() && text.textHeight <= text.get_height();
        EXPECT_EQ(fits, !c.clipped) << text.textWidth << " x " << text.textHeight << " in "
                                    << text.get_width() << " x " << text.get_height();
    }
    // The guide's clipped name tag: a box of 40 pixels that a longer name does not widen.
    fw::Value clipped = {{"resizable", false}};
    auto name = std::make_shared<cg::Text>("A line far longer than forty pixels", 0, 0, 40, 0, &clipped);
    name->set_text(line + line);
    EXPECT_EQ(name->get_width(), 40);
}

} // namespace
