// Gestures recognised from Input's touch points over engine steps of 0.125 s (sums exact in
// binary): tap, double tap, long press, move, pinch and two-finger tap.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Statics.hpp"
#include "engine/input/Gesture.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Touch.hpp"
#include "platform/events/TouchEvent.hpp"

using cg::Gesture;
using cg::GestureMode;
using cg::Input;

namespace {

constexpr double STEP = 0.125;

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        cg::initStatics();
        Input::multiTouchSupported = true;
        Gesture::enable();
    }
    void TearDown() override { cg::initStatics(); }

    // Touch events as the framework delivers them: b<id>@x,y begins, m<id>@x,y moves, e<id> ends;
    // separated by spaces. Positions are stage pixels (the screen's scale is 1 here).
    static void touch(const std::string& events) {
        std::istringstream in(events);
        std::string token;
        while (in >> token) {
            int id = 0;
            double x = 0, y = 0;
            std::sscanf(token.c_str() + 1, "%d@%lf,%lf", &id, &x, &y);
            const char* type = token[0] == 'b'   ? fw::TouchEvent::TOUCH_BEGIN
                               : token[0] == 'm' ? fw::TouchEvent::TOUCH_MOVE
                                                 : fw::TouchEvent::TOUCH_END;
            fw::TouchEvent e(type, true, false, id);
            e.stageX = x;
            e.stageY = y;
            if (token[0] == 'b') Input::onTouchBegin(e);
            else if (token[0] == 'm') Input::onTouchMove(e);
            else Input::onTouchEnd(e);
        }
    }
    // The end of one engine step.
    static void step() {
        cg::CGR::elapsed = STEP;
        Input::update();
    }
    // Every active gesture as name:flags (p pressed, r released), in kind order.
    static std::string active() {
        static const char* const names[] = {"", "tap", "double", "long", "move", "pinch", "two"};
        std::string s;
        for (int kind = Gesture::TAP; kind <= Gesture::TWO_FINGER_TAP; ++kind) {
            auto g = Gesture::get(kind);
            if (!g) continue;
            if (!s.empty()) s += ' ';
            s += std::string(names[kind]) + ":" + (g->pressed ? "p" : "") + (g->released ? "r" : "");
        }
        return s;
    }
};

TEST_F(GestureTest, RecognisedOverSteps) {
    // Each step: the touch events before it and the active gestures after its Input::update,
    // which is what the entity updates of the next step see.
    struct Step { const char* events; const char* after; };
    struct Case { const char* name; std::vector<Step> steps; double doubleTapTime = 0.5; };
    const Case cases[] = {
        {"tap", {{"b0@10,10", ""}, {"e0", "tap:pr"}, {"", "tap:r"}, {"", ""}}},
        {"double tap",
         {{"b0@10,10", ""}, {"e0", "tap:pr"}, {"b0@12,10", "tap:r"}, {"e0", "double:pr"}, {"", "double:r"},
          {"", ""}, {"b0@10,10", ""}, {"e0", "tap:pr"}}},  // the window has closed again
        // A double tap leaves the window open: a third quick tap is another double tap.
        {"third quick tap",
         {{"b0@10,10", ""}, {"e0", "tap:pr"}, {"b0@12,10", "tap:r"}, {"e0", "double:pr"},
          {"b0@12,10", "double:r"}, {"e0", "double:pr"}},
         1.0},
        {"tap after the double-tap window",
         {{"b0@10,10", ""}, {"e0", "tap:pr"}, {"", "tap:r"}, {"", ""}, {"", ""}, {"b0@10,10", ""},
          {"e0", "tap:pr"}}},
        // Held still for exactly longPressTime (four steps): a long press, ended by the lift.
        {"long press",
         {{"b0@10,10", ""}, {"", ""}, {"", ""}, {"", "long:p"}, {"", "long:"}, {"e0", "long:r"}, {"", ""}}},
        // A quick lift after a long hold is a long press too, started and ended at once.
        {"long hold lifted at once", {{"b0@10,10", ""}, {"", ""}, {"", ""}, {"e0", "long:pr"}}},
        // Moving beyond the dead zone first turns the touch into a move: no long press.
        {"move",
         {{"b0@10,10", ""}, {"m0@20,10", ""}, {"m0@30,10", "move:p"}, {"", "move:"}, {"", "move:"},
          {"e0", "move:r"}, {"", ""}}},
        {"moved within the dead zone", {{"b0@10,10", ""}, {"m0@15,10", ""}, {"e0", "tap:pr"}}},
        {"pinch",
         {{"b0@100,100 b1@120,100", ""}, {"m0@90,100 m1@130,100", "pinch:p"}, {"", "pinch:"},
          {"e0 e1", "pinch:r"}, {"", ""}}},
        {"two-finger tap", {{"b0@100,100 b1@120,100", ""}, {"e0 e1", "two:pr"}, {"", "two:r"}}},
        {"two-finger tap, one finger stays",
         {{"b0@100,100 b1@120,100", ""}, {"e1", "two:pr"}, {"", "two:r"}, {"e0", ""}, {"b0@10,10", ""}}},
        // A second finger during a move: a two-finger tap at the second finger, ended when it lifts.
        {"second finger during a move",
         {{"b0@10,10", ""}, {"m0@30,10", ""}, {"b1@50,50", "move:p two:p"}, {"e1", "move: two:r"},
          {"e0", "move:r"}}},
        // Begun and ended between two steps: already aged when counted, so no gesture.
        {"quick tap between steps", {{"b0@10,10 e0", ""}, {"", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Gesture::doubleTapTime = c.doubleTapTime;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            touch(c.steps[i].events);
            step();
            EXPECT_EQ(active(), c.steps[i].after);
        }
    }
}

TEST_F(GestureTest, RecordsCarryWhereAndHowFar) {
    touch("b0@10,10");
    step();
    touch("m0@20,10");
    step();
    touch("m0@40,10");
    step();
    auto move = Gesture::get(Gesture::MOVE);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->x, 10);
    EXPECT_EQ(move->x2, 40);
    EXPECT_EQ(move->magnitude, 30);
    EXPECT_EQ(move->get_distance(), 30);
    EXPECT_EQ(move->get_velocity(), 0);  // no time yet
    EXPECT_EQ(move->get_angle(), 0);
    step();
    step();
    EXPECT_EQ(move->time, STEP);
    EXPECT_EQ(move->get_velocity(), 240);
    EXPECT_EQ(move->getNumber("distance"), 30);

    cg::initStatics();
    Input::multiTouchSupported = true;
    Gesture::enable();
    touch("b0@100,100 b1@120,100");
    step();
    touch("m0@90,100 m1@130,100");  // twice the start distance
    step();
    auto pinch = Gesture::get(Gesture::PINCH);
    ASSERT_NE(pinch, nullptr);
    EXPECT_EQ(pinch->x, 110);
    EXPECT_EQ(pinch->y, 100);
    EXPECT_EQ(pinch->magnitude, 0.5);
    touch("e0 e1");
    step();
    step();
    EXPECT_EQ(Gesture::get(Gesture::PINCH), nullptr);
    EXPECT_EQ(Gesture::mode, GestureMode::READY);
    EXPECT_EQ(pinch->magnitude, 0.5);  // a reset keeps the magnitude
}

TEST_F(GestureTest, ModesFollowTheFingerCount) {
    EXPECT_EQ(Gesture::mode, GestureMode::READY);
    touch("b0@10,10");
    step();
    EXPECT_EQ(Gesture::mode, GestureMode::SINGLE_TOUCH);
    touch("b1@50,50");
    step();
    EXPECT_EQ(Gesture::mode, GestureMode::MULTI_TOUCH);
    touch("e1");
    step();
    EXPECT_EQ(Gesture::mode, GestureMode::FINISHED);
    touch("m0@90,90");
    step();
    EXPECT_EQ(Gesture::mode, GestureMode::FINISHED);  // a remaining finger starts nothing
    EXPECT_EQ(active(), "two:r");
    touch("e0");
    step();
    EXPECT_EQ(Gesture::mode, GestureMode::READY);

    // Disabled, the recogniser keeps its mode and records and runs no more.
    touch("b0@10,10");
    Gesture::disable();
    step();
    EXPECT_EQ(Gesture::mode, GestureMode::READY);
    EXPECT_FALSE(Gesture::check(Gesture::TAP));
    EXPECT_EQ(Gesture::get(Gesture::LONG_PRESS), nullptr);  // never started
}

TEST_F(GestureTest, ListedIdsWithoutATouchAreForgottenAndSkipped) {
    touch("b0@10,10");
    auto& order = Input::get_touchOrder();
    order.insert(order.begin(), 7);
    order.insert(order.begin() + 1, 8);
    step();
    EXPECT_EQ(order, std::vector<int>{0});
    EXPECT_EQ(Gesture::mode, GestureMode::SINGLE_TOUCH);  // the touch after them was counted
    EXPECT_EQ(Gesture::getTouch(Input::get_touches(), order, 0)->id, 0);
    EXPECT_EQ(Gesture::getTouch(Input::get_touches(), order, 1), nullptr);
    EXPECT_EQ(Gesture::getTouch(Input::get_touches(), {3}, 0), nullptr);
}

TEST_F(GestureTest, StartFinishAndQueries) {
    EXPECT_FALSE(Gesture::check(Gesture::PINCH));
    EXPECT_FALSE(Gesture::pressed(Gesture::PINCH));
    Gesture::start(Gesture::PINCH, 3, 4);
    Gesture::start(Gesture::PINCH, 5, 6);  // already active: left alone
    auto pinch = Gesture::get(Gesture::PINCH);
    ASSERT_NE(pinch, nullptr);
    EXPECT_EQ(pinch->x, 3);
    EXPECT_TRUE(Gesture::pressed(Gesture::PINCH));
    Gesture::finish(Gesture::TAP);  // creates the record and releases it, though not active
    EXPECT_TRUE(Gesture::released(Gesture::TAP));
    EXPECT_FALSE(Gesture::check(Gesture::TAP));
    Gesture::finishAll();
    EXPECT_TRUE(Gesture::released(Gesture::PINCH));
    EXPECT_TRUE(Gesture::check(Gesture::PINCH));
}

} // namespace
