/*
 * Checks SlopedGrid, a grid whose cells hold SlopeTile records with a type, a slope and a y
 * offset. The four corner types are stored as AboveSlope or BelowSlope with slope 1 or -1 and an
 * offset in pixels. Other types keep the slope given and scale the offset fraction by the tile
 * height. Points and boxes are tested against each cell's line, with the grid placed at its
 * entity's position plus its own offset, even inside a Masklist. Debug drawing, tile-type names
 * and access to fields by name are checked as well.
 */
#include "engine/masks/SlopedGrid.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/Masklist.hpp"
#include "platform/Error.hpp"
#include "platform/display/Graphics.hpp"

using namespace cg;
using Tile = masks::TileType;

namespace {

class SlopedGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        // The camera sits at the origin; the debug-draw test below expects lines at grid
        // coordinates.
        CGR::camera->setTo(0, 0);
    }
};

TEST_F(SlopedGridTest, RecordsAreFreshPerWriteAndSharedWhenEmpty) {
    // 64 x 48 in 16 x 16 tiles gives 4 columns and 3 rows. Unset cells and cells outside that
    // range read as the shared emptyTile.
    SlopedGrid g(64, 48, 16, 16);
    EXPECT_EQ(g.get_class(), "SlopedGrid");
    EXPECT_EQ(g.columns, 4);
    EXPECT_EQ(g.rows, 3);
    EXPECT_EQ(g.getTile(3, 2), SlopedGrid::emptyTile());
    EXPECT_EQ(g.getTile(-1, 0), SlopedGrid::emptyTile());
    EXPECT_EQ(g.getTile(4, 0), SlopedGrid::emptyTile());

    // Each row gives what is passed to setTile and what is stored. Corner types ignore the given 9
    // and 9, so TopLeft becomes AboveSlope with slope -1 and offset 16, the tile height.
    // AboveSlope with offset 0.25 stores 0.25 * 16 = 4.
    struct {
        Tile given;
        double slope, yOffset;
        Tile type;
        double storedSlope, storedOffset;
    } cases[] = {
        {Tile::TopLeft, 9, 9, Tile::AboveSlope, -1, 16},
        {Tile::TopRight, 9, 9, Tile::AboveSlope, 1, 0},
        {Tile::BottomLeft, 9, 9, Tile::BelowSlope, 1, 0},
        {Tile::BottomRight, 9, 9, Tile::BelowSlope, -1, 16},
        {Tile::AboveSlope, 0.5, 0.25, Tile::AboveSlope, 0.5, 4},
        {Tile::Solid, 0, 0, Tile::Solid, 0, 0},
    };
    for (const auto& c : cases) {
        g.setTile(1, 1, c.given, c.slope, c.yOffset);
        const SlopeTile& t = *g.getTile(1, 1);
        EXPECT_EQ(t.type, c.type) << masks::tileTypeName(c.given);
        EXPECT_EQ(t.slope, c.storedSlope) << masks::tileTypeName(c.given);
        EXPECT_EQ(t.yOffset, c.storedOffset) << masks::tileTypeName(c.given);
    }
    g.clearTile(1, 1);
    EXPECT_EQ(g.getTile(1, 1)->type, Tile::Empty);
    // Clearing writes a new Empty record rather than the shared one.
    EXPECT_NE(g.getTile(1, 1), SlopedGrid::emptyTile());

    g.setTile(9, 9);  // outside: ignored
    g.usePositions = true;
    // With usePositions, setTile and setRect take pixels, so (40, 20) is column 2, row 1.
    g.setTile(40, 20, Tile::Solid);
    EXPECT_EQ(g.getTileXY(2, 1)->type, Tile::Solid);
    // 32 x 16 pixels covers columns 0 and 1 of row 0, and each cell gets a record of its own.
    g.setRect(0, 0, 32, 16, Tile::BottomLeft);
    EXPECT_EQ(g.getTileXY(0, 0)->type, Tile::BelowSlope);
    EXPECT_EQ(g.getTileXY(1, 0)->type, Tile::BelowSlope);
    EXPECT_NE(g.getTileXY(0, 0), g.getTileXY(1, 0));
    EXPECT_EQ(g.getTileXY(2, 0)->type, Tile::Empty);
    g.clearRect(0, 0, 16, 16);
    EXPECT_EQ(g.getTileXY(0, 0)->type, Tile::Empty);

    for (auto bad : {0, -16}) {
        try {
            SlopedGrid(64, 64, bad, 16);
            ADD_FAILURE() << "no error";
        } catch (const fw::Error& e) {
            // The -16 width is refused with the same message.
            EXPECT_STREQ(e.what(), "Illegal Grid, sizes cannot be 0.");
        }
    }
}

struct PointCase {
    Tile type;
    double slope, yOffset;  // yOffset as a fraction of the tile height
    double x, y;            // local to the cell
    bool hit;
};

TEST_F(SlopedGridTest, PointsAgainstTheCellLine) {
    // TopRight is the line y = x with the solid part above it on screen, so (12, 3) hits and the
    // point (8, 8) on the line counts. BottomLeft has its solid part below and leaves the line
    // out. AboveSlope 0.5 with offset 0.25 runs at y = 0.5x + 4, which is 8 at x 8. A flat line at
    // offset 0.5 lies at y 8, which counts for AboveSlope but not for BelowSlope.
    const PointCase cases[] = {
        {Tile::TopRight, 0, 0, 12, 3, true},
        {Tile::TopRight, 0, 0, 3, 12, false},
        {Tile::TopRight, 0, 0, 8, 8, true},  // on the line
        {Tile::BottomLeft, 0, 0, 12, 3, false},
        {Tile::BottomLeft, 0, 0, 3, 12, true},
        {Tile::BottomLeft, 0, 0, 8, 8, false},
        {Tile::AboveSlope, 0.5, 0.25, 8, 7.9, true},  // line at (8, 8)
        {Tile::AboveSlope, 0.5, 0.25, 8, 8.1, false},
        // A flat line is horizontal at its offset.
        {Tile::AboveSlope, 0, 0.5, 3, 7, true},
        {Tile::AboveSlope, 0, 0.5, 3, 8, true},
        {Tile::AboveSlope, 0, 0.5, 13, 9, false},
        {Tile::BelowSlope, 0, 0.5, 3, 7, false},
        {Tile::BelowSlope, 0, 0.5, 3, 8, false},
        {Tile::BelowSlope, 0, 0.5, 13, 9, true},
        {Tile::Solid, 0, 0, 1, 1, true},
        {Tile::Empty, 0, 0, 1, 1, false},
    };
    for (const PointCase& c : cases) {
        Entity owner(100, 200);
        auto g = std::make_shared<SlopedGrid>(64, 64, 16, 16, 4, 0);
        owner.set_mask(g);
        g->setTile(1, 2, c.type, c.slope, c.yOffset);
        // Owner (100, 200), plus grid offset (4, 0), plus cell (1, 2) of 16 x 16, puts the cell's
        // corner at (120, 232).
        const double cx = 100 + 4 + 16, cy = 200 + 32;
        EXPECT_EQ(g->collidePoint(cx + c.x, cy + c.y), c.hit)
            << masks::tileTypeName(c.type) << " " << c.slope << " at " << c.x << "," << c.y;
        // collidePointInSlope tests the line only, so it gives the same answers except for Solid,
        // which it reports as no hit.
        EXPECT_EQ(g->collidePointInSlope(cx, cy, cx + c.x, cy + c.y, *g->getTileXY(1, 2)),
                  c.hit && c.type != Tile::Solid);
    }
}

struct SlopedBoxCase {
    const char* what;
    Tile type;
    double slope, yOffset;
    double x, y, w, h;  // local to cell (0, 0)
    bool hit;
};

TEST_F(SlopedGridTest, BoxesProbeTheCornerNearestTheSolidPart) {
    // For TopLeft the solid part is x + y < 16. A 4 x 4 box at (10, 10) has its nearest corner at
    // x + y = 20 and misses; one at (7, 7) reaches 14 and hits. For the flat floor at y 8, a box
    // spanning 2..8 only rests on it, while one spanning 3..9 sinks in. A box at x -8..-4 lies
    // wholly left of the grid and misses, even over a solid cell.
    const SlopedBoxCase cases[] = {
        {"empty half of a top-left cell", Tile::TopLeft, 0, 0, 10, 10, 4, 4, false},
        {"corner across the diagonal", Tile::TopLeft, 0, 0, 7, 7, 4, 4, true},
        {"spans the whole cell", Tile::TopRight, 0, 0, -4, -4, 24, 24, true},
        {"under a top-right cell's line", Tile::TopRight, 0, 0, 0, 10, 4, 4, false},
        {"bottom-right reached from below", Tile::BottomRight, 0, 0, 12, 14, 2, 8, true},
        {"left of the grid by less than a tile", Tile::Solid, 0, 0, -8, 2, 4, 4, false},
        {"flat line, box above it", Tile::AboveSlope, 0, 0.5, 2, 1, 4, 4, true},
        {"flat line, box below it", Tile::AboveSlope, 0, 0.5, 2, 9, 4, 4, false},
        {"flat floor, box resting above", Tile::BelowSlope, 0, 0.5, 2, 2, 4, 6, false},
        {"flat floor, box sunk in", Tile::BelowSlope, 0, 0.5, 2, 3, 4, 6, true},
    };
    for (const SlopedBoxCase& c : cases) {
        Entity owner(50, 60);
        auto g = std::make_shared<SlopedGrid>(64, 64, 16, 16);
        owner.set_mask(g);
        g->setTile(0, 0, c.type, c.slope, c.yOffset);
        // The grid has no offset, so cell (0, 0) starts at the owner's (50, 60).
        Entity other(50 + c.x, 60 + c.y);
        other.setHitbox(static_cast<int32_t>(c.w), static_cast<int32_t>(c.h));
        EXPECT_EQ(g->collide(other.HITBOX), c.hit) << c.what;
        auto box = std::make_shared<Hitbox>(static_cast<int32_t>(c.w), static_cast<int32_t>(c.h));
        other.set_mask(box);
        // The same case, tested from a Hitbox on the other entity.
        EXPECT_EQ(box->collide(*g), c.hit) << c.what << " (hit box)";
    }
}

TEST_F(SlopedGridTest, InsideAListTheCornerIsTheEntityPlusTheGridOffset) {
    Entity owner(100, 100);
    auto g = std::make_shared<SlopedGrid>(64, 64, 16, 16, 10, 0);
    // The other list member, a box at (-40, -30), widens the list's bounds but does not move the
    // grid.
    g->setTile(0, 0);
    owner.set_mask(std::make_shared<Masklist>(
        std::vector<MaskPtr>{std::make_shared<Hitbox>(4, 4, -40, -30), g}));
    // Cell (0, 0) lies at world (110, 100) to (126, 116). The probe at (112, 102) is inside it;
    // the one at 106..108 ends before 110.
    Entity probe(112, 102);
    probe.setHitbox(2, 2);
    EXPECT_TRUE(g->collide(probe.HITBOX));
    probe.x = 106;
    EXPECT_FALSE(g->collide(probe.HITBOX));
}

TEST_F(SlopedGridTest, DebugDrawClipsLinesAndNeverDrawsNoNumber) {
    // The screen size is set to the grid's 64 x 64.
    CGR::width = 64;
    CGR::height = 64;
    Entity owner(0, 0);
    auto g = std::make_shared<SlopedGrid>(64, 64, 16, 16);
    owner.set_mask(g);
    g->setTile(0, 0, Tile::TopLeft);
    g->setTile(1, 0, Tile::AboveSlope, 0, 0.5);   // flat, inside
    g->setTile(2, 0, Tile::AboveSlope, 0, -1);    // flat, above the cell: nothing
    g->setTile(3, 0, Tile::AboveSlope, 2, 0);     // leaves through the bottom edge
    g->setTile(0, 1, Tile::Solid);
    fw::Graphics gr;
    g->debugDraw(gr, 1, 1);
    // Blue pieces as (from, to) pairs.
    std::vector<std::vector<double>> pieces;
    bool blue = false;
    double fromX = 0, fromY = 0;
    for (const auto& c : gr.get_commands()) {
        // Every drawn coordinate must be a finite number.
        ASSERT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
        // This tracks whether the current line style is blue; each blue LINE_TO is kept with the
        // latest MOVE_TO as its start.
        if (c.kind == fw::GraphicsCommand::LINE_STYLE) blue = c.color == 0x0000FF;
        if (c.kind == fw::GraphicsCommand::MOVE_TO) fromX = c.x, fromY = c.y;
        if (c.kind == fw::GraphicsCommand::LINE_TO && blue)
            pieces.push_back({fromX, fromY, c.x, c.y});
    }
    const std::vector<std::vector<double>> expected = {
        {0, 16, 16, 0},    // top-left diagonal
        {16, 8, 32, 8},    // flat line across the cell; the one above the cell draws nothing
        {48, 0, 56, 16},   // steep line, clipped where it leaves through the bottom edge
        {16, 16, 16, 32},  // solid (0, 1): right side towards an empty cell
        {0, 32, 16, 32},   // and bottom side; the slope cell above gets no side
    };
    // For the steep case, y = 2x from cell corner (48, 0) reaches the bottom at y 16 when x is 8,
    // hence the end point (56, 16).
    EXPECT_EQ(pieces, expected);
}

} // namespace

namespace {

TEST(SlopedGridNames, KindsAndFieldsByName) {
    const char* names[] = {"Empty", "Solid", "AboveSlope", "BelowSlope",
                           "TopLeft", "TopRight", "BottomLeft", "BottomRight"};
    for (int i = 0; i < 8; ++i) {
        // The eight names map in order to enum values 0 to 7 and back.
        const auto kind = masks::tileTypeFromName(names[i]);
        ASSERT_TRUE(kind.has_value()) << names[i];
        EXPECT_EQ(static_cast<int>(*kind), i);
        EXPECT_STREQ(masks::tileTypeName(*kind), names[i]);
    }
    // Matching is exact and case-sensitive: lower case, a trailing space, a partial name or a
    // number all fail.
    for (const char* other : {"", "solid", "Solid ", "Slope", "8"})
        EXPECT_FALSE(masks::tileTypeFromName(other).has_value()) << other;

    // 64 x 48 in 16 x 8 tiles gives 4 columns and 6 rows, with offset (2, 3).
    SlopedGrid g(64, 48, 16, 8, 2, 3);
    EXPECT_EQ(g.getNumber("columns"), 4);
    EXPECT_EQ(g.getNumber("rows"), 6);
    EXPECT_EQ(g.getNumber("tileHeight"), 8);
    EXPECT_EQ(g.getNumber("x"), 2);
    g.setProperty("usePositions", true);
    EXPECT_TRUE(g.usePositions);
    g.setNumber("y", 9);
    EXPECT_EQ(g.get_y(), 9);
    // rows cannot be set by name; the call throws and leaves 6 in place.
    EXPECT_THROW(g.setNumber("rows", 100), fw::Error);
    EXPECT_EQ(g.rows, 6);
}

} // namespace
