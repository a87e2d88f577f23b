/*
 * Tests Graphiclist, a Graphic that draws, updates and destroys a list of child graphics on their
 * behalf. The Child double logs each draw, update and destroy into one vector owned by the fixture
 * and keeps copies of the point and camera it was handed, so the tests can check both the order of
 * calls and the offset maths. Before drawing the children the list adds its own x and y to the
 * point and scales the camera by its scroll factors. Its active flag follows whether any child is
 * active, and every child must use the same render path, which the list takes on as its own blit.
 */
#include "engine/graphics/Graphiclist.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "platform/Error.hpp"
#include "platform/display/BitmapData.hpp"

using namespace cg;

namespace {

// A child that records what it was given and when it ran.
class Child : public Graphic {
public:
    // The software flag sets blit, which decides the render path the list expects this child to
    // share.
    Child(std::vector<std::string>& log, std::string name, bool software = false)
        : _log(log), _name(std::move(name)) {
        blit = software;
    }
    // Both render paths end in seen, so one test body can check the software and the atlas path
    // alike.
    void render(fw::BitmapData&, fw::Point& p, fw::Point& c) override { seen(p, c); }
    void renderAtlas(int32_t, fw::Point& p, fw::Point& c) override { seen(p, c); }
    void update() override { _log.push_back("update " + _name); }
    void destroy() override { _log.push_back("destroy " + _name); }

    // Copies of the last point and camera this child was handed, kept after the list has moved on
    // to other children.
    fw::Point point, camera;

private:
    void seen(fw::Point& p, fw::Point& c) {
        _log.push_back("draw " + _name);
        point = p;
        camera = c;
        p.setTo(-1, -1);  // children may scribble on their scratch points
        c.setTo(-1, -1);
    }
    // A reference to the fixture's vector, so the calls of all children land in one ordered log;
    // the fixture outlives every child a test makes.
    std::vector<std::string>& _log;
    std::string _name;
};

class GraphiclistTest : public ::testing::Test {
protected:
    void SetUp() override { CGR::staticInit(); }
    std::shared_ptr<Child> child(const std::string& name, bool software = false) {
        return std::make_shared<Child>(log, name, software);
    }
    std::vector<std::string> log;
};

// Worked numbers: a list at 10,20 with scroll 0.5, given point 100,100 and camera 40,40, hands its
// relative child the point 110,120 and the camera 20,20. A child that is not relative gets the
// point 0,0 but the same scaled camera. Each child is handed these values afresh, so the -1 that
// one child writes into its points never reaches the next child or the caller.
TEST_F(GraphiclistTest, DrawsChildrenAtItsOffsetAndScrollInBothPaths) {
    for (bool software : {false, true}) {
        auto rel = child("rel", software), abs = child("abs", software);
        abs->relative = false;
        Graphiclist list({rel, abs});
        EXPECT_EQ(list.blit, software);
        list.x = 10;
        list.y = 20;
        list.scrollX = list.scrollY = 0.5;
        fw::Point point(100, 100), camera(40, 40);
        if (software) {
            fw::BitmapData target(2, 2);
            list.render(target, point, camera);
        } else {
            list.renderAtlas(0, point, camera);
        }
        EXPECT_DOUBLE_EQ(rel->point.x, 110);
        EXPECT_DOUBLE_EQ(rel->point.y, 120);
        EXPECT_DOUBLE_EQ(rel->camera.x, 20);
        EXPECT_DOUBLE_EQ(abs->point.x, 0);
        EXPECT_DOUBLE_EQ(abs->point.y, 0);
        EXPECT_DOUBLE_EQ(abs->camera.y, 20);
        // The caller's scratch points are changed in place.
        EXPECT_DOUBLE_EQ(point.x, 110);
        EXPECT_DOUBLE_EQ(point.y, 120);
        EXPECT_DOUBLE_EQ(camera.x, 20);
    }
}

// Offsets and scrolls compound through nesting: the outer list turns 100 and 40 into 110 and 20,
// then the inner list turns those into 111 and 10.
TEST_F(GraphiclistTest, NestedListsAccumulate) {
    auto leaf = child("leaf");
    auto inner = std::make_shared<Graphiclist>(std::vector<GraphicPtr>{leaf});
    inner->x = 1;
    inner->scrollX = 0.5;
    Graphiclist outer({inner});
    outer.x = 10;
    outer.scrollX = 0.5;
    fw::Point point(100, 0), camera(40, 0);
    outer.renderAtlas(0, point, camera);
    EXPECT_DOUBLE_EQ(leaf->point.x, 111);
    EXPECT_DOUBLE_EQ(leaf->camera.x, 10);
}

// A child that is not visible is not drawn, and update runs only on active children; updateCheck
// recomputes the list's flag once a child has changed.
TEST_F(GraphiclistTest, InvisibleChildrenAreSkippedAndInactiveOnesNotUpdated) {
    auto a = child("a"), b = child("b"), c = child("c");
    b->set_visible(false);
    a->active = true;
    Graphiclist list({a, b, c});
    EXPECT_TRUE(list.active);
    fw::Point p, cam;
    list.renderAtlas(0, p, cam);
    list.update();
    EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw c", "update a"}));
    a->active = false;
    list.updateCheck();
    EXPECT_FALSE(list.active);

    // renderList hands each visible child over instead of drawing it.
    std::vector<Graphic*> handed;
    list.renderList([&](Graphic& g, fw::Point&, fw::Point&) { handed.push_back(&g); }, p, cam);
    EXPECT_EQ(handed, (std::vector<Graphic*>{a.get(), c.get()}));
}

TEST_F(GraphiclistTest, ActivityFollowsTheChildren) {
    auto idle = child("idle"), busy = child("busy");
    busy->active = true;
    Graphiclist list;
    // A null child is refused and returned as is.
    EXPECT_EQ(list.add(nullptr), nullptr);
    list.add(idle);
    EXPECT_FALSE(list.active);
    list.add(busy);
    EXPECT_TRUE(list.active);
    // Adding a second inactive child leaves the list active as long as the other child is active;
    // only removing that active child clears the flag.
    list.add(idle);  // an inactive child never makes the list inactive
    EXPECT_TRUE(list.active);
    list.remove(busy);
    EXPECT_FALSE(list.active);
}

// The first child fixes the path: adding a child of the other kind throws and changes nothing.
// Once the list is emptied, the next child it takes sets the path anew.
TEST_F(GraphiclistTest, AllChildrenTakeOneRenderPath) {
    auto soft = child("soft", true), hard = child("hard", false);
    Graphiclist list({soft});
    try {
        list.add(hard);
        FAIL() << "no error";
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "Can't add graphic objects with different render methods.");
    }
    EXPECT_EQ(list.get_count(), 1);
    list.removeAll();
    EXPECT_FALSE(list.active);
    EXPECT_EQ(list.add(hard), hard);
    EXPECT_FALSE(list.blit);
}

// The same child may be listed twice and is then drawn twice, but remove takes out every entry of
// it at once. Removing a graphic that is not listed changes nothing.
TEST_F(GraphiclistTest, AGraphicListedTwiceIsDrawnTwiceAndRemovedTogether) {
    auto a = child("a"), b = child("b");
    Graphiclist list({a, b, a});
    fw::Point p, cam;
    list.renderAtlas(0, p, cam);
    EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw b", "draw a"}));
    EXPECT_EQ(list.remove(a), a);
    EXPECT_EQ(list.get_count(), 1);
    EXPECT_EQ(list.get_children(), (std::vector<GraphicPtr>{b}));
    list.remove(child("stranger"));
    EXPECT_EQ(list.get_count(), 1);
}

TEST_F(GraphiclistTest, RemoveAtWrapsTheIndex) {
    struct Case {
        int32_t index;
        std::vector<std::string> left;
    };
    // Worked numbers for three children: 5 wraps to index 2 and 4 to index 1, while -1 removes
    // nothing; on an empty list the call does nothing.
    const Case cases[] = {{5, {"a", "b"}}, {-1, {"a", "b", "c"}}, {0, {"b", "c"}}, {4, {"a", "c"}}};
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<Child>> kids{child("a"), child("b"), child("c")};
        Graphiclist list({kids[0], kids[1], kids[2]});
        list.removeAt(c.index);
        std::vector<GraphicPtr> expected;
        for (const auto& name : c.left) expected.push_back(kids[static_cast<size_t>(name[0] - 'a')]);
        EXPECT_EQ(list.get_children(), expected) << c.index;
        EXPECT_EQ(list.get_count(), static_cast<int32_t>(expected.size()));
    }
    Graphiclist empty;
    empty.removeAt(3);
    EXPECT_EQ(empty.get_count(), 0);
}

// Each child is destroyed in list order, yet all stay listed, so the count is still 2, and it can
// be read by name as well.
TEST_F(GraphiclistTest, DestroyReachesEveryChildAndKeepsThem) {
    Graphiclist list({child("a"), child("b")});
    list.destroy();
    EXPECT_EQ(log, (std::vector<std::string>{"destroy a", "destroy b"}));
    EXPECT_EQ(list.get_count(), 2);
    EXPECT_EQ(list.get_class(), "Graphiclist");
    EXPECT_DOUBLE_EQ(list.getNumber("count"), 2);
}

} // namespace
