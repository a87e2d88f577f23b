/*
 * Checks tweens and the Tweener lists that own them by calling updateTweens with CGR::elapsed at
 * 0.25 s per step, unless a test changes it. Listeners log events into one shared list, and listOf
 * walks an owner's list and checks every back link. The cases cover the three play modes, easing,
 * fixed steps, zero durations, ownership errors and listeners that change a list during the walk.
 * CGR::staticInit resets the globals before and after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Tween.hpp"
#include "engine/Tweener.hpp"
#include "engine/tweens/TweenEvent.hpp"
#include "platform/Error.hpp"

using namespace cg;

namespace {

class TweenTest : public ::testing::Test {
protected:
    // A quarter second is exact in binary, so four steps end a 1 s tween exactly and times can be
    // compared with EXPECT_EQ.
    void SetUp() override {
        CGR::staticInit();
        CGR::elapsed = 0.25;
    }
    void TearDown() override { CGR::staticInit(); }

    // Records "<name>:<type>" for every event of the tween.
    void record(const std::shared_ptr<Tween>& t, const std::string& name = "") {
        // With an empty name each entry is the bare type, such as "update"; the name is captured
        // by value, so it outlives this call.
        for (const char* type : {TweenEvent::START, TweenEvent::UPDATE, TweenEvent::FINISH})
            t->addEventListener(type, [this, name](fw::Event& e) {
                events.push_back(name.empty() ? e.get_type() : name + ":" + e.get_type());
            });
    }

    // The tweens of a tweener, head to tail, checking every link on the way.
    static std::vector<Tween*> listOf(const Tweener& owner) {
        // Checks each node's prev and parent while following next from the head, so a removal that
        // leaves a stale back link fails even when the forward order is right.
        std::vector<Tween*> out;
        Tween* prev = nullptr;
        for (Tween* t = owner.get_firstTween().get(); t; t = t->get_next().get()) {
            EXPECT_EQ(t->get_parent(), &owner);
            EXPECT_EQ(t->get_prev(), prev);
            out.push_back(t);
            prev = t;
        }
        return out;
    }

    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

struct PlayModeCase {
    TweenType type;
    Events events;          // after addTween(start) and four steps of 0.25 s
    bool activeAfter;
    bool ownedAfter;
    double timeAfter;
};

class TweenPlayModeTest : public TweenTest, public ::testing::WithParamInterface<PlayModeCase> {};

// The constructor's completion callback must run once, with a finish event, in every mode. Looping
// logs its restart's start before that finish, then stays active with its time back at 0.
TEST_P(TweenPlayModeTest, EventOrderAtTheEndOfARun) {
    const PlayModeCase& c = GetParam();
    int completions = 0;
    auto t = std::make_shared<Tween>(1.0, c.type, [&](TweenEvent& e) {
        ++completions;
        EXPECT_EQ(e.get_type(), "finish");
    });
    record(t);
    CGR::tweener->addTween(t, true);
    for (int i = 0; i < 4; ++i) CGR::tweener->updateTweens();

    EXPECT_EQ(events, c.events);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(t->active, c.activeAfter);
    EXPECT_EQ(t->get_parent() != nullptr, c.ownedAfter);
    EXPECT_DOUBLE_EQ(t->get_time(), c.timeAfter);
    EXPECT_FALSE(t->get_finishing());
}

// Persist stops but stays owned at time 1, Looping restarts at 0 and stays active, and OneShot
// stops and leaves its owner.
INSTANTIATE_TEST_SUITE_P(
    Modes, TweenPlayModeTest,
    ::testing::Values(
        PlayModeCase{TweenType::Persist,
                     {"start", "update", "update", "update", "update", "finish"}, false, true, 1.0},
        PlayModeCase{TweenType::Looping,
                     {"start", "update", "update", "update", "update", "start", "finish"}, true,
                     true, 0.0},
        PlayModeCase{TweenType::OneShot,
                     {"start", "update", "update", "update", "update", "finish"}, false, false,
                     1.0}));

// The ease gets time / duration; after one step that is 0.25, so the scale is 0.25 * 0.25 =
// 0.0625.
TEST_F(TweenTest, ProgressIsEasedOnlyStrictlyInsideTheRun) {
    std::vector<double> seen;
    auto t = std::make_shared<Tween>(1.0, TweenType::Persist, nullptr,
                                     [&](double x) { seen.push_back(x); return x * x; });
    CGR::tweener->addTween(t, true);
    CGR::tweener->updateTweens();
    EXPECT_DOUBLE_EQ(t->get_scale(), 0.0625);
    for (int i = 0; i < 3; ++i) CGR::tweener->updateTweens();
    EXPECT_EQ(t->get_scale(), 1.0);  // the end is exactly 1, the ease is not asked
    EXPECT_EQ(seen, (std::vector<double>{0.25, 0.5, 0.75}));
}

TEST_F(TweenTest, OneShotLeavesItsOwnerBeforeFinishAndDropsItsListener) {
    int completions = 0;
    // A non-null marker, so a null here proves that the finish listener ran and saw no parent.
    Tweener* parentAtFinish = reinterpret_cast<Tweener*>(1);
    auto t = std::make_shared<Tween>(0.5, TweenType::OneShot, [&](TweenEvent&) { ++completions; });
    t->addEventListener("finish", [&](fw::Event&) { parentAtFinish = t->get_parent(); });
    CGR::tweener->addTween(t, true);
    CGR::tweener->updateTweens();
    CGR::tweener->updateTweens();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(parentAtFinish, nullptr);
    EXPECT_FALSE(CGR::tweener->get_hasTween());

    // Run again: the completion listener is gone.
    CGR::tweener->addTween(t, true);
    CGR::tweener->updateTweens();
    CGR::tweener->updateTweens();
    EXPECT_EQ(completions, 1);
}

// start rewinds a finished Persist tween to percent 0 and makes it active again without re-adding
// it.
TEST_F(TweenTest, PersistRestsWithPercentOneAndCanRunAgain) {
    auto t = std::make_shared<Tween>(0.5);
    CGR::tweener->addTween(t, true);
    CGR::tweener->updateTweens();
    CGR::tweener->updateTweens();
    EXPECT_FALSE(t->active);
    EXPECT_EQ(t->get_parent(), CGR::tweener.get());
    EXPECT_EQ(t->get_percent(), 1.0);
    t->start();
    EXPECT_TRUE(t->active);
    EXPECT_EQ(t->get_percent(), 0.0);
}

// A 0 s tween ends inside addTween with finish alone, with no start or update. As a Persist tween
// it stays owned, and the later update logs nothing.
TEST_F(TweenTest, ZeroDurationFinishesInsideAddTweenAndStays) {
    auto t = std::make_shared<Tween>(0.0);
    record(t);
    CGR::tweener->addTween(t, true);
    EXPECT_EQ(events, Events{"finish"});
    EXPECT_FALSE(t->active);
    EXPECT_EQ(t->get_parent(), CGR::tweener.get());
    CGR::tweener->updateTweens();
    EXPECT_EQ(events, Events{"finish"});
}

// Each fixed step adds one unit of time, so a duration of 30 ends on the 30th call; after 29
// calls, percent is 29 / 30.
TEST_F(TweenTest, FixedStepCountsSteps) {
    CGR::fixed = true;
    CGR::elapsed = 123;  // ignored in fixed-step mode
    int completions = 0;
    auto t = std::make_shared<Tween>(30.0, TweenType::Persist, [&](TweenEvent&) { ++completions; });
    CGR::tweener->addTween(t, true);
    for (int i = 0; i < 29; ++i) CGR::tweener->updateTweens();
    EXPECT_EQ(completions, 0);
    EXPECT_DOUBLE_EQ(t->get_percent(), 29.0 / 30.0);
    CGR::tweener->updateTweens();
    EXPECT_EQ(completions, 1);
}

// On a 2 s tween, percent 0.5 means time 1.0, which set_percent returns. Scale is only recomputed
// by the next update, which, after percent 1, logs update and then finish.
TEST_F(TweenTest, PercentAssignmentMovesTimeButNotProgress) {
    auto t = std::make_shared<Tween>(2.0);
    CGR::tweener->addTween(t, true);
    EXPECT_EQ(t->set_percent(0.5), 1.0);
    EXPECT_EQ(t->get_time(), 1.0);
    EXPECT_EQ(t->get_scale(), 0.0);
    t->set_percent(1);
    record(t);
    CGR::tweener->updateTweens();
    EXPECT_EQ(events, (Events{"update", "finish"}));
}

// addTween puts each tween at the head, so five adds read t4 to t0. Removed tweens lose their
// parent and both links, and re-adding t0 puts it first.
TEST_F(TweenTest, ListLinksStayConsistentOnRemoval) {
    Tweener owner;
    std::vector<std::shared_ptr<Tween>> t;
    for (int i = 0; i < 5; ++i) t.push_back(owner.addTween(std::make_shared<Tween>(1.0)));
    using L = std::vector<Tween*>;
    EXPECT_EQ(listOf(owner), (L{t[4].get(), t[3].get(), t[2].get(), t[1].get(), t[0].get()}));
    EXPECT_EQ(owner.removeTween(t[4]), t[4]);  // head
    owner.removeTween(t[0]);                   // tail
    owner.removeTween(t[2]);                   // middle
    EXPECT_EQ(listOf(owner), (L{t[3].get(), t[1].get()}));
    for (int i : {4, 0, 2}) {
        EXPECT_EQ(t[i]->get_parent(), nullptr);
        EXPECT_EQ(t[i]->get_prev(), nullptr);
        EXPECT_EQ(t[i]->get_next(), nullptr);
    }
    owner.addTween(t[0], true);
    EXPECT_EQ(listOf(owner), (L{t[0].get(), t[3].get(), t[1].get()}));

    // After clearing, every tween in t is detached and inactive, including those removed earlier.
    owner.clearTweens();
    EXPECT_FALSE(owner.get_hasTween());
    for (auto& x : t) {
        EXPECT_EQ(x->get_parent(), nullptr);
        EXPECT_EQ(x->get_next(), nullptr);
        EXPECT_FALSE(x->active);
    }
}

// Each refused add or remove throws fw::Error with the text shown and leaves t owned by a; a
// second removal also throws.
TEST_F(TweenTest, OwnershipErrorsKeepTheSystemTexts) {
    Tweener a, b;
    auto t = a.addTween(std::make_shared<Tween>(1.0));
    try {
        a.addTween(t);
        FAIL();
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot add a Tween object more than once.");
    }
    try {
        b.addTween(t);
        FAIL();
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot add a Tween object more than once.");
    }
    try {
        b.removeTween(t);
        FAIL();
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "Core object does not contain Tween.");
    }
    EXPECT_EQ(t->get_parent(), &a);
    EXPECT_EQ(a.get_firstTween(), t);
    a.removeTween(t);
    EXPECT_THROW(a.removeTween(t), fw::Error);
}

// The walk runs head to tail, newest first, so b and a finish before older updates. Both one-shots
// leave in the same step, and older is left at the head.
TEST_F(TweenTest, TwoOneShotsEndingTogetherAndOlderTweensAllRun) {
    auto older = std::make_shared<Tween>(10.0);
    auto a = std::make_shared<Tween>(0.25, TweenType::OneShot);
    auto b = std::make_shared<Tween>(0.25, TweenType::OneShot);
    record(older, "older");
    record(a, "a");
    record(b, "b");
    CGR::tweener->addTween(older, true);
    CGR::tweener->addTween(a, true);
    CGR::tweener->addTween(b, true);
    events.clear();
    CGR::tweener->updateTweens();
    EXPECT_EQ(events, (Events{"b:update", "b:finish", "a:update", "a:finish", "older:update"}));
    EXPECT_EQ(CGR::tweener->get_firstTween(), older);
}

// Listeners that change the list while the tweener walks it.
TEST_F(TweenTest, WalkSurvivesListenersThatRemoveAddOrMoveTweens) {
    Tweener owner, other;
    auto c = owner.addTween(std::make_shared<Tween>(10.0), true);  // oldest, tail
    auto b = owner.addTween(std::make_shared<Tween>(10.0), true);
    auto a = owner.addTween(std::make_shared<Tween>(10.0), true);  // head
    record(a, "a");
    record(b, "b");
    record(c, "c");
    std::shared_ptr<Tween> added;
    Tween* bRaw = b.get();
    bool once = false;
    // During a's update on the first walk, b is removed, c is cancelled and started in other, and
    // a new tween joins owner's head; none of them may be updated in this walk.
    a->addEventListener("update", [&](fw::Event&) {
        if (once) return;
        once = true;
        owner.removeTween(bRaw);              // the next tween: must not be updated now
        c->cancel();                          // nor this one
        other.addTween(c, true);              // ... even once moved to another tweener
        added = owner.addTween(std::make_shared<Tween>(10.0), true);  // waits for the next walk
        record(added, "new");
    });
    events.clear();
    // Drop our own reference to b: the walk must keep it alive while it still looks at it.
    std::weak_ptr<Tween> weakB = b;
    b.reset();
    owner.updateTweens();
    // c:start comes from other.addTween. After the walk nothing holds b, since owner dropped it
    // and the test's reference is gone.
    EXPECT_EQ(events, (Events{"a:update", "c:start"}));
    EXPECT_TRUE(weakB.expired());
    events.clear();
    owner.updateTweens();
    // The tween added during the first walk now heads the list, and c belongs to other.
    EXPECT_EQ(events, (Events{"new:update", "a:update"}));
}

// a was added last, so it is the head and updates first. It cancels itself yet still finishes this
// step, and that finish cancels b before b is reached.
TEST_F(TweenTest, ListenerRemovingItselfAndTheNextDuringFinish) {
    Tweener owner;
    auto b = owner.addTween(std::make_shared<Tween>(0.25, TweenType::OneShot), true);
    auto a = owner.addTween(std::make_shared<Tween>(0.25, TweenType::OneShot), true);
    record(a, "a");
    record(b, "b");
    a->addEventListener("update", [&](fw::Event&) { a->cancel(); });  // gone before its finish
    a->addEventListener("finish", [&](fw::Event&) { b->cancel(); });
    events.clear();
    owner.updateTweens();  // finish of a tween with no owner must not throw
    EXPECT_EQ(events, (Events{"a:update", "a:finish"}));
    EXPECT_FALSE(owner.get_hasTween());
}

// A Persist tween cancelled from its own update still finishes that step and ends with no owner.
TEST_F(TweenTest, PersistCancelledInItsOwnUpdateStillFinishes) {
    auto t = CGR::tweener->addTween(std::make_shared<Tween>(0.25), true);
    record(t);
    t->addEventListener("update", [&](fw::Event&) { t->cancel(); });
    events.clear();
    CGR::tweener->updateTweens();
    EXPECT_EQ(events, (Events{"update", "finish"}));
    EXPECT_EQ(t->get_parent(), nullptr);
}

// Destroying a tweener with a long list detaches every tween, so t can join another tweener
// without the more-than-once error.
TEST_F(TweenTest, DestroyedTweenerReleasesItsTweens) {
    auto t = std::make_shared<Tween>(1.0);
    {
        Tweener owner;
        for (int i = 0; i < 10000; ++i) owner.addTween(std::make_shared<Tween>(1.0));
        owner.addTween(t);
    }
    EXPECT_EQ(t->get_parent(), nullptr);
    Tweener again;
    EXPECT_NO_THROW(again.addTween(t));
}

// After one step on a 2 s tween, _time is 0.25 and percent is 0.125. Looping reads as 1 through
// _type, and writing percent 0.5 sets time to 1.0.
TEST_F(TweenTest, FieldsReadableByName) {
    auto t = std::make_shared<Tween>(2.0, TweenType::Looping);
    CGR::tweener->addTween(t, true);
    CGR::tweener->updateTweens();
    EXPECT_EQ(t->getNumber("_time"), 0.25);
    EXPECT_EQ(t->getNumber("_target"), 2.0);
    EXPECT_EQ(t->getNumber("_type"), 1.0);
    EXPECT_EQ(t->getNumber("percent"), 0.125);
    t->setNumber("percent", 0.5);
    EXPECT_EQ(t->get_time(), 1.0);
    EXPECT_EQ(CGR::tweener->getProperty("hasTween"), true);
}

} // namespace
