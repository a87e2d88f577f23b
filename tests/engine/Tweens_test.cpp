/*
 * Checks VarTween, NumTween, MultiVarTween and Alarm, and the CGR::tween and CGR::alarm helpers
 * that build, start and place them in a tweener. Box exposes doubles through a property table and
 * logs each write; MovingTweener is a tweener with its own x, so tweens can target either kind.
 * Steps call the global tweener's updateTweens with 0.25 s per step. tweenErrorOf turns a thrown
 * fw::Error into its text and returns an empty string when nothing throws, so error checks compare
 * strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Tween.hpp"
#include "engine/Tweener.hpp"
#include "engine/tweens/Alarm.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "engine/tweens/NumTween.hpp"
#include "engine/tweens/TweenEvent.hpp"
#include "engine/tweens/VarTween.hpp"
#include "platform/Error.hpp"
#include "platform/Properties.hpp"

using namespace cg;

namespace {

// A class with properties by name that logs the order of its writes.
class Box : public fw::Reflective {
public:
    // weird starts as NaN, which the tweens refuse as not numeric; its setter logs nothing.
    double x = 0, y = 0, weird = std::numeric_limits<double>::quiet_NaN();
    // Names of x and y in write order, for checking the order in which MultiVarTween writes.
    std::vector<std::string> writes;

    static const fw::PropertyTable& staticTable() {
        // Built once on first use, with Reflective's table passed as its base.
        static const fw::PropertyTable table = [] {
            fw::PropertyTable t("Box", &fw::Reflective::staticTable());
            t.declare<Box>("x", [](const Box& b) { return b.x; },
                           [](Box& b, double v) { b.x = v; b.writes.push_back("x"); });
            t.declare<Box>("y", [](const Box& b) { return b.y; },
                           [](Box& b, double v) { b.y = v; b.writes.push_back("y"); });
            t.declare<Box>("weird", [](const Box& b) { return b.weird; },
                           [](Box& b, double v) { b.weird = v; });
            return t;
        }();
        return table;
    }
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }
};

// A tweener (like an entity) with a property.
class MovingTweener : public Tweener {
public:
    double x = 0;
    static const fw::PropertyTable& staticTable() {
        static const fw::PropertyTable table = [] {
            fw::PropertyTable t("MovingTweener", &Tweener::staticTable());
            t.declare<MovingTweener>("x", [](const MovingTweener& m) { return m.x; },
                             [](MovingTweener& m, double v) { m.x = v; });
            return t;
        }();
        return table;
    }
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }
};

std::string tweenErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const fw::Error& e) {
        return e.what();
    }
    return "";
}

class TweensTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        CGR::elapsed = 0.25;
    }
    void TearDown() override { CGR::staticInit(); }
    // Steps only the global tweener; tweens owned elsewhere need their own updateTweens call.
    static void step(int n = 1) {
        for (int i = 0; i < n; ++i) CGR::tweener->updateTweens();
    }
};

// A one-shot from 2 to 10 over 1 s writes 4, 6, 8 and 10. The update listener runs before each
// write and sees the previous value, and the tween leaves the tweener at the end.
TEST_F(TweensTest, VarTweenDrivesAPropertyAndUpdateListenersSeeThePreviousValue) {
    auto box = std::make_shared<Box>();
    box->x = 2;
    auto t = std::make_shared<VarTween>(nullptr, TweenType::OneShot);
    CGR::tweener->addTween(t);
    t->tween(box, "x", 10, 1.0);
    EXPECT_TRUE(t->active);
    std::vector<double> seenAtUpdate;
    t->addEventListener("update", [&](fw::Event&) { seenAtUpdate.push_back(box->x); });
    std::vector<double> after;
    for (int i = 0; i < 4; ++i) {
        step();
        after.push_back(box->x);
    }
    EXPECT_EQ(after, (std::vector<double>{4, 6, 8, 10}));
    EXPECT_EQ(seenAtUpdate, (std::vector<double>{2, 4, 6, 8}));
    EXPECT_FALSE(CGR::tweener->get_hasTween());
}

// The start is the target's value converted to a number: "12abc" gives 12, "abc" gives 0, true
// gives 1 and a missing field gives 0. _range is 100 minus that start.
TEST_F(TweensTest, VarTweenStartValuesByTheStandardConversion) {
    auto rec = std::make_shared<fw::Value>(fw::Value::object());
    (*rec)["s"] = "12abc";
    (*rec)["t"] = "abc";
    (*rec)["b"] = true;
    const struct {
        const char* name;
        double start;
    } cases[] = {{"s", 12}, {"t", 0}, {"b", 1}, {"missing", 0}};
    for (const auto& c : cases) {
        VarTween t;
        t.tween(rec, c.name, 100, 1.0);
        EXPECT_EQ(t.getNumber("_start"), c.start) << c.name;
        EXPECT_EQ(t.getNumber("_range"), 100 - c.start) << c.name;
    }
}

// Tweening a field the record lacks adds it; two steps of 0.25 s finish the 0.5 s run at 1.
TEST_F(TweensTest, VarTweenOnARecordAddsTheField) {
    auto rec = std::make_shared<fw::Value>(fw::Value::object());
    auto t = CGR::tweener->addTween(std::make_shared<VarTween>());
    t->tween(rec, "alpha", 1, 0.5);
    step(2);
    EXPECT_EQ((*rec)["alpha"], 1.0);
}

// Null and a plain number are both refused as objects, and the NaN in weird is refused as not
// numeric; each failure leaves t inactive.
TEST_F(TweensTest, VarTweenErrors) {
    auto box = std::make_shared<Box>();
    VarTween t;
    EXPECT_EQ(tweenErrorOf([&] { t.tween(nullptr, "x", 1, 1); }), "A valid object was not passed.");
    auto number = std::make_shared<fw::Value>(3);
    EXPECT_EQ(tweenErrorOf([&] { t.tween(number, "x", 1, 1); }), "A valid object was not passed.");
    EXPECT_EQ(tweenErrorOf([&] { t.tween(box, "weird", 1, 1); }),
              "The property \"weird\" is not numeric.");
    EXPECT_FALSE(t.active);

    // A name the class lacks is refused at the call, not at the first step.
    auto u = CGR::tweener->addTween(std::make_shared<VarTween>());
    EXPECT_EQ(tweenErrorOf([&] { u->tween(box, "nope", 1, 1); }), "Invalid field:nope");
    EXPECT_FALSE(u->active);
    // The refused tween never started, so the step finds nothing to write and does not throw.
    EXPECT_EQ(tweenErrorOf([&] { step(); }), "");
}

// From 3 to 1 over 0.5 s, eased by x * x: after one step time / duration is 0.5, eased to 0.25, so
// the value is 3 - 2 * 0.25 = 2.5.
TEST_F(TweensTest, NumTweenHoldsItsOwnValue) {
    auto t = CGR::tweener->addTween(std::make_shared<NumTween>());
    t->tween(3, 1, 0.5, [](double x) { return x * x; });
    EXPECT_EQ(t->value, 3);
    step();
    EXPECT_DOUBLE_EQ(t->value, 3 - 2 * 0.25);
    step();
    EXPECT_EQ(t->value, 1);

    NumTween zero;
    int finished = 0;
    zero.addEventListener("finish", [&](fw::Event&) { ++finished; });
    // A 0 s run finishes inside tween itself, before any step.
    zero.tween(0, 5, 0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(zero.active);
    EXPECT_EQ(zero.value, 0);  // never written to the target
}

// The first step writes y before x, the reverse of the listed order. At a quarter of the run, x is
// 4 / 4 = 1 and y is 8 / 4 = 2.
TEST_F(TweensTest, MultiVarTweenWritesTheLastNameFirst) {
    auto box = std::make_shared<Box>();
    auto t = CGR::tweener->addTween(std::make_shared<MultiVarTween>());
    t->tween(box, fw::Value{{"x", 4}, {"y", 8}}, 1.0);
    step();
    EXPECT_EQ(box->writes, (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(box->x, 1);
    EXPECT_EQ(box->y, 2);
    step(3);
    EXPECT_EQ(box->x, 4);
    EXPECT_EQ(box->y, 8);
}

// Only objects of key/value pairs are accepted; null, a number and a boolean all get the same
// message.
TEST_F(TweensTest, MultiVarTweenErrors) {
    auto box = std::make_shared<Box>();
    MultiVarTween t;
    const std::string container =
        "Unsupported MultiVar properties container - use Object containing key/value pairs.";
    EXPECT_EQ(tweenErrorOf([&] { t.tween(box, fw::Value(), 1); }), container);
    EXPECT_EQ(tweenErrorOf([&] { t.tween(box, fw::Value(5), 1); }), container);
    EXPECT_EQ(tweenErrorOf([&] { t.tween(box, fw::Value(true), 1); }), container);

    // The names before the failing one stay recorded; the tween does not start.
    EXPECT_EQ(tweenErrorOf([&] { t.tween(box, fw::Value{{"x", 1}, {"weird", 2}, {"y", 3}}, 1); }),
              "The property \"weird\" is not numeric.");
    EXPECT_EQ(t.get_vars(), (std::vector<std::string>{"x"}));
    EXPECT_FALSE(t.active);

    // A new call empties the lists first.
    t.tween(box, fw::Value{{"y", 3}}, 1);
    EXPECT_EQ(t.get_vars(), (std::vector<std::string>{"y"}));
}

// After one 0.25 s step of a 1 s alarm, elapsed is 0.25 and remaining is 0.75. Once it rings,
// remaining is 0, and the duration still reads 1 by name.
TEST_F(TweensTest, AlarmReadOutsAndReset) {
    int rang = 0;
    auto a = std::make_shared<Alarm>(1.0, [&](TweenEvent&) { ++rang; }, TweenType::OneShot);
    CGR::tweener->addTween(a, true);
    step();
    EXPECT_EQ(a->get_elapsed(), 0.25);
    EXPECT_EQ(a->get_remaining(), 0.75);
    step(3);
    EXPECT_EQ(rang, 1);
    EXPECT_EQ(a->get_remaining(), 0);
    EXPECT_EQ(a->getNumber("duration"), 1.0);

    int finished = 0;
    Alarm b(2.0);
    b.addEventListener("finish", [&](fw::Event&) { ++finished; });
    // Resetting to 0 s fires finish at once, before any step, and sets the duration to 0.
    b.reset(0);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(b.get_duration(), 0);
}

// A plain target gets a started one-shot in the global tweener. A target that is itself a tweener
// owns its tween, and options.tweener overrides both, with type setting the mode.
TEST_F(TweensTest, CgrTweenChoosesItsOwner) {
    auto box = std::make_shared<Box>();
    auto mover = std::make_shared<MovingTweener>();
    Tweener custom;

    auto a = CGR::tween(box, {{"x", 1}}, 1.0);
    EXPECT_EQ(a->get_parent(), CGR::tweener.get());
    EXPECT_EQ(a->get_type(), TweenType::OneShot);
    EXPECT_TRUE(a->active);

    auto b = CGR::tween(mover, {{"x", 1}}, 1.0);
    EXPECT_EQ(b->get_parent(), mover.get());

    auto c = CGR::tween(mover, {{"x", 1}}, 1.0, TweenOptions{.type = TweenType::Persist,
                                                          .tweener = &custom});
    EXPECT_EQ(c->get_parent(), &custom);
    EXPECT_EQ(c->get_type(), TweenType::Persist);
}

// The global step leaves mover's tween alone. Mover's own step moves x from 0 toward 5 by a
// quarter of the run, to 1.25. Dropping the test's reference then frees mover, even though its own
// tween targets it.
TEST_F(TweensTest, ATweenerTweeningItselfIsStillFreed) {
    auto mover = std::make_shared<MovingTweener>();
    std::weak_ptr<MovingTweener> weak = mover;
    auto t = CGR::tween(mover, {{"x", 5}}, 1.0);
    step();
    mover->updateTweens();
    EXPECT_EQ(mover->x, 1.25);
    mover.reset();
    EXPECT_TRUE(weak.expired());

    // A tween that outlives its target writes nothing.
    auto box = std::make_shared<Box>();
    auto u = CGR::tween(box, {{"x", 5}}, 1.0);
    box.reset();
    EXPECT_NO_THROW(step(4));
    EXPECT_FALSE(CGR::tweener->get_hasTween());
}

TEST_F(TweensTest, CgrTweenRunsToTheEndCallsCompleteOnceAndLeaves) {
    auto box = std::make_shared<Box>();
    int completions = 0;
    // Eased by v * v, the first of two steps is at 0.5 of the run, eased to 0.25, so x is 10 *
    // 0.25 = 2.5.
    auto t = CGR::tween(box, {{"x", 10}, {"y", -10}}, 0.5,
                        TweenOptions{.complete = [&](TweenEvent&) { ++completions; },
                                     .ease = [](double v) { return v * v; }});
    step();
    EXPECT_DOUBLE_EQ(box->x, 2.5);
    step();
    EXPECT_EQ(box->x, 10);
    EXPECT_EQ(box->y, -10);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(CGR::tweener->get_hasTween());
}

// A 0 s tween completes inside CGR::tween, is already inactive and detached on return, and later
// steps do not complete it again.
TEST_F(TweensTest, CgrTweenOfZeroDurationCompletesOnceAndLeavesNoTween) {
    auto box = std::make_shared<Box>();
    int completions = 0;
    auto t = CGR::tween(box, {{"x", 10}}, 0,
                        TweenOptions{.complete = [&](TweenEvent&) { ++completions; }});
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(t->active);
    EXPECT_EQ(t->get_parent(), nullptr);
    EXPECT_FALSE(CGR::tweener->get_hasTween());
    step(3);
    EXPECT_EQ(completions, 1);
}

// With a delay, CGR::tween returns null and queues an Alarm in the global tweener, even when the
// options name another tweener. The tween is built in custom only when the 0.5 s alarm rings, then
// runs four steps to reach 8.
TEST_F(TweensTest, CgrTweenWithDelayWaitsOnAnAlarm) {
    auto box = std::make_shared<Box>();
    Tweener custom;
    TweenOptions options;
    options.delay = 0.5;
    options.tweener = &custom;
    auto t = CGR::tween(box, {{"x", 8}}, 1.0, &options);
    EXPECT_EQ(t, nullptr);
    EXPECT_FALSE(options.delay.has_value());  // removed from the caller's options
    auto alarm = std::dynamic_pointer_cast<Alarm>(CGR::tweener->get_firstTween());
    ASSERT_NE(alarm, nullptr);
    EXPECT_FALSE(custom.get_hasTween());
    step(2);  // the alarm rings; the tween starts in the tweener chosen now
    EXPECT_FALSE(CGR::tweener->get_hasTween());
    ASSERT_TRUE(custom.get_hasTween());
    for (int i = 0; i < 4; ++i) custom.updateTweens();
    EXPECT_EQ(box->x, 8);
}

// Errors from the helper reach the caller unchanged and leave no tween or alarm behind.
TEST_F(TweensTest, CgrTweenPassesErrorsOn) {
    auto box = std::make_shared<Box>();
    EXPECT_EQ(tweenErrorOf([&] { CGR::tween(box, fw::Value(1), 1); }),
              "Unsupported MultiVar properties container - use Object containing key/value pairs.");
    EXPECT_EQ(tweenErrorOf([&] { CGR::tween(box, {{"weird", 1}}, 1); }),
              "The property \"weird\" is not numeric.");
    EXPECT_FALSE(CGR::tweener->get_hasTween());

    // A misspelt name fails at the call, also when the tween waits on a delay; a record gains it.
    EXPECT_EQ(tweenErrorOf([&] { CGR::tween(box, {{"x", 2}, {"scael", 2}}, 1); }), "Invalid field:scael");
    EXPECT_EQ(tweenErrorOf([&] { CGR::tween(box, {{"scael", 2}}, 1, TweenOptions{.delay = 0.5}); }),
              "Invalid field:scael");
    EXPECT_FALSE(CGR::tweener->get_hasTween());
    auto rec = std::make_shared<fw::Value>(fw::Value::object());
    CGR::tween(rec, {{"scael", 2}}, 0.5);
    step(2);
    EXPECT_EQ((*rec)["scael"], 2.0);
}

// a is a 0.5 s alarm with no type given; it rings once and leaves the global tweener after two
// steps. b loops in custom every 0.25 s and rings on each of custom's two steps, for a total of 3.
TEST_F(TweensTest, CgrAlarmIsStartedInItsTweener) {
    int rang = 0;
    Tweener custom;
    auto a = CGR::alarm(0.5, [&](TweenEvent&) { ++rang; });
    auto b = CGR::alarm(0.25, [&](TweenEvent&) { ++rang; }, TweenType::Looping, &custom);
    EXPECT_EQ(a->get_parent(), CGR::tweener.get());
    EXPECT_EQ(b->get_parent(), &custom);
    EXPECT_TRUE(a->active && b->active);
    step(2);
    EXPECT_EQ(rang, 1);
    EXPECT_FALSE(CGR::tweener->get_hasTween());
    custom.updateTweens();
    custom.updateTweens();
    EXPECT_EQ(rang, 3);
}

} // namespace
