// The scene's walks go over arrays that copy its lists. These tests hold the arrays to the lists:
// a frame draws what a walk of the layer lists draws, after every kind of change, and a render
// hook that changes the lists gets the same frame as a walk of the links would give it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/Graphic.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Scene.hpp"
#include "engine/atlas/AtlasData.hpp"

using namespace cg;

namespace {

using Log = std::vector<std::string>;

// A hardware-path graphic that logs its label when drawn, then runs its hook once.
class WalkMark : public Graphic {
public:
    WalkMark(Log& log, std::string label) : log(log), label(std::move(label)) {}
    void renderAtlas(int32_t, fw::Point&, fw::Point&) override {
        log.push_back(label);
        if (hook) std::exchange(hook, nullptr)();
    }
    Log& log;
    std::string label;
    std::function<void()> hook;
};

// An entity that logs its update and runs its hook once.
class WalkStepper : public Entity {
public:
    WalkStepper(Log& log, std::string label) : log(log), label(std::move(label)) {}
    void update() override {
        log.push_back(label);
        if (hook) std::exchange(hook, nullptr)();
    }
    Log& log;
    std::string label;
    std::function<void()> hook;
};

class RenderWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        CGR::renderMode = RenderMode::HARDWARE;
        scene = std::make_shared<Scene>();
    }
    void TearDown() override { AtlasData::resetStatics(); }

    // A member-to-be drawing its label; kept in `held` until a test lets go of it.
    EntityPtr make(const std::string& label, int32_t layer) {
        auto e = std::make_shared<Entity>();
        auto mark = std::make_shared<WalkMark>(log, label);
        e->set_graphic(mark);
        e->set_layer(layer);
        held[label] = e;
        marks[label] = mark.get();
        scene->add(e);
        return e;
    }
    Entity& at(const std::string& label) { return *held.at(label); }

    Log frame() {
        log.clear();
        scene->render();
        return log;
    }
    // What a walk of the lists draws: shown layers from the highest number, each from head to
    // tail, visible members with a visible graphic only.
    Log listed() const {
        Log out;
        for (int32_t layer : scene->get_layerList()) {
            if (!scene->layerVisible(layer)) continue;
            std::vector<EntityPtr> members;
            scene->getLayer(layer, members);
            for (const EntityPtr& e : members) {
                const auto& mark = static_cast<const WalkMark&>(*e->get_graphic());
                if (e->visible && mark.get_visible()) out.push_back(mark.label);
            }
        }
        return out;
    }

    Log log;
    std::shared_ptr<Scene> scene;
    std::map<std::string, EntityPtr> held;
    std::map<std::string, WalkMark*> marks;
};

TEST_F(RenderWalkTest, FramesFollowEveryChangeOfTheLists) {
    // Layer 0 is longer than the walk looks ahead.
    for (int i = 0; i < 12; ++i) make("a" + std::to_string(i), 0);
    make("b0", 3);
    make("b1", 3);
    make("c0", -2);
    scene->updateLists();
    EXPECT_EQ(frame(), (Log{"b0", "b1", "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8",
                            "a9", "a10", "a11", "c0"}));

    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"joins a layer's tail", [&] { make("a12", 0); scene->updateLists(); }},
        {"leaves from the middle", [&] { scene->remove(held["a5"]); scene->updateLists(); }},
        {"head leaves", [&] { scene->remove(held["a0"]); scene->updateLists(); }},
        {"tail leaves", [&] { scene->remove(held["a12"]); scene->updateLists(); }},
        {"changes layer", [&] { at("a3").set_layer(3); }},
        {"opens a new layer", [&] { at("a7").set_layer(-1); }},
        {"empties a layer", [&] { at("c0").set_layer(3); }},
        {"hidden", [&] { at("a9").visible = false; }},
        {"shown again", [&] { at("a9").visible = true; }},
        {"graphic hidden", [&] { marks["a8"]->set_visible(false); }},
        {"layer hidden", [&] { scene->showLayer(3, false); }},
        {"layer shown", [&] { scene->showLayer(3); }},
        {"brought to the front", [&] { scene->bringToFront(&at("a11")); }},
        {"sent to the back", [&] { scene->sendToBack(&at("a1")); }},
        {"leaves and joins again", [&] {
             scene->remove(held["a2"]);
             scene->updateLists();
             scene->add(held["a2"]);
             scene->updateLists();
         }},
        {"graphic changed", [&] {
             auto mark = std::make_shared<WalkMark>(log, "a4 again");
             at("a4").set_graphic(mark);
         }},
        {"everything leaves", [&] { scene->removeAll(); scene->updateLists(); }},
        {"joins an empty scene", [&] { make("d0", 1); scene->updateLists(); }},
    };
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        change();
        const Log want = listed();
        EXPECT_EQ(frame(), want);
        EXPECT_EQ(frame(), want);  // nothing changed in between
    }
    EXPECT_EQ(frame(), (Log{"d0"}));
}

TEST_F(RenderWalkTest, ChangesMadeByARenderHookMeetTheWalkWhereAListWalkWould) {
    struct Case {
        const char* name;
        const char* hooked;
        std::function<void()> change;
        Log drawn;
    };
    const std::vector<Case> cases = {
        {"the next member leaves the layer", "b", [&] { at("c").set_layer(-2); },
         {"a", "b", "d", "e", "z", "c"}},
        {"the drawn member moves to a later layer", "b", [&] { at("b").set_layer(-2); },
         {"a", "b", "c", "d", "e", "z", "b"}},
        {"a later member leaves the scene and dies", "b",
         [&] {
             scene->remove(held["d"]);
             held.erase("d");
             scene->updateLists(false);
         },
         {"a", "b", "c", "e", "z"}},
        {"a member joins the layer's tail", "b", [&] { at("z").set_layer(0); },
         {"a", "b", "c", "d", "e", "z"}},
        {"a member joins after the last one's turn", "e", [&] { at("z").set_layer(0); },
         {"a", "b", "c", "d", "e"}},
        {"a later member is hidden", "b", [&] { at("d").visible = false; },
         {"a", "b", "c", "e", "z"}},
        {"a later member is brought to the front", "b",
         [&] { scene->bringToFront(&at("d")); }, {"a", "b", "c", "e", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene = std::make_shared<Scene>();
        held.clear();
        marks.clear();
        for (const char* label : {"a", "b", "c", "d", "e"}) make(label, 0);
        make("z", -1);
        scene->updateLists();
        ASSERT_EQ(frame(), (Log{"a", "b", "c", "d", "e", "z"}));
        marks[c.hooked]->hook = c.change;
        EXPECT_EQ(frame(), c.drawn);
        EXPECT_EQ(frame(), listed());  // and the next frame draws the lists as they now are
    }
}

TEST_F(RenderWalkTest, AMemberThatJoinsDuringTheUpdateWalkIsUpdatedInIt) {
    // No member leaves, so the joiner is appended to the walk's array and reached at its end.
    std::vector<std::shared_ptr<WalkStepper>> members;
    for (int i = 0; i < 10; ++i) {
        members.push_back(std::make_shared<WalkStepper>(log, "s" + std::to_string(i)));
        scene->add(members.back());
    }
    scene->updateLists();
    auto late = std::make_shared<WalkStepper>(log, "late");
    members[9]->hook = [&] {
        scene->add(late);
        scene->updateLists();
    };
    scene->update();
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log.back(), "late");
    log.clear();
    scene->update();
    EXPECT_EQ(log.size(), 11u);
    EXPECT_EQ(log.back(), "late");
}

} // namespace
