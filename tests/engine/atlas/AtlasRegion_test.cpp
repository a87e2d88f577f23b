/*
 * Tests, in hardware render mode, how atlas regions and tile atlases are cut, clipped, turned and
 * drawn, and how the engine's image and tile types and the scene render reach them. Each test
 * builds atlas data over plain bitmaps and inspects either the region rectangles or the values an
 * atlas has queued since its last flush. The fixture resets the atlas statics before and after
 * each test and empties the bitmap cache afterwards, so pooled atlases, the active atlas and
 * registered paths never carry over between tests. Several tests call AtlasData::flushActive
 * between draws so that each check reads only its own draw.
 */
#include "engine/atlas/AtlasRegion.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/Graphic.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Scene.hpp"
#include "engine/Screen.hpp"
#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "engine/atlas/TileAtlas.hpp"
#include "platform/Error.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Sprite.hpp"
#include "../graphics/GraphicsTestSupport.hpp"

using namespace cg;

namespace {

// Every pixel gets the same fill, so only the bitmap's width and height matter to these tests.
std::shared_ptr<fw::BitmapData> solidBitmap(int w, int h) {
    return std::make_shared<fw::BitmapData>(w, h, true, 0xFFFFFFFF);
}

class AtlasRegionTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        AtlasData::resetStatics();
        // Hardware mode is set last, after the statics are rebuilt; the draw records and the
        // atlas-wide smoothing flag checked below depend on it.
        CGR::renderMode = RenderMode::HARDWARE;
    }
    void TearDown() override {
        AtlasData::resetStatics();
        // Paths registered in one test would otherwise still resolve in the next.
        CGR::_bitmap.clear();
    }
    // Copies entries [0, dataIndex) of the atlas's plain data buffer: the values queued since the
    // last flush, not the whole buffer.
    static std::vector<double> pending(const AtlasData& a) {
        return std::vector<double>(a.get_data().begin(), a.get_data().begin() + a.get_dataIndex());
    }
};

TEST_F(AtlasRegionTest, TileAtlasCutsItsGridOnce) {
    struct Case {
        int w, h, tw, th, mw, mh;
        std::vector<fw::Rectangle> cells;
    };
    // Cells come out row by row, left to right. For 100 x 50 with 32 x 32 tiles, the counts are
    // floor(100/32) = 3 columns and floor(50/32) = 1 row, so three cells.
    const std::vector<Case> cases = {
        {100, 50, 32, 32, 0, 0, {{0, 0, 32, 32}, {32, 0, 32, 32}, {64, 0, 32, 32}}},
        // Margins do not enter the counts: the last cell reaches past the bitmap.
        {96, 32, 32, 32, 2, 0, {{0, 0, 32, 32}, {34, 0, 32, 32}, {68, 0, 32, 32}}},
        {20, 20, 10, 10, 0, 0, {{0, 0, 10, 10}, {10, 0, 10, 10}, {0, 10, 10, 10}, {10, 10, 10, 10}}},
        // No row fits, so the atlas stays uncut and the second call (5 x 5) cuts it.
        {20, 5, 10, 10, 0, 0, {{0, 0, 5, 5}, {5, 0, 5, 5}, {10, 0, 5, 5}, {15, 0, 5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        TileAtlas atlas(AtlasData::create(solidBitmap(c.w, c.h)));
        atlas.prepare(c.tw, c.th, c.mw, c.mh);
        // Once the atlas holds cells, this call is ignored. Only in the 20 x 5 case, where the
        // first cut produced no row, does it cut four 5 x 5 cells.
        atlas.prepare(5, 5);  // a second cut changes nothing
        ASSERT_EQ(atlas.get_regionCount(), c.cells.size());
        for (size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_TRUE(atlas.getRegion(int32_t(i))->get_rect().equals(c.cells[i])) << i;
        // Below the range the result is null; one past the end throws instead, with the index
        // quoted in the message.
        EXPECT_EQ(atlas.getRegion(-1), nullptr);
        try {
            atlas.getRegion(int32_t(c.cells.size()));
            FAIL();
        } catch (const fw::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Atlas doesn't have a region number \"" + std::to_string(c.cells.size()) + "\"");
        }
    }
}

TEST_F(AtlasRegionTest, TileSizeMustBePositive) {
    // A zero or negative width or height throws, and the message has to mention the tile size.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 8}, {8, 0}, {-4, 8}}) {
        TileAtlas atlas(AtlasData::create(solidBitmap(16, 16)));
        try {
            atlas.prepare(w, h);
            FAIL() << w << "x" << h;
        } catch (const fw::Error& e) {
            EXPECT_NE(std::string(e.what()).find("tile size"), std::string::npos) << e.what();
        }
    }
    // No atlas data (an image that could not be loaded): size 0, nothing to cut.
    TileAtlas empty(nullptr);
    empty.prepare(8, 8);
    EXPECT_EQ(empty.get_width(), 0);
    EXPECT_EQ(empty.get_regionCount(), 0u);
}

// The clip rectangle is relative to the region's origin (10, 20). The result is capped at the
// region's right and bottom edges, but its start is not clamped. For {5, 5, 100, 100}, the result
// is x = 15, y = 25, w = min(100, 30 − 5) = 25 and h = min(100, 40 − 5) = 35. For a start of 40,
// beyond the width of 30, the width becomes 0 rather than negative.
TEST_F(AtlasRegionTest, ClipStaysInsideTheRegionsRightAndBottom) {
    auto data = AtlasData::create(solidBitmap(64, 64));
    AtlasRegion region(data, fw::Rectangle(10, 20, 30, 40));
    region.rotated = true;
    struct Case {
        fw::Rectangle clip, expected;
    };
    const std::vector<Case> cases = {
        {{5, 5, 100, 100}, {15, 25, 25, 35}},
        {{40, 0, 10, 10}, {50, 20, 0, 10}},
        {{-5, 0, 10, 10}, {5, 20, 10, 10}},  // a negative start is kept
        {{2, 3, 4, 5}, {12, 23, 4, 5}},
    };
    for (const Case& c : cases) {
        auto r = region.clip(c.clip);
        EXPECT_TRUE(r->get_rect().equals(c.expected)) << r->toString();
        // The source region is turned, yet the clipped region is not.
        EXPECT_FALSE(r->rotated);
        EXPECT_EQ(r->get_parent(), data);
    }
    EXPECT_EQ(region.toString(), "[AtlasRegion (x=10, y=20, w=30, h=40)]");
}

TEST_F(AtlasRegionTest, RotatedRegionsTurnBackAQuarter) {
    auto data = AtlasData::create(solidBitmap(64, 64));
    AtlasRegion region(data, fw::Rectangle(0, 0, 10, 20));
    region.rotated = true;
    // A turned region still reports its stored width and height, not the swapped ones.
    EXPECT_EQ(region.get_width(), 10);
    EXPECT_EQ(region.get_height(), 20);
    region.draw(1, 2, 0);
    // In a record, entries 0 and 1 are the position and entries 6 to 9 hold the 2 x 2 matrix. A
    // turned region with no transform gives (0, −1, 1, 0).
    auto d = pending(*data);
    EXPECT_NEAR(d[6], 0, 1e-15);
    EXPECT_EQ(d[7], -1);  // angle 90
    EXPECT_EQ(d[8], 1);
    EXPECT_NEAR(d[9], 0, 1e-15);

    AtlasData::flushActive();
    region.drawMatrix(5, 6, 2, 3, 4, 7, 0);
    d = pending(*data);
    // Turning the matrix a = 2, b = 3, c = 4, d = 7 by a quarter gives (b, −a, d, −c) = (3, −2, 7,
    // −4).
    const std::vector<double> turned = {3, -2, 7, -4};  // b, -a, d, -c
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(d[size_t(6 + i)], turned[size_t(i)], 1e-12) << i;
    EXPECT_EQ(d[0], 5);
    EXPECT_EQ(d[1], 6);

    AtlasData::flushActive();
    region.rotated = false;
    // With smoothing on, the record goes to the smooth buffer and the plain buffer stays empty.
    // Its 14 values are the position, the region rectangle, the matrix a to d and the four
    // trailing values passed in.
    region.drawMatrix(5, 6, 2, 3, 4, 7, 0, 0.5, 0.25, 1, 0.75, true);
    EXPECT_EQ(data->get_dataIndex(), 0);
    std::vector<double> s(data->get_smoothData().begin(), data->get_smoothData().begin() + 14);
    EXPECT_EQ(s, (std::vector<double>{5, 6, 0, 0, 10, 20, 2, 3, 4, 7, 0.5, 0.25, 1, 0.75}));
}

// The images' short paths give the renderer exactly what draw() and drawMatrix() give it, vertex
// for vertex, rotated regions, clipped regions and tiles that draw nothing included.
TEST_F(AtlasRegionTest, ShortPathsGiveWhatTheRecordsGive) {
    auto data = AtlasData::create(solidBitmap(64, 64));
    auto other = AtlasData::create(solidBitmap(64, 64));
    const double NaN = std::nan("");
    struct Case {
        fw::Rectangle rect;
        double x, sx, red, alpha;
    };
    const Case cases[] = {
        {{3, 4, 10, 20}, 7.5, -2, 0.25, 0.75},
        {{60, -6, 10, 20}, 1.0 / 3, 0.5, 1.5, 0.2},   // clipped on two sides
        {{70, 0, 4, 4}, 0, 1, 1, 1},                  // off the bitmap: nothing
        {{3, 4, 10, 20}, NaN, 1, 1, 1},               // nothing
        {{3, 4, 10, 20}, 2e9, 1, 1, 1},               // far away: nothing
        {{3, 4, 10, 20}, 5, NaN, NaN, NaN},           // nothing
        {{3, 4, 10, 20}, 5, INFINITY, 1, 1},          // nothing
        {{0, 4, 10, 20}, 5, -INFINITY, 1, 1},         // nothing (one edge at offset 0)
    };
    // The colour is compared by its four bytes starting at r, so packed colours must match bit for
    // bit, not just numerically.
    auto same = [](const std::vector<fw::TileVertex>& a, const std::vector<fw::TileVertex>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].u != b[i].u || a[i].v != b[i].v ||
                std::memcmp(&a[i].r, &b[i].r, 4) != 0)
                return false;
        }
        return true;
    };
    for (const Case& c : cases) {
        // Every case runs with and without turning, smoothing and a full matrix. Pass 0 uses the
        // record path and pass 1 the short path. When the short path refuses (returns false), it
        // must be for a turned region, and the record path then draws instead.
        for (bool rotated : {false, true}) {
            for (bool smooth : {false, true}) {
                for (bool turned : {false, true}) {
                    SCOPED_TRACE(testing::Message() << c.rect.x << " " << c.x << " rotated " << rotated
                                                    << " smooth " << smooth << " turned " << turned);
                    AtlasRegion region(data, c.rect);
                    region.rotated = rotated;
                    std::vector<fw::TileVertex> viaRecords, viaQuads;
                    for (int pass = 0; pass < 2; ++pass) {
                        // The other atlas becomes active with something queued, so the draw on
                        // data has to flush it on activation.
                        other->prepareTile(fw::Rectangle(0, 0, 1, 1), 0, 0, 0);  // the active atlas
                        if (turned) {
                            if (pass == 0) region.drawMatrix(c.x, -2, 0.6 * c.sx, 0.8, -0.8, 0.6, 0, c.red, 0, 1, c.alpha, smooth);
                            else if (!region.drawTurned(c.x, -2, 0.6 * c.sx, 0.8, -0.8, 0.6,
                                                        fw::packTileColor(c.red, 0, 1, c.alpha), smooth)) {
                                EXPECT_TRUE(rotated);
                                region.drawMatrix(c.x, -2, 0.6 * c.sx, 0.8, -0.8, 0.6, 0, c.red, 0, 1, c.alpha, smooth);
                            }
                        } else {
                            if (pass == 0) region.draw(c.x, -2, 0, c.sx, 0.5, 0, c.red, 1.5, 0, c.alpha, smooth);
                            else if (!region.drawScaled(c.x, -2, c.sx, 0.5,
                                                        fw::packTileColor(c.red, 1.5, 0, c.alpha), smooth)) {
                                // A region stored turned takes the record path, as images do.
                                EXPECT_TRUE(rotated);
                                region.draw(c.x, -2, 0, c.sx, 0.5, 0, c.red, 1.5, 0, c.alpha, smooth);
                            }
                        }
                        // Activation flushed the other atlas (a rectangle off the bitmap may skip it).
                        if (c.rect.x < 64) {
                            EXPECT_EQ(other->get_dataIndex(), 0);
                        }
                        (pass == 0 ? viaRecords : viaQuads) = gfxtest::pendingVertices(*data);
                        AtlasData::flushActive();
                    }
                    EXPECT_TRUE(same(viaQuads, viaRecords));
                    // c.x == c.x is false only for NaN. An x of 2e9 or more, a non-finite
                    // horizontal scale and a rectangle off the bitmap all give no vertices,
                    // whatever the colour values.
                    const bool draws = c.rect.x < 64 && c.x == c.x && c.x < 1e9 && std::isfinite(c.sx);
                    EXPECT_EQ(viaQuads.size(), draws ? 4u : 0u);
                }
            }
        }
    }
    // With no parent atlas, the short path reports false and leaves no atlas active.
    AtlasRegion orphan(nullptr, fw::Rectangle(0, 0, 4, 4));
    EXPECT_FALSE(orphan.drawScaled(0, 0, 1, 1, 0xFFFFFFFFu, false));
    EXPECT_EQ(AtlasData::get_active(), nullptr);
}

TEST_F(AtlasRegionTest, SmoothDefaultsToTheAtlasWideFlag) {
    auto data = AtlasData::create(solidBitmap(8, 8));
    // The region loaded from atlas data spans the whole bitmap, here 0, 0, 8, 8.
    auto region = Atlas::loadImageAsRegion(data);
    EXPECT_TRUE(region->get_rect().equals(fw::Rectangle(0, 0, 8, 8)));
    Screen screen;
    screen.set_smoothing(true);  // in HARDWARE mode this is the atlas-wide flag
    EXPECT_TRUE(Atlas::smooth);
    // Without an explicit smoothing argument, the draw follows Atlas::smooth and writes one
    // 14-value record to the smooth buffer. An explicit false sends the next record to the plain
    // buffer.
    region->draw(0, 0, 0);
    EXPECT_EQ(data->get_smoothDataIndex(), 14);
    region->draw(0, 0, 0, 1, 1, 0, 1, 1, 1, 1, false);
    EXPECT_EQ(data->get_dataIndex(), 14);
}

TEST_F(AtlasRegionTest, DestroyedRegionsAndDisposedBitmapsDrawNothing) {
    auto bmp = solidBitmap(8, 8);
    CGR::_bitmap["a.png"] = bmp;
    // Atlas data loaded by path is pooled under that path.
    auto data = AtlasDataType::fromString("a.png");
    auto first = Atlas::loadImageAsRegion(data);
    auto second = data->createRegion(fw::Rectangle(0, 0, 4, 4));

    // Destroying a region from the pooled atlas disposes the bitmap and drops the pool entry, even
    // while another region still refers to the same data.
    first->destroy();
    // The parent is already null, so this call does nothing.
    first->destroy();  // already without parent: nothing
    EXPECT_EQ(first->get_parent(), nullptr);
    EXPECT_TRUE(bmp->isDisposed());
    EXPECT_FALSE(AtlasData::hasPooled("a.png"));
    first->draw(0, 0, 0);
    first->drawMatrix(0, 0, 1, 0, 0, 1, 0);
    // A region clipped from a destroyed region also has no parent.
    EXPECT_EQ(first->clip(fw::Rectangle(0, 0, 2, 2))->get_parent(), nullptr);

    // The other region keeps the old atlas, whose bitmap is gone: it draws nothing either.
    EXPECT_EQ(second->get_parent(), data);
    // The second region keeps its parent, but since the bitmap is disposed, nothing is queued and
    // no atlas becomes active.
    second->draw(0, 0, 0);
    EXPECT_EQ(data->get_dataIndex(), 0);
    EXPECT_EQ(AtlasData::get_active(), nullptr);

    CGR::_bitmap["a.png"] = solidBitmap(8, 8);
    // The pool entry is gone, so the same path now loads fresh atlas data.
    EXPECT_NE(AtlasDataType::fromString("a.png"), data);

    // A region made over no atlas (an image that could not be loaded).
    auto none = Atlas::loadImageAsRegion(nullptr);
    EXPECT_EQ(none->get_width(), 0);
    none->draw(0, 0, 0);
}

// The engine's source types and the scene's hardware render go through the atlas code.
class Tiles : public Graphic {
public:
    explicit Tiles(std::shared_ptr<AtlasRegion> r) : region(std::move(r)) {}
    // Draws at the entity's point plus this graphic's own offset, minus the camera.
    void renderAtlas(int32_t layer, fw::Point& point, fw::Point& camera) override {
        region->draw(point.x + x - camera.x, point.y + y - camera.y, layer);
    }
    std::shared_ptr<AtlasRegion> region;
};

// Images loaded by the same path share one pooled atlas, while two images made from the same
// bitmap object each get their own. A tile source by path shares the image's atlas, and an image
// made from a cut tile atlas takes the tile width (4). Two entities on different atlases give two
// tile batches. After rendering, no atlas is left active and the rendered scene is recorded.
TEST_F(AtlasRegionTest, SourceTypesAndSceneRenderAreConnected) {
    CGR::_bitmap["img/p.png"] = solidBitmap(8, 8);
    ImageType i1("img/p.png"), i2("img/p.png");
    ASSERT_TRUE(i1.get_type().isRight());
    EXPECT_EQ(i1.get_type().right()->get_parent(), i2.get_type().right()->get_parent());
    EXPECT_EQ(i1.get_type().right()->get_width(), 8);

    auto bmp = solidBitmap(16, 8);
    ImageType b1(bmp), b2(bmp);
    EXPECT_NE(b1.get_type().right()->get_parent(), b2.get_type().right()->get_parent());

    TileType t("img/p.png");
    ASSERT_TRUE(t.get_type().isRight());
    EXPECT_EQ(t.get_type().right()->get_data(), i1.get_type().right()->get_parent());
    t.get_type().right()->prepare(4, 4);
    ImageType fromTiles(t.get_type().right());
    EXPECT_EQ(fromTiles.get_type().right()->get_width(), 4);

    auto scene = std::make_shared<Scene>();
    auto e = std::make_shared<Entity>(5, 6, std::make_shared<Tiles>(i1.get_type().right()));
    auto e2 = std::make_shared<Entity>(1, 1, std::make_shared<Tiles>(b1.get_type().right()));
    scene->add(e);
    scene->add(e2);
    scene->updateLists();
    scene->render();
    // Rendering again must not add batches, so there are still two after two frames.
    scene->render();  // the second frame replaces the first
    const auto& batches = scene->sprite->get_graphics().get_tileBatches();
    ASSERT_EQ(batches.size(), 2u);
    // Entity e's x of 5 appears as the first value of the first batch.
    EXPECT_EQ(fw::tileBatchData(scene->sprite->get_graphics(), batches[0]).data[0], 5);
    EXPECT_EQ(AtlasData::get_active(), nullptr);
    EXPECT_EQ(AtlasData::get_scene(), scene.get());
}

} // namespace
