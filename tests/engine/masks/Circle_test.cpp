/*
 * Checks the circle mask's geometry and collisions against other circles, boxes, plain grids and
 * sloped grids, plus its debug drawing. Each test attaches masks to entities, because the circle's
 * centre and every collision are read from the owning entity's position plus the mask's offset.
 * Before each test the fixture resets the shared engine state and puts the camera at the origin.
 */
#include "engine/masks/Circle.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/Grid.hpp"
#include "engine/masks/Masklist.hpp"
#include "engine/masks/SlopedGrid.hpp"
#include "platform/display/Graphics.hpp"

using namespace cg;
using Tile = masks::TileType;

namespace {

class CircleTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        CGR::camera->setTo(0, 0);
    }
};

TEST_F(CircleTest, CentreOffsetAndTheEntityBox) {
    Entity e(100, 100);
    // With no offset, the box's left and top sit on the entity, so the centre is 100 + 10 = 110
    // and the entity's box grows to 2 × 10 = 20.
    auto c = std::make_shared<Circle>(10);
    EXPECT_EQ(c->get_class(), "Circle");
    e.set_mask(c);
    EXPECT_EQ(c->centerX(), 110);
    EXPECT_EQ(c->centerY(), 110);
    EXPECT_EQ(e.originX, 0);
    EXPECT_EQ(e.width, 20);
    EXPECT_EQ(e.height, 20);

    // Offsets of minus the radius put the centre on the entity itself, and the entity's origin
    // becomes 10, the negated offset.
    auto centred = std::make_shared<Circle>(10, -10, -10);
    e.set_mask(centred);
    EXPECT_EQ(centred->centerX(), 100);
    EXPECT_EQ(e.originX, 10);
    EXPECT_EQ(e.originY, 10);

    centred->set_x(5);  // the setter stores the centre; the getter reports the box's left
    EXPECT_EQ(centred->get_x(), -5);
    // The stored centre stays at 5 while the radius shrinks, so the box's left is 5 − 4 = 1, the
    // origin follows as −1 and the width is 2 × 4 = 8.
    centred->set_radius(4);
    EXPECT_EQ(e.width, 8);
    EXPECT_EQ(e.originX, -1);

    Projection p;
    // The span is minus to plus the radius only; the centre (5, 0) projected onto this unit axis
    // would give 3, shifting it to −1..7 if it counted.
    centred->project(fw::Point(0.6, 0.8), p);
    EXPECT_EQ(p.min, -4);
    EXPECT_EQ(p.max, 4);

    // In a list, the list's box reads the circle's box.
    auto list = std::make_shared<Masklist>(std::vector<MaskPtr>{std::make_shared<Circle>(5, 10, 20)});
    e.set_mask(list);
    // Circle(5, 10, 20) has its box at left 10, top 20 and width 10, and the list reports exactly
    // these.
    EXPECT_EQ(list->get_x(), 10);
    EXPECT_EQ(list->get_y(), 20);
    EXPECT_EQ(e.width, 10);
}

TEST_F(CircleTest, CirclesMustOverlapBoxesMayTouch) {
    struct Case {
        const char* what;
        double dx, dy;
        bool circle, box;
    };
    // A radius-5 circle at the origin against: another radius-5 circle at (dx, dy), and a 10 x 10
    // box whose left edge is dx from the centre (and whose middle is level with it when dy = 0).
    const Case cases[] = {
        {"10 apart", 10, 0, false, false},
        {"9.9 apart", 9.9, 0, true, false},
        {"5 from the box's edge", 5, 0, true, true},
        {"5.1 from the box's edge", 5.1, 0, true, false},
    };
    for (const Case& c : cases) {
        // The box entity sits at (dx, −5), so its 10 x 10 hitbox spans −5..5 vertically, level
        // with the centre.
        Entity a(0, 0), b(c.dx, c.dy), box(c.dx, -5);
        auto mine = std::make_shared<Circle>(5, -5, -5);
        auto theirs = std::make_shared<Circle>(5, -5, -5);
        a.set_mask(mine);
        b.set_mask(theirs);
        box.setHitbox(10, 10);
        // Two radius-5 circles need a gap below 10: at exactly 10 they only touch and miss, while
        // at 9.9 they overlap.
        EXPECT_EQ(mine->collide(*theirs), c.circle) << c.what;
        // Against a box the test is inclusive: an edge exactly 5 from the centre meets the radius
        // and hits, while 5.1 misses.
        EXPECT_EQ(mine->collide(box.HITBOX), c.box) << c.what << " (plain mask)";
        auto hb = std::make_shared<Hitbox>(10, 10);
        box.set_mask(hb);
        EXPECT_EQ(hb->collide(*mine), c.box) << c.what << " (hit box)";
    }
    // A box's corner counts when the circle reaches it.
    Entity a(0, 0), corner(3, 4);
    auto mine = std::make_shared<Circle>(5, -5, -5);
    a.set_mask(mine);
    // The box's top-left corner at (3, 4) is exactly 5 from the centre and hits; moving it to x
    // 3.1 puts the corner past the radius.
    corner.setHitbox(10, 10);
    EXPECT_TRUE(mine->collide(corner.HITBOX));
    corner.x = 3.1;
    EXPECT_FALSE(mine->collide(corner.HITBOX));
}

TEST_F(CircleTest, GridCellsInRange) {
    Entity ge(0, 0);
    auto grid = std::make_shared<Grid>(64, 64, 16, 16);
    ge.set_mask(grid);
    grid->setTileXY(1, 1);  // 16..32
    struct Case {
        const char* what;
        double cx, cy;
        int32_t r;
        bool hit;
    } cases[] = {
        {"entirely left of the grid", -20, 24, 5, false},
        {"over empty cells only", 8, 8, 6, false},
        {"inside the cell", 24, 24, 2, true},
        {"reaches the cell's corner", 12, 12, 6, true},
        {"short of the cell's corner", 12, 12, 5, false},
        {"touches the left edge: the range ends before the cell", 11, 24, 5, false},
        {"overlaps the left edge", 11.5, 24, 5, true},
    };
    for (const Case& c : cases) {
        Entity ce(c.cx, c.cy);
        auto circle = std::make_shared<Circle>(c.r, -c.r, -c.r);
        ce.set_mask(circle);
        // Centre 11 with radius 5 reaches exactly 16, the cell's edge, and misses, while 11.5
        // reaches 16.5. From (12, 12) the corner (16, 16) is √32 ≈ 5.66 away, so radius 6 hits and
        // 5 misses. Both call orders must agree.
        EXPECT_EQ(circle->collide(*grid), c.hit) << c.what;
        EXPECT_EQ(grid->collide(*circle), c.hit) << c.what << " (reversed)";
    }
}

TEST_F(CircleTest, SlopedCellsCountOnlyTheirSolidPart) {
    struct Case {
        const char* what;
        Tile type;
        double slope, yOffset;  // the cell is (1, 1): pixels 16..32 on both axes
        double cx, cy;
        int32_t r;
        bool hit;
    } cases[] = {
        {"whole cell", Tile::Solid, 0, 0, 12, 24, 5, true},
        {"centre in the solid half", Tile::TopRight, 0, 0, 28, 20, 1, true},
        {"centre in the empty half, short of the line", Tile::TopRight, 0, 0, 20, 28, 5, false},
        {"centre in the empty half, reaching the line", Tile::TopRight, 0, 0, 20, 28, 6, true},
        {"solid side of the line's extension, outside the cell", Tile::TopRight, 0, 0, 10,
         10, 8, false},
        {"reaches only the empty corner", Tile::TopLeft, 0, 0, 36, 36, 6, false},
        {"flat line: above it, inside", Tile::AboveSlope, 0, 0.5, 24, 20, 1, true},
        {"flat line: below, short of it", Tile::AboveSlope, 0, 0.5, 24, 30, 5, false},
        {"flat line: below, touching it", Tile::AboveSlope, 0, 0.5, 24, 30, 6, true},
        {"flat floor: above, short of it", Tile::BelowSlope, 0, 0.5, 24, 18, 5, false},
        {"flat floor: above, touching it", Tile::BelowSlope, 0, 0.5, 24, 18, 6, true},
        {"flat line above the cell: nothing solid", Tile::AboveSlope, 0, -1, 24, 24, 4, false},
    };
    for (const Case& c : cases) {
        Entity ge(0, 0);
        auto grid = std::make_shared<SlopedGrid>(64, 64, 16, 16);
        ge.set_mask(grid);
        // The flat-line cases put the line at pixel 24: a centre at y 30 or 18 is 6 away, so
        // radius 5 misses and 6 touches.
        grid->setTile(1, 1, c.type, c.slope, c.yOffset);
        Entity ce(c.cx, c.cy);
        auto circle = std::make_shared<Circle>(c.r, -c.r, -c.r);
        ce.set_mask(circle);
        // For TopRight, centre (20, 28) is about 5.66 from the cell's diagonal, so radius 5 misses
        // and 6 reaches. Centre (10, 10) lies on the diagonal's extension but about 8.49 from the
        // cell's nearest point (16, 16), beyond radius 8.
        EXPECT_EQ(circle->collide(*grid), c.hit) << c.what;
        EXPECT_EQ(grid->collide(*circle), c.hit) << c.what << " (reversed)";
    }
}

TEST_F(CircleTest, GridTileTestUsesOnlyItsArguments) {
    Circle c(5);
    // c has no entity, so only the arguments place things. The tile spans 0..8 and the centre (13,
    // 0) is exactly 5 from its right edge and touches; 13.1 is past the radius.
    EXPECT_TRUE(c.collideGridTile(0, 0, 8, 8, 13, 0));
    EXPECT_FALSE(c.collideGridTile(0, 0, 8, 8, 13.1, 0));
    EXPECT_TRUE(c.collideGridTile(0, 0, 8, 8, 11, 12));   // (3, 4) from the corner
    EXPECT_FALSE(c.collideGridTile(0, 0, 8, 8, 11, 12.1));
}

TEST_F(CircleTest, DebugDrawIsOneCircleRelativeToTheCamera) {
    Entity e(100, 50);
    CGR::camera->setTo(10, 20);
    auto c = std::make_shared<Circle>(4);
    e.set_mask(c);
    fw::Graphics g;
    // The expected centre is (100 − 10 + 4) × 2 = 188 by (50 − 20 + 4) × 3 = 102, and the width 16
    // is 2 × 4 × 2.
    c->debugDraw(g, 2, 3);
    fw::Rectangle r = g.getBounds();
    EXPECT_NEAR(r.x + r.width / 2, (100 - 10 + 4) * 2, 1e-6);
    EXPECT_NEAR(r.y + r.height / 2, (50 - 20 + 4) * 3, 1e-6);
    EXPECT_NEAR(r.width, 16, 1.5);  // radius scaled horizontally only
}

} // namespace
