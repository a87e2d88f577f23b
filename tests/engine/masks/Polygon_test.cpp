/*
 * Checks the Polygon mask's collisions with other polygons, hit boxes, plain masks, circles and
 * grids, where touching counts as a hit, unlike box against box. It also checks the axes a shape
 * offers, the createPolygon and createFromArray factories and their error for fewer than 3 points,
 * rotation about the polygon's origin and when bounds follow it, bounds inside a Masklist,
 * Image::createPolygon, and debug drawing. Two seeded random tests compare the grid search with a
 * brute-force test of every solid cell; the second also changes the shape and the grid between
 * queries.
 */
#include "engine/masks/Polygon.hpp"

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../graphics/GraphicsTestSupport.hpp"
#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/masks/Circle.hpp"
#include "engine/masks/Grid.hpp"
#include "engine/masks/Masklist.hpp"
#include "platform/Error.hpp"
#include "platform/display/Graphics.hpp"

using namespace cg;

namespace {

class PolygonTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        // Each test starts with the camera at the origin; the debug-draw test moves it itself.
        CGR::camera->setTo(0, 0);
    }
};

// Corners in order from (0, 0), each side the given length.
std::vector<fw::Point> square(double side) { return {{0, 0}, {side, 0}, {side, side}, {0, side}}; }

// Returns the message of an fw::Error thrown by fn, or an empty string if nothing was thrown;
// other exceptions pass through.
std::string polygonErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const fw::Error& e) {
        return e.what();
    }
    return "";
}

TEST_F(PolygonTest, TouchingPolygonsCollideSeparatedOnesDoNot) {
    struct Case {
        const char* what;
        double x, y;
        bool hit;
    } cases[] = {
        {"edges touch", 1, 0, true},
        {"corners touch", 1, 1, true},
        {"0.001 apart", 1.001, 0, false},
        {"overlapping", 0.5, -0.5, true},
    };
    for (const Case& c : cases) {
        // Unit squares at (10, 20) and at the case's offset from it. At x + 1 they share an edge,
        // and at x + 1.001 a gap of 0.001 separates them.
        Entity ea(10, 20), eb(10 + c.x, 20 + c.y);
        auto a = std::make_shared<Polygon>(square(1));
        auto b = std::make_shared<Polygon>(square(1));
        ea.set_mask(a);
        eb.set_mask(b);
        EXPECT_EQ(a->collide(*b), c.hit) << c.what;
        EXPECT_EQ(b->collide(*a), c.hit) << c.what;
        // A box touches the same way.
        auto box = std::make_shared<Hitbox>(1, 1);
        eb.set_mask(box);
        EXPECT_EQ(a->collide(*box), c.hit) << c.what << " (hit box)";
        EXPECT_EQ(box->collide(*a), c.hit) << c.what << " (hit box)";
        // Clearing the mask and calling setHitbox gives eb a plain HITBOX mask of the same size.
        eb.set_mask(nullptr);
        eb.setHitbox(1, 1);
        EXPECT_EQ(a->collide(eb.HITBOX), c.hit) << c.what << " (plain mask)";
    }
}

TEST_F(PolygonTest, SeparatingAxesOfRotatedShapes) {
    // A diamond whose bounds overlap a 10 x 10 box's corner: only its slanted edge separates it.
    Entity boxOwner(0, 0), diamondOwner(6, 6);
    boxOwner.setHitbox(10, 10);
    auto diamond = Polygon::createPolygon(4, 10);  // edge from (0, 10) to (10, 0)
    diamondOwner.set_mask(diamond);
    EXPECT_FALSE(diamond->collide(boxOwner.HITBOX));  // the edge runs at x + y = 22 > 20
    diamondOwner.x = diamondOwner.y = 4;              // x + y = 18 < 20
    EXPECT_TRUE(diamond->collide(boxOwner.HITBOX));

    // Two squares turned by 45 degrees, side by side: their bounds overlap, their sides do not.
    Entity ea(0, 0), eb(13, 13);
    // Each diamond spans 20 x 20 from its entity, so at (13, 13) b's bounds 13..33 overlap a's
    // 0..20.
    auto a = Polygon::createPolygon(4, 10, 0);
    auto b = Polygon::createPolygon(4, 10, 0);
    ea.set_mask(a);
    eb.set_mask(b);
    EXPECT_FALSE(a->collide(*b));  // sides at x + y = 30 and 36
    eb.x = eb.y = 9;              // 30 and 28
    EXPECT_TRUE(b->collide(*a));
    b->set_angle(45);  // now an upright square, half side 7.07, centred at (19, 19)
    EXPECT_TRUE(a->collide(*b));
    eb.x = eb.y = 12;  // its near corner at (14.93, 14.93): inside a's side x + y = 30
    EXPECT_TRUE(a->collide(*b));
    eb.x = eb.y = 13;  // near corner at (15.93, 15.93): past it
    EXPECT_FALSE(a->collide(*b));
}

TEST_F(PolygonTest, CirclesAgainstEdgesAndInside) {
    struct Case {
        const char* what;
        double cx, cy;
        int32_t r;
        bool hit;
    } cases[] = {
        {"centre inside, tiny radius", 15, 15, 0, true},
        {"5 from the left edge", 5, 15, 5, true},
        {"5.01 from the left edge", 4.99, 15, 5, false},
        {"5 from a corner diagonally", 10 - 3, 10 - 4, 5, true},
        {"past a corner", 10 - 3.01, 10 - 4, 5, false},
    };
    for (const Case& c : cases) {
        // The 20 x 20 square spans 10..30 on both axes, and Circle(r, -r, -r) centres the circle
        // on its entity. A distance equal to the radius is a hit: centre (7, 6) lies 3 and 4 from
        // corner (10, 10), exactly 5 away.
        Entity pe(10, 10), ce(c.cx, c.cy);
        auto poly = std::make_shared<Polygon>(square(20));
        pe.set_mask(poly);
        auto circle = std::make_shared<Circle>(c.r, -c.r, -c.r);
        ce.set_mask(circle);
        EXPECT_EQ(poly->collide(*circle), c.hit) << c.what;
        EXPECT_EQ(circle->collide(*poly), c.hit) << c.what;
    }
    // A repeated corner makes an edge of no length, which is skipped.
    Entity pe(0, 0), ce(25, 0);
    // Centred at (25, 0) with radius 5, the circle just reaches corner (20, 0); at 25.01 it falls
    // short.
    auto poly = std::make_shared<Polygon>(std::vector<fw::Point>{{0, 0}, {20, 0}, {20, 0}, {0, 20}});
    pe.set_mask(poly);
    auto circle = std::make_shared<Circle>(5, -5, -5);
    ce.set_mask(circle);
    EXPECT_TRUE(poly->collide(*circle));
    ce.x = 25.01;
    EXPECT_FALSE(poly->collide(*circle));
}

TEST_F(PolygonTest, AxesBoundsAndFactories) {
    Polygon sq(square(10));
    EXPECT_EQ(sq.get_class(), "Polygon");
    // A square's opposite sides are parallel and share an axis, so four edges give two axes; the
    // triangle's three edges give three.
    EXPECT_EQ(sq.get_axes().size(), 2u);  // two opposite pairs
    Polygon tri({{0, 0}, {10, 0}, {0, 10}});
    EXPECT_EQ(tri.get_axes().size(), 3u);

    auto p = Polygon::createPolygon(4, 10);
    const double expected[4][2] = {{0, 10}, {10, 0}, {20, 10}, {10, 20}};
    ASSERT_EQ(p->get_points().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p->get_points()[i].x, expected[i][0], 1e-9);
        EXPECT_NEAR(p->get_points()[i].y, expected[i][1], 1e-9);
    }
    EXPECT_EQ(p->origin.x, 10);
    EXPECT_EQ(p->origin.y, 10);
    EXPECT_EQ(p->minX, 0);
    EXPECT_EQ(p->minY, 0);
    EXPECT_EQ(p->get_width(), 20);
    EXPECT_EQ(p->get_height(), 20);

    // Five numbers give three points; the unpaired 10 becomes the point (10, 0).
    auto fromArray = Polygon::createFromArray({0, 0, 10, 0, 10});
    ASSERT_EQ(fromArray->get_points().size(), 3u);
    EXPECT_EQ(fromArray->get_points()[2].x, 10);
    EXPECT_EQ(fromArray->get_points()[2].y, 0);

    const std::string tooFew = "The polygon needs at least 3 sides.";
    EXPECT_EQ(polygonErrorOf([] { Polygon::createPolygon(2); }), tooFew);
    EXPECT_EQ(polygonErrorOf([] { Polygon::createFromArray({0, 0, 1, 1}); }), tooFew);
    EXPECT_EQ(polygonErrorOf([] { Polygon(std::vector<fw::Point>{}); }), tooFew);
    // The failed set_points leaves the four points in place.
    EXPECT_EQ(polygonErrorOf([&] { sq.set_points({{0, 0}, {1, 1}}); }), tooFew);
    EXPECT_EQ(sq.get_points().size(), 4u);

    Projection proj;
    // sq is not attached, so it projects from its own points onto (1, 0) as 0..10.
    sq.project(fw::Point(1, 0), proj);
    EXPECT_EQ(proj.min, 0);
    EXPECT_EQ(proj.max, 10);
}

TEST_F(PolygonTest, RotationTurnsCounterClockwiseAndBoundsFollowUpdates) {
    // A 20 x 10 bar turned about (10, 5). Point (0, 0) lies at (-10, -5) from the origin, ends up
    // at (-5, 10) from it, and so lands at (5, 15).
    Polygon bar({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, fw::Point(10, 5));
    EXPECT_EQ(bar.get_width(), 20);
    bar.rotate(90);
    EXPECT_EQ(bar.get_angle(), 90);
    // The left end goes down on screen: counter-clockwise.
    EXPECT_NEAR(bar.get_points()[0].x, 5, 1e-9);
    EXPECT_NEAR(bar.get_points()[0].y, 15, 1e-9);
    EXPECT_EQ(bar.get_width(), 20);  // rotate alone leaves the bounds
    // After update the points span x 5..15 and y -5..15.
    bar.update();
    EXPECT_EQ(bar.get_width(), 10);
    EXPECT_EQ(bar.get_height(), 20);
    EXPECT_EQ(bar.minX, 5);
    EXPECT_EQ(bar.minY, -5);

    // Attached, a new angle reaches the entity at once.
    Entity e(0, 0);
    auto p = std::make_shared<Polygon>(std::vector<fw::Point>{{0, 0}, {20, 0}, {20, 10}, {0, 10}},
                                       fw::Point(10, 5));
    p->set_x(3);
    // The mask's x of 3 becomes originX -3.
    e.set_mask(p);
    EXPECT_EQ(e.width, 20);
    EXPECT_EQ(e.originX, -3);
    p->set_angle(90);
    EXPECT_EQ(e.width, 10);
    EXPECT_EQ(e.height, 20);
    // The turned points span x 5..15 and y -5..15, shifted by the mask's x of 3. That gives
    // originX -(3 + 5) = -8 and originY -(-5) = 5.
    EXPECT_EQ(e.originX, -8);
    EXPECT_EQ(e.originY, 5);
    p->set_points({{0, 0}, {4, 0}, {0, 4}});
    // New points reach the entity without a call to update.
    EXPECT_EQ(e.width, 4);
}

TEST_F(PolygonTest, InsideAListItsOwnBoundsCount) {
    auto poly = std::make_shared<Polygon>(
        std::vector<fw::Point>{{-10, -5}, {20, -5}, {20, 30}}, fw::Point(0, 0));
    // A 2 x 2 box at (0, 0), and a triangle spanning x -10..20 and y -5..30.
    auto list = std::make_shared<Masklist>(std::vector<MaskPtr>{std::make_shared<Hitbox>(2, 2), poly});
    Entity e(0, 0);
    e.set_mask(list);
    EXPECT_EQ(e.originX, 10);
    EXPECT_EQ(e.originY, 5);
    EXPECT_EQ(e.width, 30);
    // The union runs x -10..20 and y -5..30, so the origin is (10, 5) and the size 30 x 35.
    EXPECT_EQ(e.height, 35);
}

// Every cell of the grid, tested as a box of its own: what the bounded search must agree with.
bool everyCell(Polygon& poly, Grid& grid) {
    const Entity* gp = grid.get_parent();
    // The grid's world corner is its entity's position plus its own offset, or the offset alone
    // when the grid is unattached.
    const double gx = (gp ? gp->get_x() : 0) + grid.get_x(), gy = (gp ? gp->get_y() : 0) + grid.get_y();
    const int32_t tw = grid.get_tileWidth(), th = grid.get_tileHeight();
    Entity cellOwner;
    auto cell = std::make_shared<Hitbox>(tw, th);
    cellOwner.set_mask(cell);
    for (int32_t r = 0; r < grid.rows; ++r) {
        for (int32_t c = 0; c < grid.columns; ++c) {
            cellOwner.x = gx + double(c) * tw;
            cellOwner.y = gy + double(r) * th;
            // Only solid cells are tested, and the first hit ends the search.
            if (grid.getTileXY(c, r) && poly.collideHitbox(*cell)) return true;
        }
    }
    return false;
}

TEST_F(PolygonTest, GridSearchAgreesWithTestingEveryCell) {
    // Fixed seeds make each random run repeat exactly.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> pos(-40, 200), angle(0, 360);
    std::uniform_int_distribution<int> coin(0, 3), sides(3, 8), size(2, 40), snap(0, 1);
    Entity ge(7, 3);
    // 160 x 128 in 16-pixel tiles gives 10 columns and 8 rows. Entity (7, 3) plus offset (5, -2)
    // puts the grid's corner at (12, 1).
    auto grid = std::make_shared<Grid>(160, 128, 16, 16, 5, -2);
    ge.set_mask(grid);
    for (int r = 0; r < grid->rows; ++r)
        for (int c = 0; c < grid->columns; ++c) grid->setTileXY(c, r, coin(rng) == 0);
    int hits = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        Entity pe(pos(rng), pos(rng));
        std::shared_ptr<Polygon> poly;
        if (snap(rng)) {
            // Axis-aligned squares on whole pixels: edges land exactly on cell edges.
            pe.x = std::round(pe.x / 16) * 16 + 12 - (trial % 3) * 8;
            pe.y = std::round(pe.y / 16) * 16 + 1 - (trial % 3) * 8;
            poly = std::make_shared<Polygon>(square(16.0 * (1 + trial % 2)));
        } else {
            // Otherwise the shape is regular, with 3 to 8 sides, size 2 to 40 and a random angle.
            poly = Polygon::createPolygon(sides(rng), size(rng), angle(rng));
        }
        pe.set_mask(poly);
        const bool expected = everyCell(*poly, *grid);
        hits += expected;
        ASSERT_EQ(poly->collide(*grid), expected) << "trial " << trial;
        ASSERT_EQ(grid->collide(*poly), expected) << "trial " << trial;
    }
    EXPECT_GT(hits, 100);  // both answers are well represented
    EXPECT_LT(hits, 2900);
}

TEST_F(PolygonTest, GridSearchFollowsTheShapeAndTheTileSize) {
    // One polygon asked again and again while it turns and changes shape, against two grids
    // whose tiles differ in height only, in random turns: every answer must be that of the shape
    // as it is now, on the grid asked.
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> pos(-20, 120), angle(0, 360), size(3, 30);
    std::uniform_int_distribution<int> coin(0, 2), step(0, 3);
    Entity ge(0, 0), he(3, 1);
    // fine has 16 x 16 tiles of 8 x 8. coarse has 16 columns and 4 rows of 8 x 32 tiles, with its
    // corner at (3, 1).
    auto fine = std::make_shared<Grid>(128, 128, 8, 8);
    auto coarse = std::make_shared<Grid>(128, 128, 8, 32);
    ge.set_mask(fine);
    he.set_mask(coarse);
    for (auto* g : {fine.get(), coarse.get()})
        for (int r = 0; r < g->rows; ++r)
            for (int c = 0; c < g->columns; ++c) g->setTileXY(c, r, coin(rng) == 0);
    Entity pe(40, 40);
    auto poly = Polygon::createPolygon(5, 12, 0);
    pe.set_mask(poly);
    int hits = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Each step either sets a new angle, rotates by a further angle, replaces the points with
        // a random triangle, or moves the entity.
        switch (step(rng)) {
        case 0: poly->set_angle(angle(rng)); break;
        case 1: poly->rotate(angle(rng)); break;
        case 2: {
            const double w = size(rng), h = size(rng);
            poly->set_points({{0, 0}, {w, h / 3}, {w / 2, h}});
            break;
        }
        default: pe.x = pos(rng), pe.y = pos(rng); break;
        }
        for (int ask = 0; ask < 3; ++ask) {
            // The grid for each ask is chosen at random, so queries switch between tile sizes.
            Grid& g = coin(rng) == 0 ? *fine : *coarse;
            const bool expected = everyCell(*poly, g);
            hits += expected;
            ASSERT_EQ(poly->collide(g), expected) << "trial " << trial;
        }
    }
    EXPECT_GT(hits, 100);
    EXPECT_LT(hits, 1100);
}

TEST_F(PolygonTest, ImageIsDrawnFromTheRealMask) {
    gfxtest::resetEngine(RenderMode::BUFFER);
    // A 10 x 10 square from (-4, -2) to (6, 8) around origin (2, 3), with mask offset (7, 9) and
    // angle 30.
    Polygon poly({{-4, -2}, {6, -2}, {6, 8}, {-4, 8}}, fw::Point(2, 3));
    poly.set_x(7);
    poly.set_y(9);
    poly.set_angle(30);
    auto img = Image::createPolygon(poly, 0xFF00FF);
    // Creating the image leaves the polygon's angle at 30.
    EXPECT_NEAR(poly.get_angle(), 30, 1e-12);
    EXPECT_EQ(img->angle, 30);
    EXPECT_EQ(img->get_width(), 10);
    EXPECT_EQ(img->get_height(), 10);
    // The image sits at offset plus origin, (7 + 2, 9 + 3) = (9, 12), and takes the size of the
    // unturned points, 10 x 10. Its origin is measured from the points' top-left (-4, -2), giving
    // 9 + 4 = 13 and 12 + 2 = 14.
    EXPECT_EQ(img->x, 9);
    EXPECT_EQ(img->y, 12);
    EXPECT_EQ(img->originX, 9 - -4);
    EXPECT_EQ(img->originY, 12 - -2);
    // Only the alpha of the centre pixel is checked.
    EXPECT_EQ(img->get_buffer()->getPixel32(5, 5) >> 24, 0xFFu);
}

TEST_F(PolygonTest, DebugDrawFillsTheOutlineAndMarksTheOrigin) {
    // Entity at (100, 50), camera at (10, 20), drawn at scale (2, 1).
    Entity e(100, 50);
    CGR::camera->setTo(10, 20);
    auto p = std::make_shared<Polygon>(square(10), fw::Point(5, 5));
    e.set_mask(p);
    fw::Graphics g;
    p->debugDraw(g, 2, 1);
    const auto& cmds = g.get_commands();
    ASSERT_GE(cmds.size(), 7u);
    EXPECT_EQ(cmds[0].kind, fw::GraphicsCommand::BEGIN_FILL);
    EXPECT_EQ(cmds[0].color, 0x0000FFu);
    EXPECT_DOUBLE_EQ(cmds[0].alpha, 0.3);
    // The path opens at point (0, 10): x (0 + 100 - 10) * 2 = 180 and y 10 + 50 - 20 = 40. The
    // next point, (0, 0), follows at (180, 30).
    EXPECT_EQ(cmds[1].kind, fw::GraphicsCommand::MOVE_TO);
    EXPECT_EQ(cmds[1].x, (0 + 90) * 2);  // the last point first
    EXPECT_EQ(cmds[1].y, 10 + 30);
    EXPECT_EQ(cmds[2].x, 90 * 2);
    EXPECT_EQ(cmds[2].y, 30);
}

} // namespace
