/*
 * Tests Scene, which holds entities and files them by update order, layer, type, class and name.
 * Changes made through add, remove and recycle are only queued; they take effect in updateLists,
 * which also runs the added and removed hooks, so most tests call it before checking counts. Probe
 * and Mark write every hook, update and draw into a shared log, and the tests compare that log
 * with the expected order. Each test resets the engine statics, takes the hardware path so
 * Mark::renderAtlas does the drawing, and resets the atlas statics afterwards.
 */
#include "engine/Scene.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Tween.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "engine/graphics/Image.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Graphics.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Tilesheet.hpp"

using namespace cg;

namespace {

using SceneLog = std::vector<std::string>;

// An entity that writes its hooks into a shared log and can run extra work from them.
class Probe : public Entity {
public:
    Probe(SceneLog& log, std::string label, double x = 0, double y = 0)
        : Entity(x, y), _log(log), label(std::move(label)) {
        // Every Probe files under the class name "Probe". Other inherits this constructor, so it
        // counts there too.
        _class = "Probe";
    }
    // The hook logs before running onAdded, so work queued by the hook appears after its own
    // "added" line. The hook runs from inside updateLists.
    void added() override {
        _log.push_back("added " + label);
        if (onAdded) onAdded();
    }
    // onRemoved runs while the scene still lists the entity, so the hook can query it in every
    // index.
    void removed() override {
        _log.push_back("removed " + label);
        if (onRemoved) onRemoved();
    }
    // Entity updates carry an "update" prefix to tell them apart from graphic updates and draws in
    // the same log.
    void update() override { _log.push_back("update " + label); }

    SceneLog& _log;
    std::string label;
    std::function<void()> onAdded;
    std::function<void()> onRemoved;
};

class Other : public Probe {
public:
    using Probe::Probe;
};

// A hardware-path graphic that records when it is drawn or updated.
class Mark : public Graphic {
public:
    Mark(SceneLog& log, std::string label) : _log(log), _label(std::move(label)) {}
    // Draws log the bare label, so a frame's log reads as the draw order; graphic updates carry a
    // "graphic" prefix.
    void renderAtlas(int32_t, fw::Point&, fw::Point&) override { _log.push_back(_label); }
    void update() override { _log.push_back("graphic " + _label); }

private:
    SceneLog& _log;
    std::string _label;
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resets the engine statics, then forces the hardware path so that rendering reaches
        // Mark::renderAtlas.
        CGR::staticInit();
        CGR::renderMode = RenderMode::HARDWARE;
        scene = std::make_shared<Scene>();
    }
    // A hardware render registers the scene with AtlasData, so its statics are reset to keep one
    // test's scene out of the next.
    void TearDown() override { AtlasData::resetStatics(); }

    // Only builds the Probe; it joins no scene until a test adds it and calls updateLists.
    std::shared_ptr<Probe> probe(const std::string& label, double x = 0, double y = 0) {
        return std::make_shared<Probe>(log, label, x, y);
    }
    std::vector<std::string> updateOrder() {
        std::vector<EntityPtr> all;
        // getAll yields members in update order. The cast below requires every member to be a
        // Probe, so call this only on such scenes.
        scene->getAll(all);
        std::vector<std::string> labels;
        for (auto& e : all) labels.push_back(std::static_pointer_cast<Probe>(e)->label);
        return labels;
    }

    SceneLog log;
    std::shared_ptr<Scene> scene;
};

// ---- Deferred changes and hook order ----

TEST_F(SceneTest, AdditionsWaitForUpdateListsAndHooksRunThere) {
    auto a = probe("a");
    EXPECT_EQ(scene->add(a), a);
    // add returns its argument at once but only queues it: the count and the entity's scene stay
    // empty until updateLists.
    EXPECT_EQ(scene->get_count(), 0);
    EXPECT_EQ(a->get_scene(), nullptr);
    scene->updateLists();
    EXPECT_EQ(scene->get_count(), 1);
    EXPECT_EQ(a->get_scene(), scene.get());
    // The added hook runs inside updateLists, not inside add.
    EXPECT_EQ(log, (SceneLog{"added a"}));
}

TEST_F(SceneTest, AddThenRemoveBeforeUpdateListsNeverJoins) {
    auto a = probe("a");
    scene->add(a);
    // Removing an entity whose addition is still queued cancels that addition, so no hook runs for
    // either call.
    scene->remove(a);
    scene->updateLists();
    EXPECT_EQ(scene->get_count(), 0);
    EXPECT_EQ(a->get_scene(), nullptr);
    EXPECT_TRUE(log.empty());
    // A second pass finds nothing left queued.
    scene->updateLists();
    EXPECT_EQ(scene->get_count(), 0);
}

TEST_F(SceneTest, AddingTwiceJoinsOnce) {
    auto a = probe("a");
    scene->add(a);
    // The queue holds an entity once, so a second add neither joins it twice nor runs its hook
    // twice.
    scene->add(a);
    scene->updateLists();
    EXPECT_EQ(scene->get_count(), 1);
    EXPECT_EQ(log, (SceneLog{"added a"}));
}

TEST_F(SceneTest, RemoveAndAddAgainRunsBothHooksAndMovesToTheTail) {
    auto a = probe("a"), b = probe("b");
    scene->add(a);
    scene->add(b);
    scene->updateLists();
    log.clear();
    // Removal and re-addition in one pass run both hooks in that order. Because a rejoins at the
    // tail, it ends up after b in update order.
    scene->remove(a);
    scene->add(a);
    scene->updateLists();
    EXPECT_EQ(log, (SceneLog{"removed a", "added a"}));
    EXPECT_EQ(updateOrder(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(SceneTest, UpdateListsWithoutAdditionsKeepsThemQueued) {
    auto a = probe("a"), b = probe("b");
    scene->add(a);
    scene->updateLists();
    scene->remove(a);
    scene->add(b);
    // With false, removals are applied but additions stay queued, so a leaves and b waits for the
    // next full pass.
    scene->updateLists(false);
    EXPECT_EQ(scene->get_count(), 0);
    EXPECT_EQ(b->get_scene(), nullptr);
    scene->updateLists();
    EXPECT_EQ(updateOrder(), (std::vector<std::string>{"b"}));
}

TEST_F(SceneTest, RemovedHookSeesTheEntityStillInEveryList) {
    auto a = probe("a");
    a->set_type("solid");
    a->set_layer(3);
    a->set_name("hero");
    scene->add(a);
    scene->updateLists();
    bool checked = false;
    // The hook checks every index while the entity is still filed; after the pass, all of them
    // have dropped it.
    a->onRemoved = [&] {
        checked = true;
        EXPECT_EQ(a->get_scene(), scene.get());
        EXPECT_EQ(scene->get_count(), 1);
        EXPECT_EQ(scene->typeCount("solid"), 1);
        EXPECT_EQ(scene->layerCount(3), 1);
        EXPECT_EQ(scene->getInstance("hero"), a);
        EXPECT_EQ(scene->classCount("Probe"), 1);
    };
    scene->remove(a);
    scene->updateLists();
    EXPECT_TRUE(checked);
    EXPECT_EQ(a->get_scene(), nullptr);
    EXPECT_EQ(scene->get_count(), 0);
    EXPECT_EQ(scene->typeCount("solid"), 0);
    EXPECT_EQ(scene->layerCount(3), 0);
    EXPECT_EQ(scene->getInstance("hero"), nullptr);
    EXPECT_EQ(scene->classCount("Probe"), 0);
    // Layer 3 and type "solid" held only a, so both leave the counts with it.
    EXPECT_EQ(scene->get_layers(), 0);
    EXPECT_EQ(scene->get_uniqueTypes(), 0);
}

TEST_F(SceneTest, WorkQueuedByHooks) {
    auto a = probe("a"), b = probe("b"), c = probe("c"), d = probe("d");
    // An added hook: its addition joins in the same pass, its removal waits.
    a->onAdded = [&] {
        // b, queued from a's added hook, joins in the same pass, while a's removal is left for the
        // next pass.
        scene->add(b);
        scene->remove(a);
    };
    scene->add(a);
    scene->updateLists();
    EXPECT_EQ(log, (SceneLog{"added a", "added b"}));
    EXPECT_EQ(scene->get_count(), 2);
    // The next pass applies the removal queued during the first.
    scene->updateLists();
    EXPECT_EQ(log, (SceneLog{"added a", "added b", "removed a"}));

    // A removed hook: its removal runs in the same pass.
    log.clear();
    scene->add(c);
    scene->add(d);
    scene->updateLists();
    // A removal queued from a removed hook is handled in the same pass, even with additions held
    // back by false.
    c->onRemoved = [&] { scene->remove(d); };
    scene->remove(c);
    scene->updateLists(false);
    EXPECT_EQ(log, (SceneLog{"added c", "added d", "removed c", "removed d"}));
    // a left in the first part, and c and d left here, leaving only b.
    EXPECT_EQ(updateOrder(), (std::vector<std::string>{"b"}));
}

TEST_F(SceneTest, NullEntitiesAreIgnored) {
    // Each call returns null for null input and queues nothing.
    EXPECT_EQ(scene->add(nullptr), nullptr);
    EXPECT_EQ(scene->remove(nullptr), nullptr);
    EXPECT_EQ(scene->recycle(nullptr), nullptr);
    // addList skips null entries, so only the Probe joins.
    scene->addList({nullptr, probe("a")});
    scene->updateLists();
    EXPECT_EQ(scene->get_count(), 1);
    EXPECT_FALSE(scene->bringToFront(nullptr));
    EXPECT_FALSE(scene->isAtFront(nullptr));
}

TEST_F(SceneTest, EntitiesOfAnotherSceneAreLeftAlone) {
    auto other = std::make_shared<Scene>();
    auto a = probe("a");
    other->add(a);
    other->updateLists();
    // a already belongs to other: this scene neither adopts it nor removes it, and only other's
    // added hook ran.
    scene->add(a);
    scene->remove(a);
    scene->updateLists();
    EXPECT_EQ(a->get_scene(), other.get());
    EXPECT_EQ(scene->get_count(), 0);
    EXPECT_FALSE(scene->bringToFront(a.get()));
    EXPECT_EQ(log, (SceneLog{"added a"}));
}

TEST_F(SceneTest, RemoveAllQueuesEveryMemberButNotQueuedAdditions) {
    auto a = probe("a"), b = probe("b"), c = probe("c");
    scene->addList({a, b});
    scene->updateLists();
    scene->add(c);
    // removeAll queues removal of current members only, so c's queued addition survives and joins.
    scene->removeAll();
    scene->updateLists();
    EXPECT_EQ(updateOrder(), (std::vector<std::string>{"c"}));
}

TEST_F(SceneTest, ClassCounts) {
    auto a = probe("a"), b = probe("b");
    auto o = std::make_shared<Other>(log, "o");
    scene->addList({a, b, o});
    scene->updateLists();
    EXPECT_EQ(scene->classCount("Probe"), 3);  // Other keeps its base's class name
    scene->remove(a);
    scene->updateLists();
    // Removing a lowers the count by one.
    EXPECT_EQ(scene->classCount("Probe"), 2);
    scene->removeList({b, o});
    scene->updateLists();
    EXPECT_EQ(scene->classCount("Probe"), 0);
    // An unknown class name counts zero.
    EXPECT_EQ(scene->classCount("Nothing"), 0);
}

TEST_F(SceneTest, SceneReleasesItsMembersAndClearsTheirScene) {
    auto a = probe("a");
    auto b = probe("b");
    std::weak_ptr<Probe> weakB = b;
    {
        auto s = std::make_shared<Scene>();
        s->add(a);
        s->add(b);
        s->updateLists();
        // After the reset, only the scene holds b, and that is enough to keep b alive.
        b.reset();
        EXPECT_FALSE(weakB.expired());
    }
    // Destroying the scene clears each member's scene and releases its hold, so b expires.
    EXPECT_EQ(a->get_scene(), nullptr);
    EXPECT_TRUE(weakB.expired());
}

// ---- Update ----

TEST_F(SceneTest, UpdateRunsActiveEntitiesAndActiveGraphics) {
    auto a = probe("a"), b = probe("b");
    auto ga = std::make_shared<Mark>(log, "a"), gb = std::make_shared<Mark>(log, "b");
    a->set_graphic(ga);
    b->set_graphic(gb);
    ga->active = true;
    // An inactive entity is not updated, yet its active graphic still is: "graphic b" appears
    // without "update b".
    b->active = false;
    gb->active = true;
    scene->addList({a, b});
    scene->updateLists();
    log.clear();
    scene->update();
    EXPECT_EQ(log, (SceneLog{"update a", "graphic a", "graphic b"}));

    // pause stops graphic a's updates while entity a keeps updating.
    ga->pause();
    log.clear();
    scene->update();
    EXPECT_EQ(log, (SceneLog{"update a", "graphic b"}));
}

// Runs a function from its update.
class Driver : public Entity {
public:
    explicit Driver(std::function<void()> f) : _f(std::move(f)) {}
    void update() override { _f(); }
    std::function<void()> _f;
};

TEST_F(SceneTest, UpdateSurvivesMembersLeavingAndJoiningDuringIt) {
    // The driver applies list changes from inside its own update: b, held only by the scene,
    // leaves before its turn, and d joins.
    auto c = probe("c"), d = probe("d");
    std::weak_ptr<Probe> weakB;
    bool once = true;
    auto driver = std::make_shared<Driver>([&] {
        // The driver acts only on its first update, so the second update shows the plain order.
        if (!once) return;
        once = false;
        // b is owned only by the scene, so removing it here frees it before its turn in the walk.
        scene->remove(weakB.lock());
        scene->add(d);
        scene->updateLists();
    });
    {
        auto b = probe("b");
        weakB = b;
        scene->addList({driver, b, c});
    }
    scene->updateLists();
    log.clear();
    scene->update();
    // The driver is not a Probe and logs nothing. d joins during this update but is first updated
    // in the next one.
    EXPECT_EQ(log, (SceneLog{"removed b", "added d", "update c"}));
    EXPECT_TRUE(weakB.expired());
    log.clear();
    scene->update();
    EXPECT_EQ(log, (SceneLog{"update c", "update d"}));
}

TEST_F(SceneTest, UpdateRunsTweensOfActiveEntitiesOnly) {
    // a's tween advances by CGR::elapsed, 0.25 per update, while inactive b's tween stays at 0.
    CGR::elapsed = 0.25;
    auto a = probe("a"), b = probe("b");
    auto ta = a->addTween(std::make_shared<Tween>(1.0), true);
    auto tb = b->addTween(std::make_shared<Tween>(1.0), true);
    b->active = false;
    scene->addList({a, b});
    scene->updateLists();
    scene->update();
    EXPECT_DOUBLE_EQ(ta->get_time(), 0.25);
    EXPECT_DOUBLE_EQ(tb->get_time(), 0.0);
}

TEST_F(SceneTest, AutoClearDropsTweensOnRemoval) {
    auto a = probe("a"), b = probe("b");
    // autoClear makes removal drop the entity's tweens; b, without it, keeps its tween after
    // leaving.
    a->autoClear = true;
    a->addTween(std::make_shared<Tween>(1.0), true);
    b->addTween(std::make_shared<Tween>(1.0), true);
    scene->addList({a, b});
    scene->updateLists();
    scene->removeList({a, b});
    scene->updateLists();
    EXPECT_FALSE(a->get_hasTween());
    EXPECT_TRUE(b->get_hasTween());
}

// ---- Layers and rendering ----

class SceneRenderTest : public SceneTest {
protected:
    std::shared_ptr<Probe> drawn(const std::string& label, int32_t layer) {
        // drawn only queues the member; the caller still runs updateLists.
        auto e = probe(label);
        e->set_graphic(std::make_shared<Mark>(log, label));
        e->set_layer(layer);
        scene->add(e);
        return e;
    }
    SceneLog frame() {
        log.clear();
        scene->render();
        return log;
    }
};

TEST_F(SceneRenderTest, LayersDrawFromHighestToLowestAndMembersInJoinOrder) {
    drawn("five", 5);
    auto z1 = drawn("zero1", 0);
    drawn("ten", 10);
    auto z2 = drawn("zero2", 0);
    scene->updateLists();
    log.clear();
    // Layers are listed from the highest number down. The frame follows that list, drawing each
    // layer from head to tail.
    EXPECT_EQ(scene->get_layerList(), (std::vector<int32_t>{10, 5, 0}));
    EXPECT_EQ(frame(), (SceneLog{"ten", "five", "zero1", "zero2"}));

    // The front of a layer is its head, drawn first; the back is drawn last, on top.
    EXPECT_TRUE(scene->isAtFront(z1.get()));
    EXPECT_TRUE(scene->isAtBack(z2.get()));
    // sendToBack moves z1 to its layer's tail, so it is drawn last, on top of zero2.
    EXPECT_TRUE(scene->sendToBack(z1.get()));
    EXPECT_EQ(frame(), (SceneLog{"ten", "five", "zero2", "zero1"}));
    EXPECT_TRUE(scene->bringToFront(z1.get()));
    EXPECT_EQ(frame(), (SceneLog{"ten", "five", "zero1", "zero2"}));
    // bringForward followed by sendBackward leaves the order as it was.
    EXPECT_TRUE(scene->bringForward(z2.get()));
    EXPECT_TRUE(scene->sendBackward(z2.get()));
    EXPECT_EQ(frame(), (SceneLog{"ten", "five", "zero1", "zero2"}));

    // The nearest member is in layer 10, which is drawn first; the farthest is z2, the tail of
    // layer 0, which is drawn last.
    EXPECT_EQ(scene->get_nearest()->get_layer(), 10);
    EXPECT_EQ(scene->get_farthest(), z2);
    EXPECT_EQ(scene->get_layerNearest(), 10);
    EXPECT_EQ(scene->get_layerFarthest(), 0);
    EXPECT_EQ(scene->layerFirst(0), z1);
    EXPECT_EQ(scene->layerLast(0), z2);
}

TEST_F(SceneRenderTest, HiddenLayersAndInvisibleEntitiesAreSkipped) {
    // The hidden flag can be set before the layer exists and is honoured once members join.
    scene->showLayer(7, false);  // before the layer has members
    drawn("a", 7);
    auto b = drawn("b", 1);
    drawn("c", 1);
    scene->updateLists();
    EXPECT_FALSE(scene->layerVisible(7));
    // visible is read at draw time, so changing it needs no updateLists.
    b->visible = false;
    EXPECT_EQ(frame(), (SceneLog{"c"}));
    scene->showLayer(7);
    b->visible = true;
    EXPECT_EQ(frame(), (SceneLog{"a", "b", "c"}));
}

TEST_F(SceneRenderTest, ALayerLeavesTheListWithItsLastMemberButKeepsItsFlag) {
    auto a = drawn("a", 4);
    scene->updateLists();
    scene->showLayer(4, false);
    scene->remove(a);
    scene->updateLists();
    // The emptied layer leaves the layer list, and a no longer counts as its front or back. The
    // hidden flag stays, so b, joining layer 4 later, is not drawn.
    EXPECT_EQ(scene->get_layers(), 0);
    EXPECT_FALSE(scene->isAtFront(a.get()));
    EXPECT_FALSE(scene->isAtBack(a.get()));
    drawn("b", 4);
    scene->updateLists();
    EXPECT_EQ(scene->get_layers(), 1);
    EXPECT_TRUE(frame().empty());
}

TEST_F(SceneRenderTest, SetLayerMovesAMemberToTheTailOfTheNewLayer) {
    auto a = drawn("a", 2);
    drawn("b", 1);
    drawn("c", 2);
    scene->updateLists();
    a->set_layer(2);  // same layer: keeps its place
    EXPECT_TRUE(scene->isAtFront(a.get()));
    // set_layer refiles at once, without updateLists, placing a at the tail of layer 1 behind b.
    a->set_layer(1);
    // Layer 2 now holds only c and is drawn first.
    EXPECT_EQ(frame(), (SceneLog{"c", "b", "a"}));
    EXPECT_EQ(scene->layerCount(2), 1);
}

TEST_F(SceneRenderTest, HardwareRenderDrawsItsImagesWithoutAnyStartUpCall) {
    // Nothing connects the atlas code first: the scene draws its images all the same.
    auto bitmap = std::make_shared<fw::BitmapData>(8, 8, true, 0xFFFFFFFF);
    // The image entity draws through the atlas path, not through a Mark, so the log shows only a.
    auto image = std::make_shared<Image>(ImageType(bitmap));
    scene->add(std::make_shared<Entity>(3, 4, image));
    drawn("a", 0);
    scene->updateLists();
    log.clear();
    scene->render();
    EXPECT_EQ(log, (SceneLog{"a"}));
    // Rendering set the scene on AtlasData by itself, and the active atlas is cleared once the
    // frame flushes.
    EXPECT_EQ(AtlasData::get_scene(), scene.get());
    EXPECT_EQ(AtlasData::get_active(), nullptr);  // flushed at the end
    const auto& batches = scene->sprite->get_graphics().get_tileBatches();
    // The image's draw becomes a single tile batch whose source is the 8 x 8 bitmap.
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].source->bitmap, bitmap);

    // The next hardware frame starts from a cleared sprite; a buffer frame leaves it alone.
    scene->render();
    // Each hardware frame clears the sprite before drawing, so batches do not pile up: there is
    // still one after a second frame.
    EXPECT_EQ(scene->sprite->get_graphics().get_tileBatches().size(), 1u);
    CGR::renderMode = RenderMode::BUFFER;
    scene->sprite->get_graphics().clear();
    // In buffer mode, render leaves the sprite's graphics untouched, so the manual clear above
    // stays in effect.
    scene->render();
    EXPECT_TRUE(scene->sprite->get_graphics().get_tileBatches().empty());
}

TEST_F(SceneRenderTest, ARenderHookThatMovesTheNextEntityDoesNotDisturbTheWalk) {
    class Mover : public Graphic {
    public:
        Mover(SceneLog& log, Entity& target) : _log(log), _target(target) {}
        void renderAtlas(int32_t, fw::Point&, fw::Point&) override {
            _log.push_back("mover");
            // Moves the next member of layer 0 while layer 0 is being drawn.
            _target.set_layer(-5);
        }
        SceneLog& _log;
        Entity& _target;
    };
    auto a = probe("a");
    scene->add(a);
    auto b = drawn("b", 0);
    drawn("c", 0);
    a->set_graphic(std::make_shared<Mover>(log, *b));
    scene->updateLists();
    // b, moved to layer -5 before its turn, is skipped in layer 0 and drawn once, in layer -5
    // after c. Layer 0 keeps a and c.
    EXPECT_EQ(frame(), (SceneLog{"mover", "c", "b"}));
    EXPECT_EQ(scene->layerCount(-5), 1);
    EXPECT_EQ(scene->layerCount(0), 2);
}

// ---- Types and names ----

TEST_F(SceneTest, TypeListsPutTheNewestFirstAndFollowSetType) {
    auto a = probe("a"), b = probe("b");
    a->set_type("t");
    b->set_type("t");
    scene->addList({a, b});
    scene->updateLists();
    std::vector<EntityPtr> got;
    scene->getType("t", got);
    // The type list puts the newest member first, and b joined after a.
    EXPECT_EQ(got, (std::vector<EntityPtr>{b, a}));
    EXPECT_EQ(scene->entitiesForType("t")->first(), b.get());
    EXPECT_EQ(scene->entitiesForType("none"), nullptr);

    a->set_type("t");  // unchanged: no re-filing
    // a is still at the tail, so setting the unchanged type did not move it to the head.
    EXPECT_EQ(scene->entitiesForType("t")->last(), a.get());
    // set_type refiles a member at once; uniqueTypes counts the two non-empty type lists.
    a->set_type("u");
    EXPECT_EQ(scene->typeCount("t"), 1);
    EXPECT_EQ(scene->typeCount("u"), 1);
    EXPECT_EQ(scene->get_uniqueTypes(), 2);
    // The empty type takes a out of every type list, and the emptied "u" stops counting.
    a->set_type("");
    EXPECT_EQ(scene->typeCount("u"), 0);
    EXPECT_EQ(scene->get_uniqueTypes(), 1);
}

TEST_F(SceneTest, NamesRegisterTheLatestBearerAndDropWithAnyOfThem) {
    auto a = probe("a"), b = probe("b");
    a->set_name("n");
    b->set_name("n");
    scene->addList({a, b});
    scene->updateLists();
    // The later bearer, b, holds the name.
    EXPECT_EQ(scene->getInstance("n"), b);
    scene->remove(a);
    scene->updateLists();
    // Removing a, which also bore "n", drops the entry even though b still bears the name.
    EXPECT_EQ(scene->getInstance("n"), nullptr);

    // Renaming registers b under the new name at once.
    b->set_name("m");
    EXPECT_EQ(scene->getInstance("m"), b);
    EXPECT_EQ(scene->getInstance("nothing"), nullptr);
}

// ---- Recycling ----

TEST_F(SceneTest, RecycledEntitiesAreReusedNewestFirst) {
    auto a = std::make_shared<Entity>(), b = std::make_shared<Entity>();
    scene->addList({a, b});
    scene->updateLists();
    // recycle queues a removal, and the entity is chained for reuse once updateLists applies it.
    scene->recycle(a);
    scene->recycle(b);
    scene->updateLists();
    EXPECT_EQ(scene->get_count(), 0);

    a->x = 42;
    // create takes the most recently recycled entity, b, first; false keeps it out of the scene.
    EXPECT_EQ(scene->create("Entity", false), b);
    auto again = scene->create("Entity");
    EXPECT_EQ(again, a);
    EXPECT_DOUBLE_EQ(again->x, 42);  // returned as it was left
    // With the chain empty, create builds a new Entity.
    auto fresh = scene->create("Entity");
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
    scene->updateLists();
    EXPECT_EQ(scene->get_count(), 2);  // the two created with the add flag
    // b was created with false and never joined.
    EXPECT_EQ(b->get_scene(), nullptr);
}

TEST_F(SceneTest, AnEntityRecycledTwiceIsChainedOnce) {
    auto a = std::make_shared<Entity>(), b = std::make_shared<Entity>();
    scene->addList({a, b});
    scene->updateLists();
    scene->recycle(b);
    scene->recycle(a);
    // Recycling a twice before the pass chains it only once.
    scene->recycle(a);
    scene->updateLists();
    scene->recycle(b);  // already chained: ignored
    scene->updateLists();
    // a was recycled last, so it comes back first, then b, then a new entity.
    EXPECT_EQ(scene->create("Entity", false), a);
    EXPECT_EQ(scene->create("Entity", false), b);
    auto fresh = scene->create("Entity", false);
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
}

TEST_F(SceneTest, CreateUsesRegisteredClassesAndClearRecycledEmptiesChains) {
    // registerClass gives create a factory for the name. create passes its x and y on, so the new
    // entity sits at (3, 4).
    Entity::registerClass("SceneTestThing", [](double x, double y, GraphicPtr g, MaskPtr m) {
        auto e = std::make_shared<Entity>(x, y, g, m);
        e->set_name("made");
        return e;
    });
    auto e = scene->create("SceneTestThing", true, 3, 4);
    EXPECT_EQ(e->get_name(), "made");
    EXPECT_DOUBLE_EQ(e->x, 3);
    scene->updateLists();
    EXPECT_EQ(scene->getInstance("made"), e);
    // An unregistered name throws fw::Error.
    EXPECT_THROW(scene->create("NoSuchClass"), fw::Error);

    auto a = std::make_shared<Entity>();
    scene->add(a);
    scene->updateLists();
    scene->recycle(a);
    scene->updateLists();
    // clearRecycledAll empties the chain, so create builds a new Entity instead of returning a.
    scene->clearRecycledAll();
    EXPECT_NE(scene->create("Entity", false), a);
    scene->recycle(a);  // a free entity can be chained again after a clear
    scene->updateLists();
    EXPECT_EQ(scene->create("Entity", false), a);
}

TEST_F(SceneTest, TypedCreateTakesOnlyMatchingRecycledInstances) {
    auto a = std::make_shared<Entity>();
    scene->add(a);
    scene->updateLists();
    scene->recycle(a);
    scene->updateLists();
    std::function<std::shared_ptr<Probe>()> make = [&] { return probe("new"); };
    // The recycled a is a plain Entity, not a Probe, so the typed create skips it and calls make.
    // a stays chained for the untyped call below.
    auto p = scene->create<Probe>("Entity", false, make);
    EXPECT_EQ(p->label, "new");
    EXPECT_EQ(scene->create("Entity", false), a);
}

TEST_F(SceneTest, AddGraphicAndAddMaskMakeInactiveEntities) {
    auto g = std::make_shared<Mark>(log, "g");
    // addGraphic builds an inactive, visible entity on the given layer at (10, 20).
    auto e = scene->addGraphic(g, 3, 10, 20);
    EXPECT_EQ(e->get_graphic(), g);
    EXPECT_EQ(e->get_layer(), 3);
    EXPECT_FALSE(e->active);
    EXPECT_TRUE(e->visible);
    EXPECT_DOUBLE_EQ(e->y, 20);

    // addMask builds an entity that is neither active nor visible, filed under the given type.
    auto m = scene->addMask(std::make_shared<Mask>(), "wall", 5, 6);
    EXPECT_EQ(m->get_type(), "wall");
    EXPECT_FALSE(m->active);
    EXPECT_FALSE(m->visible);
    // Both joined through the queue, so they show in the counts only after updateLists.
    scene->updateLists();
    EXPECT_EQ(scene->typeCount("wall"), 1);
    EXPECT_EQ(scene->layerCount(3), 1);
}

// ---- Queries ----

class SceneQueryTest : public SceneTest {
protected:
    // A member of type "t" with a 10 x 10 hit box at (x, y).
    std::shared_ptr<Probe> box(const std::string& label, double x, double y, int32_t layer = 0,
                               const std::string& type = "t") {
        auto e = probe(label, x, y);
        // The box spans from (x, y) to (x + 10, y + 10), which the collision tests below rely on.
        e->setHitbox(10, 10);
        e->set_type(type);
        e->set_layer(layer);
        scene->add(e);
        return e;
    }
};

TEST_F(SceneQueryTest, EmptySceneAnswersNothing) {
    std::vector<EntityPtr> into;
    // Every query on an empty scene leaves into empty and returns null.
    scene->getAll(into);
    scene->getType("t", into);
    scene->getLayer(0, into);
    scene->getClass<Entity>(into);
    scene->collideRectInto("t", 0, 0, 10, 10, into);
    EXPECT_TRUE(into.empty());
    EXPECT_EQ(scene->get_count(), 0);
    EXPECT_EQ(scene->get_layers(), 0);
    EXPECT_EQ(scene->get_first(), nullptr);
    EXPECT_EQ(scene->get_nearest(), nullptr);
    EXPECT_EQ(scene->get_farthest(), nullptr);
    EXPECT_EQ(scene->layerFirst(0), nullptr);
    EXPECT_EQ(scene->classFirst<Entity>(), nullptr);
    EXPECT_EQ(scene->collideRect("t", 0, 0, 1, 1), nullptr);
    EXPECT_EQ(scene->collidePoint("t", 0, 0), nullptr);
    EXPECT_EQ(scene->collideLine("t", 0, 0, 10, 10), nullptr);
    EXPECT_EQ(scene->nearestToPoint("t", 0, 0), nullptr);
}

TEST_F(SceneQueryTest, CollideRectAndPointSkipNonCollidableMembers) {
    auto a = box("a", 0, 0);
    auto b = box("b", 0, 0);
    scene->updateLists();
    // collidable is read at query time, so b is left out of the rectangle and point tests.
    b->collidable = false;
    EXPECT_EQ(scene->collideRect("t", 5, 5, 1, 1), a);
    EXPECT_EQ(scene->collidePoint("t", 5, 5), a);
    // The 1 x 1 rectangle at (10, 10) touches a's corner and still counts as a hit.
    EXPECT_EQ(scene->collideRect("t", 10, 10, 1, 1), a);  // the rectangle test is inclusive
    EXPECT_EQ(scene->collidePoint("t", 10, 5), nullptr);  // the point test is half-open
    // The Into variants append without clearing: b, placed first, stays, and a is added once per
    // query.
    std::vector<EntityPtr> into{b};
    scene->collidePointInto("t", 1, 1, into);
    scene->collideRectInto("t", 1, 1, 2, 2, into);
    EXPECT_EQ(into, (std::vector<EntityPtr>{b, a, a}));
}

TEST_F(SceneQueryTest, CollidePointPrefersTheLowestLayerThenTheNewest) {
    box("back", 0, 0, 3);
    auto front = box("front", 0, 0, 1);
    scene->updateLists();
    // Layer 1 wins over layer 3 for the same point.
    EXPECT_EQ(scene->collidePoint("t", 1, 1), front);
    auto newer = box("newer", 0, 0, 1);
    scene->updateLists();
    // Within a layer, the newest member wins.
    EXPECT_EQ(scene->collidePoint("t", 1, 1), newer);
}

TEST_F(SceneQueryTest, CollideCircleIntoIsStrictAndIgnoresCollidable) {
    auto in = box("in", 3, 4);
    box("edge", 6, 8);  // exactly 10 away
    scene->updateLists();
    in->collidable = false;
    std::vector<EntityPtr> into;
    // in, at (3, 4), is 5 from the centre and counts even though it is not collidable; edge,
    // exactly at the radius, is left out.
    scene->collideCircleInto("t", 0, 0, 10, into);
    EXPECT_EQ(into, (std::vector<EntityPtr>{in}));
}

// An entity that reports every point a scene query tests against it.
class Witness : public Entity {
public:
    Witness(std::vector<fw::Point>& tested, double hitX) : _tested(tested), _hitX(hitX) {}
    // Records each tested point, then reports a hit from x >= hitX alone, ignoring y.
    bool collidePoint(double, double, double px, double py) override {
        _tested.push_back({px, py});
        return px >= _hitX;
    }
    std::vector<fw::Point>& _tested;
    double _hitX;
};

struct LineCase {
    const char* name;
    // precision is the step length along the major axis: precision 4 from x = 0 tests 0, 4 and 8.
    int32_t fromX, fromY, toX, toY, precision;
    bool withPoint;
    double hitX;  // the witness is hit at x >= hitX
    // The expected sequence of tested points, including the refining pass after a coarse hit.
    std::vector<fw::Point> tested;
    bool hit;
    // The expected value of the out parameter, checked only when withPoint is set.
    fw::Point point;
};

class CollideLineTest : public SceneTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CollideLineTest, WalksTheSegment) {
    const LineCase& c = GetParam();
    std::vector<fw::Point> tested;
    auto w = std::make_shared<Witness>(tested, c.hitX);
    w->set_type("t");
    scene->add(w);
    scene->updateLists();
    // Preset to -99 so that an out parameter left unwritten would show.
    fw::Point p(-99, -99);
    EntityPtr got =
        scene->collideLine("t", c.fromX, c.fromY, c.toX, c.toY, c.precision, c.withPoint ? &p : nullptr);
    EXPECT_EQ(got != nullptr, c.hit);
    ASSERT_EQ(tested.size(), c.tested.size());
    for (size_t i = 0; i < tested.size(); ++i) {
        EXPECT_DOUBLE_EQ(tested[i].x, c.tested[i].x) << i;
        EXPECT_DOUBLE_EQ(tested[i].y, c.tested[i].y) << i;
    }
    if (c.withPoint) {
        EXPECT_DOUBLE_EQ(p.x, c.point.x);
        EXPECT_DOUBLE_EQ(p.y, c.point.y);
    }
}

// In coarseHit the walk tests x = 0, 4 and 8 and hits at 8. It then walks again from 4 with
// precision 1, hitting at 5, and reports 4, the last miss. secondStep likewise reports (0, 0), and
// a miss reports the end point, as miss gives (3, 0). In diagonal, x is the major axis with length
// 4, so y advances 2 / 4 = 0.5 per step.
INSTANTIATE_TEST_SUITE_P(
    Scene, CollideLineTest,
    ::testing::Values(
        // Precision 1 tests every step but not the end point.
        LineCase{"miss", 0, 0, 3, 0, 1, true, 99, {{0, 0}, {1, 0}, {2, 0}}, false, {3, 0}},
        LineCase{"secondStep", 0, 0, 3, 0, 1, true, 1, {{0, 0}, {1, 0}}, true, {0, 0}},
        LineCase{"leftward", 3, 0, 0, 0, 1, false, 99, {{3, 0}, {2, 0}, {1, 0}}, false, {}},
        // The minor axis advances by a fraction of a step.
        LineCase{"diagonal", 0, 0, 4, 2, 1, false, 99, {{0, 0}, {1, 0.5}, {2, 1}, {3, 1.5}}, false, {}},
        LineCase{"steep", 0, 0, 1, 2, 1, false, 99, {{0, 0}, {0.5, 1}}, false, {}},
        // A coarse walk tests the end point after the walk.
        LineCase{"coarseMiss", 0, 0, 4, 0, 2, false, 99, {{0, 0}, {2, 0}, {4, 0}}, false, {}},
        // A coarse hit refines from the step before with precision 1.
        LineCase{"coarseHit", 0, 0, 10, 0, 4, true, 5,
                 {{0, 0}, {4, 0}, {8, 0}, {4, 0}, {5, 0}}, true, {4, 0}},
        // A hit found only at the end point refines the same way.
        LineCase{"coarseEndHit", 0, 0, 6, 0, 4, true, 5,
                 {{0, 0}, {4, 0}, {6, 0}, {4, 0}, {5, 0}}, true, {4, 0}},
        // Too short for one step: the end point is what gets tested.
        LineCase{"tooShort", 0, 0, 2, 1, 5, false, 0, {{2, 1}}, true, {}},
        LineCase{"samePoint", 7, 7, 7, 7, 1, true, 99, {{7, 7}}, false, {7, 7}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(SceneQueryTest, NearestQueriesTakeTheEarliestAmongEquals) {
    auto a = box("a", 20, 0);
    auto b = box("b", -20, 0);  // same distance, newer: first in the type list
    scene->updateLists();
    // By position, a and b both lie 20 from the origin; the tie goes to b, which is earlier in the
    // type list.
    EXPECT_EQ(scene->nearestToPoint("t", 0, 0), b);
    EXPECT_EQ(scene->nearestToPoint("t", 25, 5, true), a);  // inside a's box
    // a's box ends at x = 30, 1 from the rectangle starting at x = 31, while b's box is farther
    // away.
    EXPECT_EQ(scene->nearestToRect("t", 31, 0, 5, 5), a);
    EXPECT_EQ(scene->nearestToPoint("none", 0, 0), nullptr);
}

TEST_F(SceneQueryTest, NearestToEntityAndClass) {
    auto a = box("a", 0, 0);
    auto o = std::make_shared<Other>(log, "o", 50, 0);
    o->setHitbox(10, 10);
    o->set_type("t");
    scene->add(o);
    scene->updateLists();
    // The entity itself is a candidate.
    EXPECT_EQ(scene->nearestToEntity("t", *a), a);
    // o, the only Other, is the nearest of its class even though it is 50 away.
    EXPECT_EQ(scene->nearestToClass<Other>("t", *a), o);
    // With hit boxes the class is not considered.
    EXPECT_EQ(scene->nearestToClass<Other>("t", *a, true), a);
    EXPECT_EQ(scene->nearestToEntity("t", *o, true), o);
}

TEST_F(SceneQueryTest, ClassQueriesIncludeSubclasses) {
    auto a = box("a", 0, 0);
    auto o = std::make_shared<Other>(log, "o");
    auto plain = std::make_shared<Entity>();
    scene->addList({plain, a, o});
    scene->updateLists();
    std::vector<std::shared_ptr<Probe>> probes;
    // getClass<Probe> matches Other as a subclass and skips the plain Entity.
    scene->getClass<Probe>(probes);
    EXPECT_EQ(probes.size(), 2u);
    // a comes before o.
    EXPECT_EQ(probes[0], a);
    std::vector<EntityPtr> others;
    scene->getClass<Other>(others);
    EXPECT_EQ(others, (std::vector<EntityPtr>{o}));
    EXPECT_EQ(scene->classFirst<Probe>(), a);
    EXPECT_EQ(scene->get_first(), a);
}

struct SquareCase {
    double a[8];
    double expected;
};

TEST(SceneDistances, SquareRects) {
    // Each case holds two rectangles as x, y, width, height, and the result is the squared gap
    // between them. In the diagonal case, the second rectangle starts at (13, 14) against the
    // first one's end at (10, 10), so the gaps 3 and 4 give 9 + 16 = 25.
    const SquareCase cases[] = {
        {{0, 0, 10, 10, 10, 0, 5, 5}, 0},     // touching edge
        {{0, 0, 10, 10, 5, 5, 2, 2}, 0},      // overlap
        {{0, 0, 10, 10, 13, 14, 5, 5}, 25},   // diagonal
        {{0, 0, 10, 10, 0, 13, 5, 5}, 9},     // below
        {{0, 20, 10, 10, 0, 0, 5, 5}, 225},   // above
        {{20, 0, 10, 10, 0, 0, 5, 5}, 225},   // left
    };
    for (const auto& c : cases) {
        const double* a = c.a;
        EXPECT_DOUBLE_EQ(Scene::squareRects(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]),
                         c.expected);
    }
}

TEST(SceneDistances, SquarePointRect) {
    // Each case holds a point, then a rectangle as x, y, width, height. The result is the squared
    // distance to the rectangle's nearest point, 0 on its edge. (5, 12) lies 2 below the bottom
    // edge at 10, giving 4.
    const SquareCase cases[] = {
        {{10, 10, 0, 0, 10, 10}, 0},   // corner, inclusive
        {{13, 14, 0, 0, 10, 10}, 25},  // diagonal
        {{5, -3, 0, 0, 10, 10}, 9},    // above
        {{5, 12, 0, 0, 10, 10}, 4},    // below
        {{-4, 5, 0, 0, 10, 10}, 16},   // left
        {{-3, -4, 0, 0, 10, 10}, 25},  // diagonal before
    };
    for (const auto& c : cases) {
        const double* a = c.a;
        EXPECT_DOUBLE_EQ(Scene::squarePointRect(a[0], a[1], a[2], a[3], a[4], a[5]), c.expected);
    }
}

TEST_F(SceneTest, MousePositionAddsTheCameraAndTruncates) {
    // With no screen, the mouse adds nothing, and the results are the camera offsets truncated
    // toward zero: -10.5 gives -10, not -11.
    CGR::screen = nullptr;
    scene->camera->x = -10.5;
    scene->camera->y = 7.9;
    EXPECT_EQ(scene->get_mouseX(), -10);
    EXPECT_EQ(scene->get_mouseY(), 7);
}

} // namespace
