/*
 * Checks Entity: position reads with and without camera following, hit-box setup, collision
 * queries against a Scene's typed lists, refinement by masks, rounded movement against solids,
 * clamping, graphic rendering and access to properties by name. SetUp resets the CGR statics and
 * points CGR::camera at a fresh scene's camera, which followCamera and get_onCamera read. Most
 * cases build entities through member(), which adds them to that scene and updates its lists so
 * that queries by type can find them.
 */
#include "engine/Entity.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Scene.hpp"
#include "engine/graphics/Graphiclist.hpp"
#include "engine/masks/Hitbox.hpp"
#include "engine/masks/Masklist.hpp"
#include "platform/display/BitmapData.hpp"

using namespace cg;

namespace {

class EntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        scene = std::make_shared<Scene>();
        CGR::camera = scene->camera;
    }

    // A member of the scene with a w x h hit box at (x, y).
    EntityPtr member(double x, double y, const std::string& type = "", int32_t w = 10,
                     int32_t h = 10) {
        auto e = std::make_shared<Entity>(x, y);
        e->setHitbox(w, h);
        if (!type.empty()) e->set_type(type);
        // updateLists runs right after add so the entity is already in the scene's lists when a
        // test queries by type.
        scene->add(e);
        scene->updateLists();
        return e;
    }

    std::shared_ptr<Scene> scene;
};

TEST_F(EntityTest, Defaults) {
    Entity e;
    EXPECT_DOUBLE_EQ(e.x, 0);
    EXPECT_DOUBLE_EQ(e.y, 0);
    EXPECT_EQ(e.width, 0);
    EXPECT_EQ(e.height, 0);
    EXPECT_EQ(e.originX, 0);
    EXPECT_EQ(e.get_type(), "");
    EXPECT_EQ(e.get_name(), "");
    EXPECT_EQ(e.get_layer(), 0);
    EXPECT_EQ(e.get_graphic(), nullptr);
    EXPECT_EQ(e.get_mask(), nullptr);
    EXPECT_EQ(e.get_scene(), nullptr);
    EXPECT_TRUE(e.visible);
    EXPECT_TRUE(e.collidable);
    EXPECT_TRUE(e.active);
    EXPECT_FALSE(e.followCamera);
    EXPECT_EQ(e.toString(), "Entity");
    // A normal entity's HITBOX is parented to the entity itself, while the shared EMPTY entity's
    // HITBOX has no parent.
    EXPECT_EQ(e.HITBOX.get_parent(), &e);
    EXPECT_EQ(Entity::get_EMPTY()->HITBOX.get_parent(), nullptr);
}

TEST_F(EntityTest, FollowCameraAddsTheCameraToEveryRead) {
    CGR::camera->setTo(100, 50);
    auto e = std::make_shared<Entity>(10, 10);
    e->followCamera = true;
    e->setHitbox(4, 4, 1, 2);
    // With the camera at (100, 50) and the entity stored at (10, 10), reads give 110 and 60. The
    // origin (1, 2) and the 4-pixel height then give left = 109 and bottom = 60 − 2 + 4 = 62.
    EXPECT_DOUBLE_EQ(e->get_x(), 110);
    EXPECT_DOUBLE_EQ(e->get_y(), 60);
    EXPECT_DOUBLE_EQ(e->get_left(), 109);
    EXPECT_DOUBLE_EQ(e->get_bottom(), 62);
    EXPECT_DOUBLE_EQ(e->distanceToPoint(110, 60), 0);
    EXPECT_TRUE(e->collidePoint(e->get_x(), e->get_y(), 109, 58));
    EXPECT_DOUBLE_EQ(e->x, 10);

    // Placing writes read coordinates: the stored value leaves the camera out.
    e->clampHorizontal(200, 300);
    EXPECT_DOUBLE_EQ(e->get_x() - e->originX, 200);
    // The left edge at read position 200 means a read x of 201, stored as 201 − 100 = 101.
    EXPECT_DOUBLE_EQ(e->x, 101);
}

TEST_F(EntityTest, GeometryHelpers) {
    Entity e(10, 20);
    e.setHitbox(5, 3);
    EXPECT_DOUBLE_EQ(e.get_halfWidth(), 2.5);
    EXPECT_DOUBLE_EQ(e.get_centerX(), 12.5);
    EXPECT_DOUBLE_EQ(e.get_centerY(), 21.5);
    e.centerOrigin();
    // centerOrigin uses whole halves, 5 → 2 and 3 → 1, so the right edge is 10 − 2 + 5 = 13.
    EXPECT_EQ(e.originX, 2);
    EXPECT_EQ(e.originY, 1);
    EXPECT_DOUBLE_EQ(e.get_right(), 13);
    // The box spans 8..13 by 19..22 and overlaps the rectangle vertically, so only the horizontal
    // gap 20 − 13 = 7 counts.
    EXPECT_DOUBLE_EQ(e.distanceToRect(20, 19, 5, 5), 7);
    Entity f(13, 24);
    // The result 5 equals the distance between the positions (10, 20) and (13, 24).
    EXPECT_DOUBLE_EQ(e.distanceFrom(f), 5);
}

TEST_F(EntityTest, SetHitboxToReadsTheObject) {
    Entity e;
    e.setHitboxTo(fw::Value{{"width", 7.9}, {"height", 3}, {"originX", 1}, {"x", 3}, {"y", 4}});
    // A fractional width of 7.9 is truncated to 7.
    EXPECT_EQ(e.width, 7);
    EXPECT_EQ(e.height, 3);
    EXPECT_EQ(e.originX, -3);  // no originY: both origins come from -x, -y
    EXPECT_EQ(e.originY, -4);
    e.setHitboxTo(fw::Value{{"width", 2}, {"originX", 1}, {"originY", 2}});
    // A field left out of the object, here height, becomes 0 rather than keeping the earlier 3.
    EXPECT_EQ(e.height, 0);
    EXPECT_EQ(e.originX, 1);
    EXPECT_EQ(e.originY, 2);

    Entity other(0, 0);
    other.setHitbox(6, 8, 3, 4);
    // The entity overload copies width, height and both origins from the other entity.
    e.setHitboxTo(other);
    EXPECT_EQ(e.width, 6);
    EXPECT_EQ(e.height, 8);
    EXPECT_EQ(e.originX, 3);
    EXPECT_EQ(e.originY, 4);
}

// ---- Collision bounds ----

struct BoundsCase {
    const char* what;
    // Position of the second box, rectangle or point, with the first box at the origin and both 10
    // x 10.
    double x;       // the other box / rectangle / point x
    double y;
    bool expected;
};

TEST_F(EntityTest, BoxAgainstBoxIsStrict) {
    // Two 10 x 10 boxes that only share an edge do not collide; any positive overlap, even half a
    // pixel, does.
    const BoundsCase cases[] = {
        {"touching right edge", 10, 0, false},
        {"touching bottom edge", 0, 10, false},
        {"overlap by half a pixel", 9.5, 0, true},
        {"touching left edge", -10, 0, false},
        {"same place", 0, 0, true},
    };
    auto a = member(0, 0, "a");
    for (const auto& c : cases) {
        auto b = member(c.x, c.y, "b");
        EXPECT_EQ(a->collide("b", 0, 0) != nullptr, c.expected) << c.what;
        EXPECT_EQ(a->collideWith(b, 0, 0) != nullptr, c.expected) << c.what;
        // Each b is removed and the lists flushed, so every row sees a single candidate.
        scene->remove(b);
        scene->updateLists();
    }
}

TEST_F(EntityTest, AZeroSizeBoxInsideAnotherCollides) {
    auto a = member(0, 0, "a");
    auto b = member(5, 5, "b", 0, 0);
    // A zero-size box strictly inside another still counts as a hit.
    EXPECT_EQ(a->collide("b", 0, 0), b);
}

TEST_F(EntityTest, RectangleIsInclusiveAndPointIsHalfOpen) {
    Entity e(0, 0);
    e.setHitbox(10, 10);
    // Rectangles are inclusive: a 5 x 5 rectangle at x = 10 touches the right edge and hits, while
    // at 10.5 it misses.
    const BoundsCase rects[] = {
        {"touching right", 10, 0, true}, {"touching below", 0, 10, true},
        {"beyond right", 10.5, 0, false}, {"touching left", -5, 0, true},
        {"beyond left", -5.5, 0, false},
    };
    for (const auto& c : rects) EXPECT_EQ(e.collideRect(0, 0, c.x, c.y, 5, 5), c.expected) << c.what;
    // Points are half-open, [0, 10) on each axis, so points on the right or bottom edge miss.
    const BoundsCase points[] = {
        {"top left", 0, 0, true},      {"inside", 9.9, 9.9, true}, {"right edge", 10, 5, false},
        {"bottom edge", 5, 10, false}, {"left of", -0.1, 5, false},
    };
    for (const auto& c : points) EXPECT_EQ(e.collidePoint(0, 0, c.x, c.y), c.expected) << c.what;
}

TEST_F(EntityTest, CollideSkipsNonCollidableAndSelf) {
    auto a = member(0, 0, "t");
    auto b = member(0, 0, "t");
    EXPECT_EQ(a->collide("t", 0, 0), b);
    b->collidable = false;
    // collide never returns the entity itself, so once b is not collidable there is nothing left
    // of type "t".
    EXPECT_EQ(a->collide("t", 0, 0), nullptr);  // never itself
    b->collidable = true;
    a->collidable = false;
    // A non-collidable entity finds nothing, through collide or through collideWith.
    EXPECT_EQ(a->collide("t", 0, 0), nullptr);
    EXPECT_EQ(a->collideWith(b, 0, 0), nullptr);
    a->collidable = true;
    EXPECT_EQ(a->collideWith(a, 0, 0), a);  // collideWith does not exclude itself
    EXPECT_EQ(a->collide("none", 0, 0), nullptr);
    Entity outside;
    outside.setHitbox(10, 10);
    // An entity in no scene has no lists to search, so it finds nothing.
    EXPECT_EQ(outside.collide("t", 0, 0), nullptr);
}

TEST_F(EntityTest, QueriesLeaveTheStoredPositionUnchanged) {
    auto a = member(3, 4, "t");
    a->set_mask(std::make_shared<Hitbox>(10, 10));
    member(50, 50, "t");
    a->followCamera = true;
    CGR::camera->setTo(7, 9);
    // With followCamera on, these queries test a shifted position; a hit, a miss and each other
    // query kind must all leave x and y as stored.
    a->collide("t", 50, 50);        // hits
    a->collide("t", -100, -100);    // misses
    a->collideRect(50, 50, 50, 50, 5, 5);
    a->collidePoint(50, 50, 55, 55);
    std::vector<EntityPtr> into;
    a->collideInto("t", 50, 50, into);
    EXPECT_DOUBLE_EQ(a->x, 3);
    EXPECT_DOUBLE_EQ(a->y, 4);
    EXPECT_EQ(into.size(), 1u);
}

TEST_F(EntityTest, CollideTypesTakesTheFirstListedTypeWithAHit) {
    auto a = member(0, 0, "me");
    auto near = member(1, 0, "near");
    auto far = member(8, 0, "far");
    // Types are tried in the listed order and the first one with a hit wins, so far is returned
    // although near overlaps more.
    EXPECT_EQ(a->collideTypes(std::vector<std::string>{"far", "near"}, 0, 0), far);
    EXPECT_EQ(a->collideTypes(SolidType::fromLeft("near"), 0, 0), near);
    EXPECT_EQ(a->collideTypes(SolidType::fromRight({"near"}), 0, 0), near);
    EXPECT_EQ(a->collideTypes(std::vector<std::string>{}, 0, 0), nullptr);
    EXPECT_EQ(a->collideTypes(SolidType(), 0, 0), nullptr);

    std::vector<EntityPtr> into{a};
    a->collideTypesInto({"far", "near"}, 0, 0, into);
    // collideTypesInto appends after what the vector already holds, so a stays first.
    EXPECT_EQ(into, (std::vector<EntityPtr>{a, far, near}));
    a->collideInto("none", 0, 0, into);
    // A query with no hits leaves the vector unchanged.
    EXPECT_EQ(into.size(), 3u);
}

TEST_F(EntityTest, MasksDecideAfterTheBoxTest) {
    auto a = member(0, 0, "a", 20, 20);
    auto b = member(7, 0, "b", 4, 20);
    // Two strips with a gap: the hit box spans both, the mask does not cover the gap.
    a->set_mask(std::make_shared<Masklist>(std::vector<MaskPtr>{
        std::make_shared<Hitbox>(5, 20, 0, 0), std::make_shared<Hitbox>(5, 20, 15, 0)}));
    // The mask list sets no new size: the hit box stays 20 wide and passes the box test, so the
    // strips alone decide.
    EXPECT_EQ(a->width, 20);
    // The strips cover 0..5 and 15..20, and b's 7..11 sits in the gap. At x = 3 the first strip
    // covers 3..8 and overlaps b at 7..8.
    EXPECT_EQ(a->collide("b", 0, 0), nullptr);
    EXPECT_EQ(a->collide("b", 3, 0), b);

    // An entity without a mask meets a masked one through its own HITBOX.
    EXPECT_EQ(b->collide("a", 7, 0), nullptr);
    EXPECT_EQ(b->collide("a", 4, 0), a);

    // Rectangles and points pass the inclusive box test first, then the mask.
    EXPECT_FALSE(a->collideRect(0, 0, 6, 0, 3, 3));
    EXPECT_TRUE(a->collideRect(0, 0, 4, 4, 3, 3));
    EXPECT_FALSE(a->collidePoint(0, 0, 5, 0));
    EXPECT_TRUE(a->collidePoint(0, 0, 4, 4));
}

TEST_F(EntityTest, SetMaskAttachesAndDetaches) {
    Entity e;
    auto box = std::make_shared<Hitbox>(8, 6, -4, -3);
    e.set_mask(box);
    // The mask's negative offsets become the entity's origin (4, 3), and its size becomes the hit
    // box.
    EXPECT_EQ(box->get_parent(), &e);
    EXPECT_EQ(e.originX, 4);
    EXPECT_EQ(e.height, 6);
    e.set_mask(nullptr);
    EXPECT_EQ(box->get_parent(), nullptr);
    EXPECT_EQ(e.width, 8);  // detaching keeps the hit box
    {
        Entity owner;
        owner.set_mask(box);
    }
    // Destroying the owner clears the mask's parent, so the mask no longer points at a dead
    // entity.
    EXPECT_EQ(box->get_parent(), nullptr);  // the owner let it go
}

TEST_F(EntityTest, OnCamera) {
    // CGR width and height give the view size that get_onCamera tests against.
    CGR::width = 100;
    CGR::height = 100;
    Entity outside(0, 0);
    outside.setHitbox(1000, 1000);
    // An entity in no scene is never on camera, however large its box.
    EXPECT_FALSE(outside.get_onCamera());
    auto e = member(100, 50, "", 10, 10);  // touching the right edge counts
    EXPECT_TRUE(e->get_onCamera());
    scene->camera->x = -1;
    // With the camera at x = −1 the view spans −1..99, so the box starting at 100 no longer
    // touches it.
    EXPECT_FALSE(e->get_onCamera());
}

// ---- Movement ----

struct MoveCase {
    const char* what;
    std::vector<double> moves;
    // The expected x after each move; y moves by the negated amount in the same call.
    std::vector<double> positions;  // after each move
};

TEST_F(EntityTest, MoveByRoundsWithHalfUpAndCarriesTheRest) {
    // The fraction is carried: 0.4 rounds to 0 and keeps 0.4, the next 0.8 rounds to 1 and keeps
    // −0.2, and the next 0.2 rounds to 0. Halves round up: −0.5 → 0 keeping −0.5, then −1.0 → −1;
    // −1.5 → −1.
    const MoveCase cases[] = {
        {"0.4 three times", {0.4, 0.4, 0.4}, {0, 1, 1}},
        {"0.3 twice", {0.3, 0.3}, {0, 1}},
        {"minus half", {-0.5, -0.5}, {0, -1}},
        {"plus half", {0.5, 0.5}, {1, 1}},
        {"-1.5", {-1.5}, {-1}},
        {"-0.6", {-0.6}, {-1}},
    };
    for (const auto& c : cases) {
        Entity e;
        for (size_t i = 0; i < c.moves.size(); ++i) {
            e.moveBy(c.moves[i], -c.moves[i]);
            EXPECT_DOUBLE_EQ(e.x, c.positions[i]) << c.what << " step " << i;
            // The carried remainder stays in [−0.5, 0.5).
            EXPECT_GE(e.get_moveX(), -0.5) << c.what;
            EXPECT_LT(e.get_moveX(), 0.5) << c.what;
        }
    }
}

class Stopper : public Entity {
public:
    explicit Stopper(bool stop) : _stop(stop) {}
    // moveBy consults these hooks on meeting a solid; the fixed answer decides whether the entity
    // stops there.
    bool moveCollideX(Entity&) override { return _stop; }
    bool moveCollideY(Entity&) override { return _stop; }
    bool _stop;
};

TEST_F(EntityTest, MoveByStopsAtSolidsWhenTheHookAgrees) {
    // The two solids leave 3 free pixels to the right of the 10-wide box at 0..10 and 4 free
    // pixels below it.
    member(13, 0, "solid");   // 3 pixels to the right
    member(0, 14, "solid");   // 4 pixels below
    for (bool stop : {true, false}) {
        auto e = std::make_shared<Stopper>(stop);
        e->setHitbox(10, 10);
        scene->add(e);
        scene->updateLists();
        e->moveBy(5, 0, "solid");
        // When the hook agrees, the entity stops flush at x = 3; otherwise it passes through to 5.
        EXPECT_DOUBLE_EQ(e->x, stop ? 3 : 5) << stop;
        e->moveBy(0, 8, std::vector<std::string>{"solid"});
        EXPECT_DOUBLE_EQ(e->y, stop ? 4 : 8) << stop;
        scene->remove(e);
        scene->updateLists();
    }
}

TEST_F(EntityTest, MoveByPassesThroughWhenNotCollidableOrOutsideAScene) {
    // A non-collidable entity and an entity in no scene both move the full distance, ignoring
    // solids.
    member(13, 0, "solid");
    auto e = member(0, 0);
    e->collidable = false;
    e->moveBy(5, 0, "solid");
    EXPECT_DOUBLE_EQ(e->x, 5);
    Entity free;
    free.setHitbox(10, 10);
    free.moveBy(20, 0, "solid");
    EXPECT_DOUBLE_EQ(free.x, 20);
}

TEST_F(EntityTest, MoveByStepwiseOnAFreePath) {
    auto e = member(0, 0);
    // With the stepwise flag set and nothing in the way, the entity still ends exactly on its
    // target.
    e->moveBy(4, -3, "solid", true);
    EXPECT_DOUBLE_EQ(e->x, 4);
    EXPECT_DOUBLE_EQ(e->y, -3);
}

TEST_F(EntityTest, MoveTowardsToAndAtAngle) {
    Entity e;
    e.moveAtAngle(90, 10);
    EXPECT_DOUBLE_EQ(e.x, 0);
    // An angle of 90 moves along negative y.
    EXPECT_DOUBLE_EQ(e.y, -10);
    e.moveAtAngle(0, 3);
    EXPECT_DOUBLE_EQ(e.x, 3);
    e.moveTowards(3, 100, 4);
    // Moving 4 toward (3, 100) from (3, −10) moves straight down to −6.
    EXPECT_DOUBLE_EQ(e.y, -6);
    e.moveTowards(7, -6, 50);  // within reach: lands on the target
    EXPECT_DOUBLE_EQ(e.x, 7);
    EXPECT_DOUBLE_EQ(e.y, -6);
    e.moveTo(1, 2);
    EXPECT_DOUBLE_EQ(e.x, 1);
    EXPECT_DOUBLE_EQ(e.y, 2);
}

TEST_F(EntityTest, Clamp) {
    struct Case {
        double x, left, right, padding, expected;
    };
    const Case cases[] = {
        {95, 0, 100, 0, 80}, {-5, 0, 100, 0, 0}, {50, 0, 100, 0, 50}, {95, 0, 100, 5, 75},
        {0, 0, 10, 0, -10},  // narrower than the box: the right edge wins
    };
    for (const auto& c : cases) {
        Entity e(c.x, c.x);
        e.setHitbox(20, 20);
        e.clampHorizontal(c.left, c.right, c.padding);
        e.clampVertical(c.left, c.right, c.padding);
        EXPECT_DOUBLE_EQ(e.x, c.expected) << c.x;
        EXPECT_DOUBLE_EQ(e.y, c.expected) << c.x;
    }
}

// ---- Graphics ----

class Spy : public Graphic {
public:
    // blit chooses the software path; each override counts its calls and keeps what it was given.
    explicit Spy(bool software = false) { blit = software; }
    void render(fw::BitmapData& target, fw::Point& p, fw::Point& c) override {
        ++software;
        targetSeen = &target;
        point = p;
        camera = c;
    }
    void renderAtlas(int32_t l, fw::Point& p, fw::Point& c) override {
        ++hardware;
        layer = l;
        point = p;
        camera = c;
    }
    int software = 0, hardware = 0, layer = -1;
    fw::BitmapData* targetSeen = nullptr;
    fw::Point point, camera;
};

TEST_F(EntityTest, RenderPassesPositionCameraAndPath) {
    auto g = std::make_shared<Spy>();
    auto e = std::make_shared<Entity>(10, 20, g);
    e->set_layer(4);
    scene->camera->setTo(3, 4);
    scene->add(e);
    scene->updateLists();
    e->render();
    // By default the hardware path runs and receives the layer, the entity position and the scene
    // camera.
    EXPECT_EQ(g->hardware, 1);
    EXPECT_EQ(g->layer, 4);
    EXPECT_DOUBLE_EQ(g->point.x, 10);
    EXPECT_DOUBLE_EQ(g->point.y, 20);
    EXPECT_DOUBLE_EQ(g->camera.x, 3);

    g->relative = false;
    e->render();
    // A graphic that is not relative receives (0, 0) instead of the entity position.
    EXPECT_DOUBLE_EQ(g->point.x, 0);
    EXPECT_DOUBLE_EQ(g->point.y, 0);

    g->set_visible(false);
    e->render();
    // An invisible graphic is not rendered, so the count stays at 2.
    EXPECT_EQ(g->hardware, 2);

    auto soft = std::make_shared<Spy>(true);
    e->set_graphic(soft);
    e->renderTarget = std::make_shared<fw::BitmapData>(4, 4);
    e->render();
    EXPECT_EQ(soft->software, 1);
    // The software path draws into the entity's renderTarget.
    EXPECT_EQ(soft->targetSeen, e->renderTarget.get());
}

TEST_F(EntityTest, AddGraphicBuildsAGraphiclist) {
    Entity e;
    auto a = std::make_shared<Spy>(), b = std::make_shared<Spy>(), c = std::make_shared<Spy>();
    e.addGraphic(a);
    // The first graphic is stored as is; the second wraps both into a Graphiclist, and later ones
    // are appended to that same list.
    EXPECT_EQ(e.get_graphic(), a);
    e.addGraphic(b);
    auto list = std::dynamic_pointer_cast<Graphiclist>(e.get_graphic());
    ASSERT_NE(list, nullptr);
    e.addGraphic(c);
    EXPECT_EQ(e.get_graphic(), list);
    EXPECT_EQ(list->get_children(), (std::vector<GraphicPtr>{a, b, c}));

    e.centerGraphicInRect();
    // With a zero-size hit box there is nothing to center in, so the list stays at 0.
    EXPECT_DOUBLE_EQ(list->x, 0);
    e.setHitbox(5, 8);
    e.centerGraphicInRect();
    // The graphic is moved to the middle of the 5 x 8 box: (2.5, 4).
    EXPECT_DOUBLE_EQ(list->x, 2.5);
    EXPECT_DOUBLE_EQ(list->y, 4);
}

TEST_F(EntityTest, PropertiesByName) {
    Entity e;
    e.setNumber("x", 12);
    e.setProperty("type", "solid");
    e.setNumber("width", 7.8);
    EXPECT_DOUBLE_EQ(e.x, 12);
    EXPECT_EQ(e.get_type(), "solid");
    // A name write truncates like setHitbox: 7.8 becomes 7.
    EXPECT_EQ(e.width, 7);
    // right is derived as x + width = 12 + 7 = 19; it can be read by name, but writing it throws
    // fw::Error.
    EXPECT_DOUBLE_EQ(e.getNumber("right"), 19);
    EXPECT_TRUE(e.hasProperty("active"));
    EXPECT_THROW(e.setNumber("right", 1), fw::Error);
}

} // namespace
