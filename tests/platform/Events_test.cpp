/*
 * Tests EventDispatcher on its own and through the display tree. It covers listener order by
 * priority and registration, adding and removing listeners during a dispatch, errors thrown by
 * listeners, and a listener destroying its dispatcher. It also covers capture, target and bubble
 * phases with stopPropagation and preventDefault, nested dispatches, and the Stage's enter-frame
 * broadcast while the tree changes. Each test records listener names in a vector and compares the
 * whole sequence, so both missing and misordered calls fail. In the recorded strings, phases
 * appear as numbers: 1 for capture, 2 at the target and 3 for bubbling.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Error.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/EventDispatcher.hpp"

using fw::Event;
using fw::EventDispatcher;
using fw::ListenerId;

TEST(EventDispatcher, HigherPriorityFirstThenRegistrationOrder) {
    EventDispatcher d;
    std::vector<std::string> calls;
    // Returns a listener that records its name; the name is copied into the closure so each
    // listener keeps its own.
    auto rec = [&](std::string name) { return [&calls, name](Event&) { calls.push_back(name); }; };
    d.addEventListener("ping", rec("a0"));
    d.addEventListener("ping", rec("b5"), false, 5);
    d.addEventListener("ping", rec("c0"));
    d.addEventListener("ping", rec("d-1"), false, -1);
    d.addEventListener("ping", rec("e5"), false, 5);
    d.addEventListener("other", rec("x"));

    Event e("ping");
    d.dispatchEvent(e);
    // The priority 5 listeners run first in registration order (b5 before e5), then the default 0
    // ones, then -1; the "other" listener never runs.
    EXPECT_EQ(calls, (std::vector<std::string>{"b5", "e5", "a0", "c0", "d-1"}));
    // dispatchEvent sets the target to the dispatcher it was called on.
    EXPECT_EQ(e.get_target(), &d);
}

TEST(EventDispatcher, ChangesDuringDispatchApplyToLaterDispatches) {
    EventDispatcher d;
    std::vector<std::string> calls;
    ListenerId second = 0, added = 0;
    d.addEventListener("ping", [&](Event&) {
        calls.push_back("first");
        // Removing a listener that has not run yet takes effect at once, so "second" is skipped in
        // this same dispatch.
        d.removeEventListener("ping", second);
        // The guard adds the new listener only once; it does not run in the dispatch that added
        // it.
        if (!added) added = d.addEventListener("ping", [&](Event&) { calls.push_back("added"); });
    });
    second = d.addEventListener("ping", [&](Event&) { calls.push_back("second"); });
    // A listener that removes itself while running is finished, not cut short.
    ListenerId self = 0;
    self = d.addEventListener("ping", [&](Event&) {
        d.removeEventListener("ping", self);
        calls.push_back("self");
    });

    Event e("ping");
    d.dispatchEvent(e);
    // first ran, second was removed before its turn, added waits, and self ran to its end.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self"}));

    calls.clear();
    d.dispatchEvent(e);
    // second and self are gone for good; the listener added last time now runs.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(EventDispatcher, RemovalAndQueries) {
    EventDispatcher d;
    int calls = 0;
    ListenerId a = d.addEventListener("a", [&](Event&) { ++calls; });
    ListenerId b = d.addEventListener("b", [&](Event&) { ++calls; });
    EXPECT_NE(a, b);
    EXPECT_TRUE(d.hasEventListener("a"));
    // Removal needs the id to match the given type, so a's id under "b" removes nothing and
    // returns false.
    EXPECT_FALSE(d.removeEventListener("b", a));  // wrong type
    EXPECT_TRUE(d.removeEventListener("a", a));
    // A second removal of the same id finds nothing.
    EXPECT_FALSE(d.removeEventListener("a", a));
    EXPECT_FALSE(d.hasEventListener("a"));
    // The overload without a type finds the listener by id alone.
    EXPECT_TRUE(d.removeEventListener(b));
    Event ea("a"), eb("b");
    d.dispatchEvent(ea);
    d.dispatchEvent(eb);
    EXPECT_EQ(calls, 0);
}

TEST(EventDispatcher, ExceptionPropagatesAndStopsTheDispatch) {
    EventDispatcher d;
    int later = 0;
    d.addEventListener("ping", [](Event&) { throw fw::Error("listener failed"); });
    d.addEventListener("ping", [&](Event&) { ++later; });
    Event e("ping");
    try {
        d.dispatchEvent(e);
        FAIL() << "expected the listener's error";
    } catch (const fw::Error& err) {
        EXPECT_EQ(err.text(), "listener failed");
    }
    // The throw ended the dispatch before the second listener.
    EXPECT_EQ(later, 0);
    // The throwing listener is still registered, so a second dispatch throws the same way rather
    // than failing for some other reason.
    EXPECT_THROW(d.dispatchEvent(e), fw::Error);  // the dispatcher still works afterwards
}

TEST(EventDispatcher, ListenerMayDestroyTheDispatcher) {
    auto d = std::make_unique<EventDispatcher>();
    int after = 0;
    // Destroys the dispatcher while its own dispatch is still running.
    d->addEventListener("ping", [&](Event&) { d.reset(); });
    d->addEventListener("ping", [&](Event&) { ++after; });
    Event e("ping");
    d->dispatchEvent(e);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(after, 1);  // it ran from the snapshot
}

// Capture runs root to parent, then the target, then bubbling parent to root.
TEST(EventDispatcher, CaptureTargetAndBubbleThroughTheDisplayTree) {
    auto root = std::make_shared<fw::Sprite>();
    auto parent = std::make_shared<fw::Sprite>();
    auto child = std::make_shared<fw::Sprite>();
    root->addChild(parent);
    parent->addChild(child);

    std::vector<std::string> calls;
    auto rec = [&](std::string name) {
        return [&calls, name](Event& e) {
            // Each entry is name:phase, with "=" added when the listener's object is the target.
            calls.push_back(name + ":" + std::to_string(e.get_eventPhase()) +
                            (e.get_target() == e.get_currentTarget() ? "=" : ""));
        };
    };
    // true as the third argument registers the listener for the capture phase.
    root->addEventListener("poke", rec("root-capture"), true);
    root->addEventListener("poke", rec("root"));
    parent->addEventListener("poke", rec("parent-capture"), true);
    parent->addEventListener("poke", rec("parent"));
    child->addEventListener("poke", rec("child-capture"), true);  // not called at the target
    child->addEventListener("poke", rec("child"));

    Event bubbling("poke", true);
    child->dispatchEvent(bubbling);
    // Capture runs root then parent, the target runs only its non-capture listeners, and bubbling
    // runs parent then root.
    EXPECT_EQ(calls, (std::vector<std::string>{"root-capture:1", "parent-capture:1", "child:2=", "parent:3",
                                               "root:3"}));

    calls.clear();
    Event flat("poke", false);
    child->dispatchEvent(flat);
    // A non-bubbling event still has a capture phase but ends at the target.
    EXPECT_EQ(calls, (std::vector<std::string>{"root-capture:1", "parent-capture:1", "child:2="}));

    calls.clear();
    // Priority -1 makes this stopper run after the parent's recording listener, so "parent:3" is
    // still logged but root is never reached.
    parent->addEventListener("poke", [](Event& e) { e.stopPropagation(); }, false, -1);
    Event stopped("poke", true);
    child->dispatchEvent(stopped);
    EXPECT_EQ(calls.back(), "parent:3");  // the parent's other listeners still ran, the root did not

    calls.clear();
    // Priority 10 makes this run before the child's recording listener; stopImmediatePropagation
    // skips the rest of the child's listeners and everything after, leaving only the two capture
    // entries already made.
    child->addEventListener("poke", [](Event& e) { e.stopImmediatePropagation(); }, false, 10);
    Event immediate("poke", true);
    child->dispatchEvent(immediate);
    EXPECT_EQ(calls, (std::vector<std::string>{"root-capture:1", "parent-capture:1"}));
}

TEST(EventDispatcher, PreventDefaultOnlyForCancelableEvents) {
    EventDispatcher d;
    d.addEventListener("ping", [](Event& e) { e.preventDefault(); });
    Event plain("ping", false, false), cancelable("ping", false, true);
    // dispatchEvent returns false only when the event is cancelable and a listener called
    // preventDefault; on a plain event the call has no effect.
    EXPECT_TRUE(d.dispatchEvent(plain));
    EXPECT_FALSE(d.dispatchEvent(cancelable));
}

// A listener may dispatch again, two levels deep here; the outer dispatch then carries on along
// its own path with its own listeners, and sees removals the inner ones made.
TEST(EventDispatcher, NestedDispatchLeavesTheOuterOneIntact) {
    auto root = std::make_shared<fw::Sprite>(), parent = std::make_shared<fw::Sprite>(),
         child = std::make_shared<fw::Sprite>(), other = std::make_shared<fw::Sprite>();
    root->addChild(parent);
    parent->addChild(child);
    root->addChild(other);

    std::vector<std::string> calls;
    auto rec = [&](std::string name) { return [&calls, name](Event&) { calls.push_back(name); }; };
    ListenerId third = 0;
    child->addEventListener("poke", [&](Event& e) {
        calls.push_back("child-1");
        Event inner("prod", true);
        // Starts a bubbling "prod" on other, a sibling subtree, while the outer "poke" is at the
        // child.
        other->dispatchEvent(inner);
        // The outer event's currentTarget and phase must be unchanged after the nested dispatch
        // returns.
        EXPECT_EQ(e.get_currentTarget(), child.get());
        EXPECT_EQ(e.get_eventPhase(), Event::AT_TARGET);
    });
    child->addEventListener("poke", rec("child-2"));
    third = child->addEventListener("poke", rec("child-3"));
    parent->addEventListener("poke", rec("parent-poke"));
    root->addEventListener("poke", rec("root-poke"));
    other->addEventListener("prod", rec("other-prod"));
    root->addEventListener("prod", [&](Event&) {
        calls.push_back("root-prod");
        // Removed during the nested dispatch, so child-3 never runs in the outer one, though it
        // was registered when that dispatch began.
        child->removeEventListener("poke", third);
        Event deepest("ping");
        // Non-bubbling and dispatched on parent, so only parent-ping runs.
        parent->dispatchEvent(deepest);
    });
    parent->addEventListener("ping", rec("parent-ping"));

    Event outer("poke", true);
    child->dispatchEvent(outer);
    // Trace: child-1 sets off prod (other-prod, root-prod), which sets off ping (parent-ping). The
    // outer poke then goes on with child-2, skips child-3, and bubbles to parent and root.
    EXPECT_EQ(calls, (std::vector<std::string>{"child-1", "other-prod", "root-prod", "parent-ping", "child-2",
                                               "parent-poke", "root-poke"}));
}

// The enter-frame broadcast: the stage, then the tree in drawing order. Objects taken off the
// stage on the way are skipped (and live until the broadcast ends, no longer), objects put on it
// wait for the next one, and a listener may broadcast again.
TEST(Stage, BroadcastWhileTheTreeChanges) {
    fw::Stage stage(10, 10);
    auto a = std::make_shared<fw::Sprite>(), a1 = std::make_shared<fw::Sprite>(), b = std::make_shared<fw::Sprite>(),
         c = std::make_shared<fw::Sprite>(), late = std::make_shared<fw::Sprite>();
    stage.addChild(a);
    a->addChild(a1);
    stage.addChild(b);
    stage.addChild(c);
    // The weak reference lets the test see when c is actually destroyed after the test drops its
    // own pointer.
    const std::weak_ptr<fw::Sprite> gone = c;

    std::vector<std::string> calls;
    auto rec = [&](std::string name) { return [&calls, name](Event&) { calls.push_back(name); }; };
    stage.addEventListener(Event::ENTER_FRAME, rec("stage"));
    a->addEventListener(Event::ENTER_FRAME, rec("a"));
    a1->addEventListener(Event::ENTER_FRAME, [&](Event&) {
        calls.push_back("a1");
        // Only the first broadcast adds late; from then on it stays on the stage.
        if (!late->get_parent()) stage.addChild(late);
    });
    bool nest = false;
    b->addEventListener(Event::ENTER_FRAME, [&](Event&) {
        calls.push_back("b");
        if (c) {
            stage.removeChild(c);
            // Drops the test's last strong reference; the running broadcast still holds c, so it
            // is not destroyed yet.
            c.reset();
            EXPECT_FALSE(gone.expired());
        }
        if (nest) {
            nest = false;
            Event inner(Event::ENTER_FRAME);
            stage.broadcast(inner);
        }
    });
    // c's listener is registered through the weak pointer; c is removed before its turn, so "c"
    // never appears.
    gone.lock()->addEventListener(Event::ENTER_FRAME, rec("c"));
    late->addEventListener(Event::ENTER_FRAME, rec("late"));

    Event e(Event::ENTER_FRAME);
    stage.broadcast(e);
    // late was added during this broadcast and c was removed before its turn, so neither appears.
    EXPECT_EQ(calls, (std::vector<std::string>{"stage", "a", "a1", "b"}));
    // Once the broadcast ends, nothing keeps c alive.
    EXPECT_TRUE(gone.expired());

    calls.clear();
    stage.broadcast(e);
    // late now comes after b, since it was appended once c had been removed.
    EXPECT_EQ(calls, (std::vector<std::string>{"stage", "a", "a1", "b", "late"}));

    calls.clear();
    nest = true;
    stage.broadcast(e);
    // The nested broadcast from b runs the whole list, late included; the outer one then carries
    // on after b and reaches late a second time. nest is cleared before the nested call, so it
    // does not recurse again.
    EXPECT_EQ(calls, (std::vector<std::string>{"stage", "a", "a1", "b", "stage", "a", "a1", "b", "late", "late"}));
}
