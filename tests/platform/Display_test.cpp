/*
 * Exercises the display tree, meaning sprites and bitmaps nested under a Stage. It covers the
 * events sent as objects join or leave the stage, child ordering and its error cases, pointer
 * coordinates mapped through transforms, sizes derived from content and scale, stage resizing and
 * pointer hit resolution. Most tests build a small tree, change it through addChild, removeChild
 * or the setters, then check the parent and stage links, the logged event order or the resulting
 * numbers. The Tree fixture is shared by the lifecycle tests and logs each lifecycle event that
 * reaches a, b or c as "name:type".
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.hpp"
#include "platform/display/Bitmap.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"

using fw::Event;
using fw::Sprite;
using fw::Stage;

namespace {

// Fixture chain a > b > c, built off the stage so each test decides when it joins; the log lists
// lifecycle events in the order they were delivered.
struct Tree {
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(320, 568);
    std::shared_ptr<Sprite> a = named("a"), b = named("b"), c = named("c");
    std::vector<std::string> log;

    Tree() {
        a->addChild(b);
        b->addChild(c);
        // Each of the three sprites listens for all four lifecycle types, so a missing or extra
        // delivery shows up as a missing or extra log line.
        for (auto& s : {a, b, c})
            for (const char* type : {Event::ADDED, Event::ADDED_TO_STAGE, Event::REMOVED, Event::REMOVED_FROM_STAGE})
                s->addEventListener(type, [this, raw = s.get()](Event& e) {
                    // The raw pointer captured at registration is compared with the event's
                    // current object, so each entry is written by the listener of the object the
                    // event is at.
                    if (e.get_currentTarget() == raw) log.push_back(raw->get_name() + ":" + e.get_type());
                });
    }
    // Helper for the member initialisers: a fresh sprite with its name set, since the log is keyed
    // on names.
    static std::shared_ptr<Sprite> named(const std::string& n) {
        auto s = std::make_shared<Sprite>();
        s->set_name(n);
        return s;
    }
};

} // namespace

TEST(Display, AddedToStageReachesEveryDescendantInsideAddChild) {
    Tree t;
    bool seenDuringAdd = false;
    // Added after the fixture's listener, so on c it runs after "c:addedToStage" is logged; it
    // checks that the stage link is already set when the event arrives.
    t.c->addEventListener(Event::ADDED_TO_STAGE, [&](Event&) {
        seenDuringAdd = true;
        EXPECT_EQ(t.c->get_stage(), t.stage.get());
    });
    t.stage->addChild(t.a);
    EXPECT_TRUE(seenDuringAdd);
    // Only a changes parent, so only a gets "added"; the stage event then goes down the subtree in
    // depth order, a before b before c.
    EXPECT_EQ(t.log, (std::vector<std::string>{"a:added", "a:addedToStage", "b:addedToStage", "c:addedToStage"}));

    t.log.clear();
    // Removal mirrors the addition: only a gets "removed", then every descendant loses its stage.
    t.stage->removeChild(t.a);
    EXPECT_EQ(t.log,
              (std::vector<std::string>{"a:removed", "a:removedFromStage", "b:removedFromStage", "c:removedFromStage"}));
    EXPECT_EQ(t.a->get_parent(), nullptr);
    EXPECT_EQ(t.c->get_stage(), nullptr);
    EXPECT_EQ(t.b->get_parent(), t.a.get());  // the subtree itself stays together
}

TEST(Display, OffStageAddsOnlyDispatchAdded) {
    Tree t;
    auto holder = std::make_shared<Sprite>();
    // holder is not on the stage, so a gets only "added" and nothing in the subtree gains a stage.
    holder->addChild(t.a);
    EXPECT_EQ(t.log, (std::vector<std::string>{"a:added"}));
    EXPECT_EQ(t.a->get_stage(), nullptr);

    t.log.clear();
    t.stage->addChild(holder);  // the whole subtree arrives with its parent
    EXPECT_EQ(t.log, (std::vector<std::string>{"a:addedToStage", "b:addedToStage", "c:addedToStage"}));
}

TEST(Display, ListenerThatDetachesADescendantDuringAddedToStage) {
    Tree t;
    // Registered after the fixture's listener on a, so a's own "addedToStage" is logged first; b
    // is then detached before the event reaches b's subtree.
    t.a->addEventListener(Event::ADDED_TO_STAGE, [&](Event&) { t.a->removeChild(t.b); });
    t.stage->addChild(t.a);
    EXPECT_EQ(t.b->get_stage(), nullptr);
    EXPECT_EQ(t.c->get_stage(), nullptr);
    // c was under b when b left, so c must never be told it joined the stage.
    for (const auto& line : t.log) EXPECT_NE(line, "c:addedToStage");
}

TEST(Display, ReparentingAndOrdering) {
    auto stage = std::make_shared<Stage>(100, 100);
    auto p1 = std::make_shared<Sprite>(), p2 = std::make_shared<Sprite>();
    auto x = std::make_shared<Sprite>(), y = std::make_shared<Sprite>(), z = std::make_shared<Sprite>();
    p1->addChild(x);
    p1->addChild(y);
    p1->addChild(z);
    // Trace: x, y, z becomes y, z, x.
    p1->addChild(x);  // re-adding moves it to the top
    EXPECT_EQ(p1->getChildIndex(x.get()), 2);
    EXPECT_EQ(p1->getChildAt(0), y);

    // Moving x to index 0 gives x, y, z; swapping y and z then gives x, z, y.
    p1->setChildIndex(x.get(), 0);
    p1->swapChildren(y.get(), z.get());
    EXPECT_EQ(p1->getChildAt(0), x);
    EXPECT_EQ(p1->getChildAt(1), z);
    EXPECT_EQ(p1->getChildAt(2), y);

    // Adding to a new parent takes z out of p1 first, so p1 keeps x and y.
    p2->addChildAt(z, 0);  // taken from p1
    EXPECT_EQ(p1->get_numChildren(), 2);
    EXPECT_EQ(z->get_parent(), p2.get());

    stage->addChild(p1);
    EXPECT_TRUE(stage->contains(y.get()));
    // z now hangs under p2, which is off the stage.
    EXPECT_FALSE(stage->contains(z.get()));
    // Clearing p1 also takes y off the stage, since y reached the stage only through p1.
    p1->removeChildren();
    EXPECT_EQ(p1->get_numChildren(), 0);
    EXPECT_EQ(y->get_stage(), nullptr);
}

TEST(Display, MisuseThrows) {
    auto parent = std::make_shared<Sprite>(), child = std::make_shared<Sprite>(), stranger = std::make_shared<Sprite>();
    parent->addChild(child);
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // parent has one child, so the only valid addChildAt indices are 0 and 1, and 0 is the only
    // valid index for getChildAt and setChildIndex.
    const Case cases[] = {
        {"null child", [&] { parent->addChild(nullptr); }},
        {"self", [&] { parent->addChild(parent); }},
        {"own ancestor", [&] { child->addChild(parent); }},
        {"index past the end", [&] { parent->addChildAt(stranger, 2); }},
        {"negative index", [&] { parent->addChildAt(stranger, -1); }},
        {"remove a stranger", [&] { parent->removeChild(stranger); }},
        {"getChildAt out of range", [&] { parent->getChildAt(1); }},
        {"index of a stranger", [&] { parent->getChildIndex(stranger.get()); }},
        {"setChildIndex out of range", [&] { parent->setChildIndex(child.get(), 1); }},
        {"bad pixel snapping", [&] { fw::Bitmap b(nullptr, "SOMETIMES"); }},
        {"bad quality", [&] { Stage(1, 1).set_quality("ULTRA"); }},
    };
    // Each call must throw fw::Error; the two checks after the loop show that the failed calls
    // left parent with its one child.
    for (const auto& c : cases) EXPECT_THROW(c.call(), fw::Error) << c.what;
    EXPECT_EQ(parent->get_numChildren(), 1);
    EXPECT_EQ(child->get_parent(), parent.get());
}

// The pointer maps through every ancestor's transform into the object's own space.
TEST(Display, LocalMouseThroughTransformedParents) {
    auto stage = std::make_shared<Stage>(320, 568);
    auto parent = std::make_shared<Sprite>(), child = std::make_shared<Sprite>();
    stage->addChild(parent);
    parent->addChild(child);
    parent->set_x(20);
    parent->set_y(10);
    parent->set_scaleX(2);
    parent->set_scaleY(4);
    child->set_x(5);
    stage->setPointer(100, 90);

    EXPECT_DOUBLE_EQ(parent->get_mouseX(), 40);   // (100 - 20) / 2
    EXPECT_DOUBLE_EQ(parent->get_mouseY(), 20);   // (90 - 10) / 4
    // The child sits at x = 5 in the parent's space, so its local point is (40 - 5, 20) = (35,
    // 20).
    EXPECT_DOUBLE_EQ(child->get_mouseX(), 35);
    EXPECT_DOUBLE_EQ(child->get_mouseY(), 20);

    child->set_rotation(90);  // the child's x axis points down the screen
    // Undoing a 90° rotation turns the parent-space offset (35, 20) into local (20, -35).
    EXPECT_NEAR(child->get_mouseX(), 20, 1e-9);
    EXPECT_NEAR(child->get_mouseY(), -35, 1e-9);

    fw::Point local(3, 4);
    // A round trip through global space must return the same local point.
    fw::Point back = child->globalToLocal(child->localToGlobal(local));
    EXPECT_NEAR(back.x, 3, 1e-9);
    EXPECT_NEAR(back.y, 4, 1e-9);

    parent->set_scaleX(0);  // singular: no crash, the point comes back unchanged
    EXPECT_DOUBLE_EQ(child->globalToLocal({7, 8}).x, 7);
}

TEST(Display, SizeFollowsContentAndScale) {
    auto data = std::make_shared<fw::BitmapData>(10, 20);
    auto bitmap = std::make_shared<fw::Bitmap>(data, "NEVER", true);
    bitmap->set_scaleX(2);
    // Width is content width times scale: 10 × 2 = 20; height keeps scale 1, so it stays 20.
    EXPECT_DOUBLE_EQ(bitmap->get_width(), 20);
    EXPECT_DOUBLE_EQ(bitmap->get_height(), 20);
    bitmap->set_height(5);
    // Setting height solves for the scale: 5 / 20 = 0.25.
    EXPECT_DOUBLE_EQ(bitmap->get_scaleY(), 0.25);

    auto holder = std::make_shared<Sprite>();
    holder->addChild(bitmap);
    bitmap->set_x(-4);
    holder->graphics.beginFill(0xff0000);
    holder->graphics.drawRect(0, 0, 30, 2);
    // Union of the bitmap (x -4 to 16, y 0 to 5) and the rect (x 0 to 30, y 0 to 2): x from -4 to
    // 30, so width 34 and height 5.
    fw::Rectangle r = holder->getLocalBounds();
    EXPECT_DOUBLE_EQ(r.x, -4);
    EXPECT_DOUBLE_EQ(r.width, 34);
    EXPECT_DOUBLE_EQ(r.height, 5);

    // A sprite with no graphics and no children measures zero.
    EXPECT_DOUBLE_EQ(std::make_shared<Sprite>()->get_width(), 0);
}

TEST(Display, StageResizeDispatchesOnlyOnChange) {
    Stage stage(320, 568);
    int resizes = 0;
    stage.addEventListener(Event::RESIZE, [&](Event&) { ++resizes; });
    // The same size sends no event; the swapped size sends one.
    stage.resize(320, 568);
    stage.resize(568, 320);
    // A negative width is clamped to 0, and since the size still changed this is the second
    // resize.
    stage.resize(-5, 10);
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(stage.get_stageWidth(), 0);
    EXPECT_EQ(stage.get_stageHeight(), 10);
    // With no shouldRotateInterface set the query answers false; once it is set, the answer comes
    // from the callback.
    EXPECT_FALSE(stage.queryRotateInterface(1));
    stage.shouldRotateInterface = [](int o) { return o == 3; };
    EXPECT_TRUE(stage.queryRotateInterface(3));
}

// The pointer target is the topmost visible object hit, with bitmaps and mouseChildren deferring
// to their container.
TEST(Display, PointerTargetResolution) {
    auto stage = std::make_shared<Stage>(320, 568);
    auto row = std::make_shared<Sprite>(), label = std::make_shared<Sprite>(), cover = std::make_shared<Sprite>();
    auto icon = std::make_shared<fw::Bitmap>(std::make_shared<fw::BitmapData>(20, 20));
    stage->addChild(row);
    row->addChild(icon);
    row->addChild(label);
    row->set_x(6);
    row->set_y(100);
    label->set_x(24);
    label->set_y(2);
    label->graphics.beginFill(0);
    label->graphics.drawRect(0, 0, 150, 14);
    stage->addChild(cover);
    cover->graphics.beginFill(0);
    cover->graphics.drawRect(0, 0, 50, 50);
    cover->set_scaleX(2);  // covers x in [0, 100)

    struct Case {
        const char* what;
        double x, y;
        std::shared_ptr<fw::DisplayObject> want;
    };
    // row is at (6, 100). The icon covers x 6 to 26 and y 100 to 120, the label x 30 to 180 and y
    // 102 to 116, and the cover x 0 to 100 and y 0 to 50. The right edge is exclusive, so 6 + 24 +
    // 150 = 180 is just outside the label.
    const Case cases[] = {
        {"label", 150, 105, label},
        {"left of the label's right edge", 6 + 24 + 149.5, 103, label},
        {"past the label", 6 + 24 + 150, 103, nullptr},
        {"a bitmap hands the event to its container", 10, 110, row},
        {"the scaled cover lies on top", 90, 10, cover},
        {"nothing there", 300, 500, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(stage->getPointerTarget(c.x, c.y), c.want) << c.what;

    row->set_mouseChildren(false);
    // With mouseChildren off, a hit on the label is reported as row.
    EXPECT_EQ(stage->getPointerTarget(150, 105), row);
    row->set_visible(false);
    EXPECT_EQ(stage->getPointerTarget(150, 105), nullptr);
    // Invisibility only removes the object from pointer targeting; hitTestPoint on the label still
    // reports the geometric hit.
    EXPECT_TRUE(label->hitTestPoint(150, 105));
}
