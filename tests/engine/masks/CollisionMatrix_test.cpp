// Every pair of mask kinds, overlapping and apart, asked from both sides. Each kind is a thin
// subclass that records which test ran; it keeps its base's class name, so dispatch treats it as
// the base.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/Circle.hpp"
#include "engine/masks/Grid.hpp"
#include "engine/masks/Masklist.hpp"
#include "engine/masks/Pixelmask.hpp"
#include "engine/masks/Polygon.hpp"
#include "engine/masks/SlopedGrid.hpp"
#include "platform/Trace.hpp"
#include "platform/display/BitmapData.hpp"

using namespace cg;

namespace {

// Each spy override that ran is appended here in call order; the test clears it before each
// collide call and checks only the first entry, the test that answered.
std::vector<std::string> calls;

// Overrides Method to record "Base.Method" and then forward to the base, so the answer itself is
// unchanged.
#define SPY(Base, Method, Arg)                    \
    bool Method(Arg& other) override {             \
        calls.push_back(#Base "." #Method);        \
        return Base::Method(other);                \
    }

struct SpyMask : Mask {
    SPY(Mask, collideMask, Mask)
};
struct SpyHitbox : Hitbox {
    using Hitbox::Hitbox;
    SPY(Hitbox, collideMask, Mask)
    SPY(Hitbox, collideHitbox, Hitbox)
};
// The list spies its whole collide, so any pair involving it records the list first; its member is
// a plain Hitbox, which logs nothing.
struct SpyMasklist : Masklist {
    using Masklist::Masklist;
    SPY(Masklist, collide, Mask)
};
struct SpyCircle : Circle {
    using Circle::Circle;
    SPY(Circle, collideMask, Mask)
    SPY(Circle, collideHitbox, Hitbox)
    SPY(Circle, collideCircle, Circle)
    SPY(Circle, collideGrid, Grid)
    SPY(Circle, collideSlopedGrid, SlopedGrid)
};
struct SpyPolygon : Polygon {
    using Polygon::Polygon;
    SPY(Polygon, collideMask, Mask)
    SPY(Polygon, collideHitbox, Hitbox)
    SPY(Polygon, collidePolygon, Polygon)
    SPY(Polygon, collideCircle, Circle)
    SPY(Polygon, collideGrid, Grid)
};
struct SpyGrid : Grid {
    using Grid::Grid;
    SPY(Grid, collideMask, Mask)
    SPY(Grid, collideHitbox, Hitbox)
    SPY(Grid, collideGrid, Grid)
    SPY(Grid, collidePixelmask, Pixelmask)
};
struct SpySlopedGrid : SlopedGrid {
    using SlopedGrid::SlopedGrid;
    SPY(SlopedGrid, collideMask, Mask)
    SPY(SlopedGrid, collideHitbox, Hitbox)
};
struct SpyPixelmask : Pixelmask {
    using Pixelmask::Pixelmask;
    SPY(Pixelmask, collideMask, Mask)
    SPY(Pixelmask, collideHitbox, Hitbox)
    SPY(Pixelmask, collidePixelmask, Pixelmask)
};

// Kind indexes kNames, so both must keep the same order.
enum Kind { MASK, HITBOX, LIST, CIRCLE, POLYGON, GRID, SLOPED, PIXEL };
const char* const kNames[] = {"Mask", "Hitbox", "Masklist", "Circle", "Polygon", "Grid",
                              "SlopedGrid", "Pixelmask"};

// A shape of the kind filling about the box (0, 0)-(16, 16) from the entity's position.
MaskPtr makeShape(Kind kind, Entity& e) {
    switch (kind) {
    // A plain Mask takes its extent from the entity's hitbox, so it is attached here before the
    // hitbox is sized, and the test does not attach it again.
    case MASK: {
        auto m = std::make_shared<SpyMask>();
        e.set_mask(m);
        e.setHitbox(16, 16);
        return m;
    }
    case HITBOX: return std::make_shared<SpyHitbox>(16, 16);
    case LIST: return std::make_shared<SpyMasklist>(std::vector<MaskPtr>{std::make_shared<Hitbox>(16, 16)});
    // Radius 8 with no offset fills 0..16 from the entity on both axes.
    case CIRCLE: return std::make_shared<SpyCircle>(8);
    case POLYGON:
        return std::make_shared<SpyPolygon>(std::vector<fw::Point>{{0, 0}, {16, 0}, {16, 16}, {0, 16}});
    case GRID: {
        // Four 8-pixel cells, all set by setRect, cover the 16 x 16 box.
        auto g = std::make_shared<SpyGrid>(16, 16, 8, 8);
        g->setRect(0, 0, 2, 2);
        return g;
    }
    case SLOPED: {
        auto g = std::make_shared<SpySlopedGrid>(16, 16, 8, 8);
        g->setRect(0, 0, 2, 2);
        return g;
    }
    case PIXEL: return std::make_shared<SpyPixelmask>(std::make_shared<fw::BitmapData>(16, 16, true, 0xFF000000));
    }
    return nullptr;
}

struct Pair {
    Kind a, b;
    const char* test;  // the test that answers, from either side; "" when none does
    bool overlapping;  // its answer when the shapes overlap (apart, every answer is false)
};

TEST(CollisionMatrix, EveryPairAnswersTheSameFromBothSides) {
    CGR::staticInit();
    CGR::camera->setTo(0, 0);
    // Trace output is silenced during the sweep, and the hook returned here is put back at the
    // end.
    auto quiet = fw::setTraceHook([](const std::string&, int, const std::string&) {});
    const Pair pairs[] = {
        {MASK, MASK, "Mask.collideMask", true},
        {MASK, HITBOX, "Hitbox.collideMask", true},
        {MASK, LIST, "Masklist.collide", true},
        {MASK, CIRCLE, "Circle.collideMask", true},
        {MASK, POLYGON, "Polygon.collideMask", true},
        {MASK, GRID, "Grid.collideMask", true},
        {MASK, SLOPED, "SlopedGrid.collideMask", true},
        {MASK, PIXEL, "Pixelmask.collideMask", false},
        {HITBOX, HITBOX, "Hitbox.collideHitbox", true},
        {HITBOX, LIST, "Masklist.collide", true},
        {HITBOX, CIRCLE, "Circle.collideHitbox", true},
        {HITBOX, POLYGON, "Polygon.collideHitbox", true},
        {HITBOX, GRID, "Grid.collideHitbox", true},
        {HITBOX, SLOPED, "SlopedGrid.collideHitbox", true},
        {HITBOX, PIXEL, "Pixelmask.collideHitbox", false},
        {LIST, LIST, "Masklist.collide", true},
        {LIST, CIRCLE, "Masklist.collide", true},
        {LIST, POLYGON, "Masklist.collide", true},
        {LIST, GRID, "Masklist.collide", true},
        {LIST, SLOPED, "Masklist.collide", true},
        {LIST, PIXEL, "Masklist.collide", false},
        {CIRCLE, CIRCLE, "Circle.collideCircle", true},
        {CIRCLE, POLYGON, "Polygon.collideCircle", true},
        {CIRCLE, GRID, "Circle.collideGrid", true},
        {CIRCLE, SLOPED, "Circle.collideSlopedGrid", true},
        {CIRCLE, PIXEL, "", false},
        {POLYGON, POLYGON, "Polygon.collidePolygon", true},
        {POLYGON, GRID, "Polygon.collideGrid", true},
        {POLYGON, SLOPED, "", false},
        {POLYGON, PIXEL, "", false},
        {GRID, GRID, "Grid.collideGrid", true},
        {GRID, SLOPED, "", false},
        {GRID, PIXEL, "Grid.collidePixelmask", false},
        {SLOPED, SLOPED, "", false},
        {SLOPED, PIXEL, "", false},
        {PIXEL, PIXEL, "Pixelmask.collidePixelmask", true},
    };
    for (const Pair& p : pairs) {
        for (const bool overlap : {true, false}) {
            // Every shape covers 16 x 16 from its entity. When overlapping, b starts at (108, 106)
            // and shares 108..116 by 106..116 with a; when apart, b starts at 140, a 24-pixel gap
            // past a's edge at 116.
            Entity ea(100, 100), eb(overlap ? 108 : 140, overlap ? 106 : 100);
            MaskPtr a = makeShape(p.a, ea);
            MaskPtr b = makeShape(p.b, eb);
            // MASK shapes were already attached inside makeShape.
            if (p.a != MASK) ea.set_mask(a);
            if (p.b != MASK) eb.set_mask(b);
            const std::string label = std::string(kNames[p.a]) + " / " + kNames[p.b] +
                                      (overlap ? ", overlapping" : ", apart");
            for (const bool forward : {true, false}) {
                calls.clear();
                // Each pair is asked both ways, and both answers must match the same expectation.
                const bool hit = forward ? a->collide(*b) : b->collide(*a);
                // Only when the shapes overlap and the table marks the pair true may a direction
                // report a hit; a pair with an empty test gets no spy entry from either side.
                EXPECT_EQ(hit, overlap && p.overlapping) << label << (forward ? "" : ", reversed");
                // Only the first recorded call counts, so tests reached later through forwarding
                // do not change the outcome.
                EXPECT_EQ(calls.empty() ? "" : calls.front(), p.test)
                    << label << (forward ? "" : ", reversed");
            }
        }
    }
    fw::setTraceHook(quiet);
}

} // namespace
