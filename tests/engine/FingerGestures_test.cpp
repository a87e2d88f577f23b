// A game's gestures from fingers on the headless backend, through the framework and the engine's
// steps as a player makes them: the backend says at start-up that there is no touch device, as a
// browser does until its first touch, so touch must be known from the first finger on.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Scene.hpp"
#include "engine/Statics.hpp"
#include "engine/input/Gesture.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Touch.hpp"
#include "platform/Lib.hpp"
#include "platform/Multitouch.hpp"
#include "platform/backend/HeadlessBackend.hpp"

using cg::Gesture;
using cg::Input;

namespace {

const char* const FINGER_GESTURE_NAMES[] = {"", "tap", "double", "long", "move", "pinch", "two"};

// Writes down each gesture the steps' updates see begin, as a game would ask for it.
class GestureWatcher : public cg::Scene {
public:
    void update() override {
        cg::Scene::update();
        for (int kind = Gesture::TAP; kind <= Gesture::TWO_FINGER_TAP; ++kind) {
            if (!Gesture::pressed(kind)) continue;
            if (!seen.empty()) seen += ' ';
            seen += FINGER_GESTURE_NAMES[kind];
        }
        if (auto p = Gesture::get(Gesture::PINCH)) pinch = p->magnitude;
        if (Input::mousePressed) ++clicks;
    }
    std::string seen;
    double pinch = 0;
    int clicks = 0;
};

class GestureGame : public cg::Engine {
public:
    GestureGame() : cg::Engine(200, 200) {}
    void init() override {
        Gesture::enable();
        set_scene(watcher);
    }
    std::shared_ptr<GestureWatcher> watcher = std::make_shared<GestureWatcher>();
};

class FingerGestures : public ::testing::Test {
protected:
    void SetUp() override { cg::initStatics(); }
    void TearDown() override {
        fw::Lib::shutdown();
        cg::initStatics();
    }

    void start() {
        game = std::make_shared<GestureGame>();
        auto headless = std::make_unique<fw::HeadlessBackend>();  // no touch device at start-up
        backend = headless.get();
        fw::setBackend(std::move(headless));
        auto g = game;
        fw::Lib::createWindow([g] { cg::Engine::start(g); }, 200, 200, 60, 0, 0, "Fingers");
        frames(2);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(fw::Lib::runFrame());
    }

    // A player's fingers over frames of 1/60 s: b<id>@x,y puts finger id down, m<id>@x,y moves
    // it, e<id> lifts it, w<n> lets n frames pass. Finger 0 is the primary one.
    void play(const std::string& script) {
        std::istringstream in(script);
        std::string token;
        while (in >> token) {
            int id = 0, n = 0;
            double x = 0, y = 0;
            if (token[0] == 'w') {
                std::sscanf(token.c_str() + 1, "%d", &n);
                frames(n);
                continue;
            }
            std::sscanf(token.c_str() + 1, "%d@%lf,%lf", &id, &x, &y);
            if (token[0] == 'b') {
                backend->touchBegin(x, y, id, id == 0);
                last[id][0] = x;
                last[id][1] = y;
            } else if (token[0] == 'm') {
                backend->touchMove(x, y, id, id == 0);
                last[id][0] = x;
                last[id][1] = y;
            } else {
                backend->touchEnd(last[id][0], last[id][1], id, id == 0);
            }
        }
    }

    std::shared_ptr<GestureGame> game;
    fw::HeadlessBackend* backend = nullptr;
    double last[4][2] = {};
};

TEST_F(FingerGestures, TouchIsKnownFromTheFirstFinger) {
    start();
    EXPECT_FALSE(Input::multiTouchSupported);
    EXPECT_FALSE(fw::Multitouch::get_supportsTouchEvents());
    play("b0@50,50 w1");
    EXPECT_TRUE(Input::multiTouchSupported);
    EXPECT_TRUE(fw::Multitouch::get_supportsTouchEvents());
    ASSERT_EQ(Input::get_touches().size(), 1u);  // the first finger itself is a touch
    EXPECT_EQ(Input::get_touches().begin()->second->x, 50);
    play("e0 w3");
    EXPECT_EQ(game->watcher->seen, "tap");
    EXPECT_TRUE(Input::get_touches().empty());
}

TEST_F(FingerGestures, EachKindFromAPlayersFingers) {
    struct Case {
        const char* name;
        const char* script;
        const char* seen;
        int clicks;  // the primary finger also presses the mouse
    };
    const Case cases[] = {
        {"tap", "b0@50,50 w3 e0 w3", "tap", 1},
        {"double tap", "b0@50,50 w3 e0 w6 b0@52,50 w3 e0 w3", "tap double", 2},
        {"taps too far apart", "b0@50,50 w3 e0 w40 b0@52,50 w3 e0 w3", "tap tap", 2},
        // Held still past half a second: a long press, and its lift is no tap.
        {"long press", "b0@50,50 w40 e0 w40", "long", 1},
        {"long press, trembling within the dead zone", "b0@50,50 w10 m0@52,51 w10 m0@49,50 w20 e0 w3",
         "long", 1},
        {"move", "b0@50,50 w2 m0@60,50 w2 m0@90,60 w40 e0 w3", "move", 1},
        {"pinch", "b0@80,100 b1@120,100 w2 m0@70,100 m1@130,100 w2 m0@60,100 m1@140,100 w3 e0 e1 w3",
         "pinch", 1},
        {"two-finger tap", "b0@80,100 b1@120,100 w3 e1 e0 w3", "two", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cg::initStatics();
        start();
        play(c.script);
        EXPECT_EQ(game->watcher->seen, c.seen);
        EXPECT_EQ(game->watcher->clicks, c.clicks);
        if (std::string(c.seen) == "pinch") {
            EXPECT_DOUBLE_EQ(game->watcher->pinch, 0.5);
        }
        fw::Lib::shutdown();
    }
}

} // namespace
