/*
 * Checks the tile grid mask: building it from pixel sizes, reading and writing cells by index or
 * by pixel position, the text and array loaders and savers, cloning, collisions with boxes, lists
 * and other grids, debug drawing and access to fields by name. Cell state lives in data, one
 * vector per row. Most tests read it back through saveToString, which joins true and false with
 * commas and newlines unless other separators are given. Collision tests place the grid on an
 * entity, because cell pixels come from the owner's position plus the grid's offset.
 */
#include "engine/masks/Grid.hpp"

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

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        CGR::camera->setTo(0, 0);
    }
};

// Returns the message of any fw::Error that fn throws, or an empty string when it throws none;
// other exception types pass through.
std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const fw::Error& e) {
        return e.what();
    }
    return "";
}

TEST_F(GridTest, SizesAreTruncatedAndNonPositiveSizesRefused) {
    // Cell counts truncate: 100 / 30 gives 3 columns and 3 rows, while the width keeps 100.
    Grid g(100, 100, 30, 30);
    EXPECT_EQ(g.get_class(), "Grid");
    EXPECT_EQ(g.columns, 3);
    EXPECT_EQ(g.rows, 3);
    EXPECT_EQ(g.get_width(), 100);
    EXPECT_EQ(g.data.size(), 3u);

    // Each entry puts a zero or negative value into one of the four sizes, the last being the
    // lowest 32-bit value, and every one must throw the same message.
    const int32_t sizes[][4] = {{0, 10, 5, 5}, {10, 0, 5, 5}, {10, 10, 0, 5}, {10, 10, 5, 0},
                                {-10, 10, 5, 5}, {10, -10, 5, 5}, {10, 10, -5, 5},
                                {10, 10, 5, -2147483647 - 1}};
    for (const auto& s : sizes)
        EXPECT_EQ(errorOf([&] { Grid(s[0], s[1], s[2], s[3]); }), "Illegal Grid, sizes cannot be 0.")
            << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
}

TEST_F(GridTest, CellsGrowRowsAndIgnoreTheOutside) {
    Grid g(64, 32, 16, 16);
    EXPECT_FALSE(g.getTileXY(0, 0));
    g.setTileXY(3, 0);
    // Setting column 3 grows row 0 to 4 entries, and the cells added before it read as empty.
    ASSERT_EQ(g.data[0].size(), 4u);
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(g.getTileXY(c, 0));
    EXPECT_TRUE(g.getTileXY(3, 0));
    // Indices past either end or below zero neither write nor read as solid, and the row count
    // stays 2.
    for (auto [c, r] : {std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, 2}, std::pair{0, -1}}) {
        g.setTile(c, r);
        EXPECT_FALSE(g.getTile(c, r));
        EXPECT_FALSE(g.checkTile(c, r));
    }
    EXPECT_EQ(g.data.size(), 2u);
    g.clearTile(3, 0);
    EXPECT_FALSE(g.getTile(3, 0));

    // Rectangles are clipped to the grid, however large.
    g.setRect(-5, -5, 2147483647, 2147483647);
    EXPECT_EQ(g.saveToString(), "true,true,true,true\ntrue,true,true,true");
    // Clearing 5 rows clips to the 2 that exist, emptying columns 1 and 2 in both.
    g.clearRect(1, 0, 2, 5);
    EXPECT_EQ(g.saveToString(), "true,false,false,true\ntrue,false,false,true");
    g.setRect(0, 0, 0, 2, false);  // no width: nothing
    EXPECT_TRUE(g.getTileXY(0, 0));
}

TEST_F(GridTest, PositionsAddressCellsOnlyInTheCellOperations) {
    Grid g(64, 64, 16, 16);
    // With usePositions, setTile and getTile take pixels and divide by the 16-pixel tile: (40, 20)
    // and (47, 31) both fall in cell (2, 1), while x −5 reaches no cell.
    g.usePositions = true;
    g.setTile(40, 20);
    EXPECT_TRUE(g.getTileXY(2, 1));
    EXPECT_TRUE(g.getTile(47, 31));
    g.setTile(-5, 0);
    EXPECT_FALSE(g.getTileXY(0, 0));
    // The rectangle is also in pixels: width 40 covers columns 0 and 1, and y 32 with height 40
    // starts at row 2 and clips at row 3.
    g.setRect(0, 32, 40, 40);
    EXPECT_EQ(g.saveToString(), "false,false,false,false\nfalse,false,true,false\n"
                                "true,true,false,false\ntrue,true,false,false");
    g.loadFromString("1,1,1");  // the loader still writes by index
    EXPECT_TRUE(g.getTileXY(1, 0));
    EXPECT_FALSE(g.clone()->usePositions);
}

TEST_F(GridTest, TextReaderTokens) {
    const struct {
        const char* token;
        bool solid;
    } cases[] = {
        {"1", true}, {"2", true}, {" 1", true}, {"+7", true}, {"0x1", true}, {"0XfF", true},
        {"1abc", true}, {"true", true}, {" true", true}, {"99999999999999999999999", true},
        {"0xFFFFFFFFFFFFFFFFFF", true}, {"0", false}, {"-3", false}, {"abc", false},
        {"false", false}, {"-99999999999999999999", false}, {"0x", false}, {"0x0", false},
        {"0xg1", false}, {"-", false}, {"- 1", false}, {"x1", false}, {"\t\r", false},
    };
    // A token reads as solid when it is a decimal or 0x-hex integer above zero, with optional
    // leading space and plus sign and any trailing text, or the word true. Values too large for 64
    // bits still read by their sign, and other tokens clear the cell.
    for (const auto& c : cases) {
        Grid g(16, 16, 16, 16);
        // The cell starts at the opposite of the expected value, so a token that wrote nothing
        // would fail.
        g.setTileXY(0, 0, !c.solid);
        g.loadFromString(c.token);
        EXPECT_EQ(g.getTileXY(0, 0), c.solid) << "token [" << c.token << "]";
    }
}

TEST_F(GridTest, TextReaderLinesSeparatorsAndBounds) {
    Grid g(32, 48, 16, 16);
    g.setRect(0, 0, 2, 3);
    // The grid is 2 columns by 3 rows, all set; the empty middle line leaves row 1 as it was.
    g.loadFromString("1,0\n\n0,1");
    EXPECT_EQ(g.saveToString(), "true,false\ntrue,true\nfalse,true");
    // The leading empty token leaves cell (0, 0) set, and cells past column 1 and lines past row 2
    // are dropped.
    g.loadFromString(",0\n1,1,1,1\n\n\n\n1");  // empty token and extra cells and lines ignored
    EXPECT_EQ(g.saveToString(), "true,false\ntrue,true\nfalse,true");
    g.loadFromString("0;0|0;0||", ";", "|");
    // These saver arguments give no cell separator, / between rows, # for solid and . for empty.
    EXPECT_EQ(g.saveToString("", "/", "#", "."), "../../.#");
    // The single row 1::1 sets both cells of row 0 and leaves rows 1 and 2 unchanged.
    g.loadFromString("1::1", "::", "\r\n");
    EXPECT_EQ(g.saveToString(), "true,true\nfalse,false\nfalse,true");

    for (const auto& seps : {std::pair{"", "\n"}, std::pair{",", ""}})
        EXPECT_EQ(errorOf([&] { g.loadFromString("1,1", seps.first, seps.second); }),
                  "Illegal separator, it cannot be empty.");
}

TEST_F(GridTest, TextAndArraysRoundTrip) {
    // 5 columns and 3 rows; 3 and 4 are the grid's x and y offsets, as the clone's get_x shows.
    Grid g(80, 48, 16, 16, 3, 4);
    // Positive values read as solid, zero and negatives as empty; short rows keep their remaining
    // cells, and extra entries or rows are dropped.
    g.loadFrom2DArray({{1, 0, 5, -1, 0}, {0, 1}, {1, 1, 1, 1, 1, 1, 1}, {1}});
    EXPECT_EQ(g.saveToString(), "true,false,true,false,false\nfalse,true,false,false,false\n"
                                "true,true,true,true,true");
    Grid fresh(80, 48, 16, 16);
    fresh.loadFromString(g.saveToString());
    EXPECT_EQ(fresh.saveToString(), g.saveToString());
    Grid custom(80, 48, 16, 16);
    custom.loadFromString(g.saveToString(";", "\n", "1", "0"), ";");
    EXPECT_EQ(custom.saveToString(), g.saveToString());

    // The clone copies the cells and the offset, has no parent and owns its rows, so writing to it
    // leaves g unchanged.
    auto copy = g.clone();
    EXPECT_EQ(copy->saveToString(), g.saveToString());
    EXPECT_EQ(copy->get_x(), 3);
    EXPECT_EQ(copy->get_parent(), nullptr);
    copy->setTileXY(1, 0);
    EXPECT_FALSE(g.getTileXY(1, 0));

    Grid one(16, 16, 16, 16);
    EXPECT_EQ(one.saveToString(), "false");
    one.loadFrom2DArray({});
    EXPECT_EQ(one.saveToString(), "false");
}

// Grid of 4 x 4 cells of 16 pixels at (100, 100); only cell (1, 1), pixels 116..131, is solid.
struct BoxCase {
    const char* what;
    double x, y;
    int32_t w, h;
    bool hit;
};

TEST_F(GridTest, BoxesMeetCellsAtTheirPixels) {
    const BoxCase cases[] = {
        {"inside", 120, 120, 4, 4, true},
        {"ends on the cell's first pixel", 109, 120, 8, 4, true},
        {"touches the cell's left edge", 108, 120, 8, 4, false},
        {"starts on the cell's last pixel", 131, 120, 8, 4, true},
        {"starts just after the cell", 132, 120, 8, 4, false},
        {"above, touching", 120, 108, 4, 8, false},
        {"overlaps from above", 120, 109, 4, 8, true},
        {"left of the grid by less than a tile", 92, 120, 4, 4, false},
        {"covers the whole grid", 0, 0, 1000, 1000, true},
    };
    // The cell spans pixels 116..131: x 109 with width 8 covers 109..116 and hits, while x 108
    // ends at 115, only touching.
    for (const BoxCase& c : cases) {
        Entity owner(100, 100);
        auto grid = std::make_shared<Grid>(64, 64, 16, 16);
        grid->setTileXY(1, 1);
        owner.set_mask(grid);
        Entity other(c.x, c.y);
        other.setHitbox(c.w, c.h);
        EXPECT_EQ(grid->collide(other.HITBOX), c.hit) << c.what;
        // The hit box's offset (5, 7) and its entity set back by (5, 7) land it on the same pixels
        // as the plain hitbox.
        Entity holder(c.x - 5, c.y - 7);
        auto box = std::make_shared<Hitbox>(c.w, c.h, 5, 7);
        holder.set_mask(box);
        EXPECT_EQ(grid->collide(*box), c.hit) << c.what << " (hit box)";
        EXPECT_EQ(box->collide(*grid), c.hit) << c.what << " (hit box, reversed)";
    }
}

TEST_F(GridTest, InsideAListTheCornerIsTheEntityPlusTheGridOffset) {
    Entity owner(100, 100);
    // The x offset 10 moves every cell 10 pixels right of the owner.
    auto grid = std::make_shared<Grid>(64, 64, 16, 16, 10, 0);
    grid->setTileXY(0, 0);
    auto list = std::make_shared<Masklist>(
        std::vector<MaskPtr>{std::make_shared<Hitbox>(4, 4, -40, -30), grid});
    owner.set_mask(list);
    EXPECT_EQ(owner.originX, 40);  // the list's box starts at the far member
    Entity probe(112, 102);        // inside cell (0, 0) at (110..126, 100..116)
    probe.setHitbox(2, 2);
    EXPECT_TRUE(grid->collide(probe.HITBOX));
    probe.x = 106;  // left of the grid's corner, though inside the list's box
    EXPECT_FALSE(grid->collide(probe.HITBOX));
    EXPECT_FALSE(list->collide(probe.HITBOX));
}

TEST_F(GridTest, GridsSampleInTheSmallerTileSteps) {
    Entity ea(0, 0), eb(0, 0);
    auto a = std::make_shared<Grid>(64, 64, 8, 8);
    auto b = std::make_shared<Grid>(64, 64, 16, 16);
    ea.set_mask(a);
    eb.set_mask(b);
    a->setTileXY(3, 3);  // pixels 24..31
    b->setTileXY(1, 1);  // pixels 16..31
    EXPECT_TRUE(a->collide(*b));
    EXPECT_TRUE(b->collide(*a));
    b->clearTile(1, 1);
    b->setTileXY(2, 2);  // 32..47: next to a's cell, no shared pixel
    EXPECT_FALSE(a->collide(*b));
    EXPECT_FALSE(b->collide(*a));
    eb.x = -1;  // b's cell now covers 31..46
    EXPECT_FALSE(a->collide(*b));  // rows still apart
    eb.y = -1;
    // With both offsets at −1, b's cell covers 31..46 on both axes and shares pixel (31, 31) with
    // a's.
    EXPECT_TRUE(a->collide(*b));
    EXPECT_TRUE(b->collide(*a));
    // At x 64, b's grid starts right where a's 0..63 ends.
    eb.x = 64;  // boxes only touch: sampled, but no cell shared
    EXPECT_FALSE(a->collide(*b));
    eb.x = 1000;
    EXPECT_FALSE(b->collide(*a));
}

TEST_F(GridTest, SquareProjectionOrdersTheAxis) {
    Grid g(16, 16, 16, 16);
    fw::Point p;
    // For both axes the result holds the smaller component in x and the larger in y.
    g.squareProjection(fw::Point(3, 1), p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 3);
    g.squareProjection(fw::Point(1, 3), p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 3);
}

TEST_F(GridTest, DebugDrawShowsVisibleSolidCellsWithOpenSides) {
    // A 64 x 64 view of 100 x 100 cells leaves cell (50, 50), at pixel 800, off screen.
    CGR::width = 64;
    CGR::height = 64;
    Entity owner(0, 0);
    auto grid = std::make_shared<Grid>(1600, 1600, 16, 16);
    grid->setTileXY(0, 0);
    grid->setTileXY(1, 0);
    grid->setTileXY(50, 50);  // off screen
    owner.set_mask(grid);
    fw::Graphics g;
    grid->debugDraw(g, 1, 1);
    int rects = 0, lines = 0;
    for (const auto& c : g.get_commands()) {
        if (c.kind == fw::GraphicsCommand::LINE_STYLE && c.color == 0xFFFFFF) ++rects;
        if (c.kind == fw::GraphicsCommand::LINE_STYLE && c.color == 0x0000FF) ++lines;
    }
    EXPECT_EQ(rects, 2);
    // (0, 0) opens to the bottom only, (1, 0) to the right and the bottom; border sides stay plain.
    EXPECT_EQ(lines, 3);
}

TEST_F(GridTest, FieldsAndPropertiesByName) {
    Grid g(100, 60, 20, 30, 4, 5);
    // 100 / 20 gives 5 columns, and 60 / 30 gives 2 rows.
    EXPECT_EQ(g.getNumber("columns"), 5);
    EXPECT_EQ(g.getNumber("rows"), 2);
    EXPECT_EQ(g.getNumber("tileWidth"), 20);
    EXPECT_EQ(g.getNumber("tileHeight"), 30);
    EXPECT_EQ(g.getNumber("width"), 100);
    EXPECT_EQ(g.getProperty("usePositions"), fw::Value(false));
    g.setProperty("usePositions", true);
    // With positions on, (45, 35) divided by the 20 x 30 tiles lands in cell (2, 1).
    g.setTile(45, 35);  // pixels now: cell (2, 1)
    EXPECT_TRUE(g.getTileXY(2, 1));
    g.setNumber("x", -7);
    EXPECT_EQ(g.get_x(), -7);
    // The cell counts and tile sizes size the storage: reading only.
    EXPECT_EQ(errorOf([&] { g.setNumber("columns", 1000); }), "Read-only field:columns");
    EXPECT_EQ(errorOf([&] { g.setNumber("tileWidth", 1); }), "Read-only field:tileWidth");
    // The refused write left the column count as it was.
    EXPECT_EQ(g.columns, 5);
    EXPECT_EQ(errorOf([&] { g.getNumber("nothing"); }), "Invalid field:nothing");
}

} // namespace
