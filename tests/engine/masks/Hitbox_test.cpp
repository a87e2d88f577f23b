/*
 * Checks Hitbox masks against the Entity they are attached to and the Masklist they sit in.
 * Attaching with set_mask copies the box's size into the entity and its negated offset into
 * originX/originY, and later setter calls push changes the same way. Collision cases compare box
 * against box and box against an entity's plain HITBOX mask, in both orders, where a shared edge
 * is no hit. Projection and debug drawing are checked with worked numbers; the drawing appears
 * only once the box shares a list with another mask.
 */
#include "engine/masks/Hitbox.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/Masklist.hpp"
#include "platform/display/Graphics.hpp"

using namespace cg;

namespace {

class HitboxTest : public ::testing::Test {
protected:
    // CGR::staticInit runs before every test, and later tests then use CGR::camera.
    void SetUp() override { CGR::staticInit(); }
};

TEST_F(HitboxTest, DefaultsAndAttachment) {
    Hitbox box;
    EXPECT_EQ(box.get_class(), "Hitbox");
    EXPECT_EQ(box.get_width(), 1);
    EXPECT_EQ(box.get_height(), 1);
    EXPECT_EQ(box.get_x(), 0);
    Entity e;
    // Width 10, height 12 and offset (-5, -6) give the entity origin (5, 6), the negated offset.
    auto offset = std::make_shared<Hitbox>(10, 12, -5, -6);
    e.set_mask(offset);
    EXPECT_EQ(e.originX, 5);
    EXPECT_EQ(e.originY, 6);
    EXPECT_EQ(e.width, 10);
    EXPECT_EQ(e.height, 12);
}

TEST_F(HitboxTest, SettersUpdateTheParentOnlyWhenTheValueChanges) {
    Entity e;
    auto box = std::make_shared<Hitbox>(10, 10, 2, 3);
    e.set_mask(box);
    e.originX = 99;  // a stray write that only a real update would overwrite
    // The value is already 2, so the setter returns it and leaves the stray 99 in place.
    EXPECT_EQ(box->set_x(2), 2);
    EXPECT_EQ(e.originX, 99);
    EXPECT_EQ(box->set_x(4), 4);
    EXPECT_EQ(e.originX, -4);
    box->set_width(7);
    box->set_height(8);
    // Offset -1 becomes originY 1.
    box->set_y(-1);
    EXPECT_EQ(e.width, 7);
    EXPECT_EQ(e.height, 8);
    EXPECT_EQ(e.originY, 1);

    Hitbox loose;
    loose.set_x(3);  // unattached and outside a list: just stored
    EXPECT_EQ(loose.get_x(), 3);
}

struct HitboxCase {
    const char* what;
    double otherX;
    bool expected;
};

TEST_F(HitboxTest, BoxesCollideStrictly) {
    const HitboxCase cases[] = {
        {"touching", 10, false},
        {"half a pixel in", 9.5, true},
        {"touching on the left", -10, false},
        {"apart", 30, false},
    };
    Entity a(0, 0), b(0, 0), plain(0, 0);
    auto boxA = std::make_shared<Hitbox>(10, 10);
    auto boxB = std::make_shared<Hitbox>(10, 10);
    a.set_mask(boxA);
    b.set_mask(boxB);
    plain.setHitbox(10, 10);
    // Both boxes are 10 wide with a at x 0..10. With the other at x 10 it spans 10..20 and only
    // the edge x = 10 is shared, which is no hit, while at 9.5 they overlap by half a pixel.
    for (const auto& c : cases) {
        b.x = c.otherX;
        plain.x = c.otherX;
        EXPECT_EQ(boxA->collide(*boxB), c.expected) << c.what;
        // Each case is tried box against box, box against the plain mask, and plain mask against
        // box.
        EXPECT_EQ(boxA->collide(plain.HITBOX), c.expected) << c.what;
        EXPECT_EQ(plain.HITBOX.collide(*boxA), c.expected) << c.what;
    }
}

TEST_F(HitboxTest, AgainstAPlainMaskTheOtherBoxFollowsItsOrigin) {
    // a's box spans 0..10 on x.
    Entity a(0, 0), centred(15, 0);
    auto box = std::make_shared<Hitbox>(10, 10);
    a.set_mask(box);
    centred.setHitbox(10, 10);
    centred.originX = 5;  // spans 10..20
    EXPECT_FALSE(box->collide(centred.HITBOX));
    centred.x = 14;       // spans 9..19
    EXPECT_TRUE(box->collide(centred.HITBOX));
}

TEST_F(HitboxTest, ProjectKeepsMinAndMaxOrdered) {
    // Width 4 at x 3 projects onto (1, 0) as 3..7. With width -4 the far side lands at -1, and the
    // smaller value still goes to min.
    Hitbox box(4, 2, 3, 0);
    Projection p;
    box.project(fw::Point(1, 0), p);
    EXPECT_DOUBLE_EQ(p.min, 3);
    EXPECT_DOUBLE_EQ(p.max, 7);
    Hitbox negative(-4, 2, 3, 0);
    negative.project(fw::Point(1, 0), p);
    EXPECT_DOUBLE_EQ(p.min, -1);
    EXPECT_DOUBLE_EQ(p.max, 3);
}

TEST_F(HitboxTest, DebugDrawOnlyInsideAListOfTwoOrMore) {
    // Entity at (100, 50), camera at (10, 0), box 4 x 6 at offset (1, 2), drawn at scale (2, 3).
    Entity e(100, 50);
    CGR::camera->setTo(10, 0);
    auto a = std::make_shared<Hitbox>(4, 6, 1, 2);
    e.set_mask(a);
    fw::Graphics g;
    // Attached directly to the entity, the box draws nothing.
    a->debugDraw(g, 2, 3);
    EXPECT_TRUE(g.isEmpty());

    auto list = std::make_shared<Masklist>(std::vector<MaskPtr>{a});
    e.set_mask(list);
    // A list holding only this box still draws nothing.
    list->debugDraw(g, 2, 3);
    EXPECT_TRUE(g.isEmpty());

    list->add(std::make_shared<Hitbox>(1, 1));
    a->debugDraw(g, 2, 3);
    // The expected rectangle has x (100 - 10 + 1) * 2 = 182, y (50 + 2) * 3 = 156, width 4 * 2 = 8
    // and height 6 * 3 = 18.
    fw::Rectangle r = g.getBounds();
    EXPECT_DOUBLE_EQ(r.x, (100 - 10 + 1) * 2);
    EXPECT_DOUBLE_EQ(r.y, (50 + 2) * 3);
    EXPECT_DOUBLE_EQ(r.width, 8);
    EXPECT_DOUBLE_EQ(r.height, 18);
}

} // namespace
