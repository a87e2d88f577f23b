/*
 * Checks AtlasData, which queues tiles as packed float records or as quads and flushes them as
 * tile batches onto the graphics of the scene sprite. Each test starts from reset statics in
 * HARDWARE render mode with a fresh Scene. It calls startScene to bind the scene, queues tiles
 * with prepareTile or a region's draw calls, and reads the batches back with batchData or
 * decodeTiles. The cases cover the record layout that the rgb and alpha switches choose, flush
 * order across atlases, smoothing and tile kinds, reuse of the arrays across frames, blend values,
 * the name pool and a golden render.
 */
#include "engine/atlas/AtlasData.hpp"

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Graphic.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Scene.hpp"
#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasRegion.hpp"
#include "platform/Error.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/render/TileMesh.hpp"
#include "support/GoldenImage.hpp"

using namespace cg;

namespace {

// An ARGB-filled bitmap with transparency on, used as atlas art.
std::shared_ptr<fw::BitmapData> solid(int w, int h, uint32_t argb) {
    return std::make_shared<fw::BitmapData>(w, h, true, argb);
}

class AtlasDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        AtlasData::resetStatics();
        CGR::renderMode = RenderMode::HARDWARE;
        scene = std::make_shared<Scene>();
    }
    void TearDown() override {
        AtlasData::resetStatics();
        CGR::_bitmap.clear();
    }
    const std::vector<fw::TileBatch>& batches() {
        return scene->sprite->get_graphics().get_tileBatches();
    }
    // The floats of batch i as the framework holds them.
    std::vector<double> batchData(size_t i) {
        const fw::TileData d = fw::tileBatchData(scene->sprite->get_graphics(), batches().at(i));
        return std::vector<double>(d.data, d.data + d.count);
    }
    std::shared_ptr<Scene> scene;
    // Source rectangle 1, 2, 3, 4; its four numbers appear at positions 2 to 5 of every record.
    fw::Rectangle rect{1, 2, 3, 4};
};

// A record is x, y, the source rectangle and the matrix (scale 2 and 3 at angle 0 give 2, 0, 0,
// 3). Three colour floats follow if rgb is on, and alpha follows if alpha is on, so a record has
// 10, 11, 13 or 14 floats. The batch flags follow the same switches: 60 with both, 4 less without
// rgb and 8 less without alpha.
TEST_F(AtlasDataTest, RecordLayoutFollowsTheSwitches) {
    struct Case {
        bool rgb, alpha;
        std::vector<double> record;
        int flags;
    };
    const std::vector<Case> cases = {
        {true, true, {5, 6, 1, 2, 3, 4, 2, 0, 0, 3, 0.1, 0.2, 0.3, 0.4}, 60},
        {false, true, {5, 6, 1, 2, 3, 4, 2, 0, 0, 3, 0.4}, 56},
        {true, false, {5, 6, 1, 2, 3, 4, 2, 0, 0, 3, 0.1, 0.2, 0.3}, 52},
        {false, false, {5, 6, 1, 2, 3, 4, 2, 0, 0, 3}, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto atlas = AtlasData::create(solid(8, 8, 0xFFFFFFFF));
        atlas->set_rgb(c.rgb);
        atlas->set_alpha(c.alpha);
        EXPECT_EQ(atlas->get_rgb(), c.rgb);
        EXPECT_EQ(atlas->get_alpha(), c.alpha);
        atlas->prepareTile(rect, 5, 6, 0, 2, 3, 0, 0.1, 0.2, 0.3, 0.4, false);
        ASSERT_EQ(atlas->get_dataIndex(), int32_t(c.record.size()));
        EXPECT_EQ(std::vector<double>(atlas->get_data().begin(),
                                      atlas->get_data().begin() + long(c.record.size())),
                  c.record);
        AtlasData::startScene(*scene);
        AtlasData::flushActive();
        ASSERT_EQ(batches().size(), 1u);
        EXPECT_EQ(batches()[0].flags, c.flags);
        EXPECT_EQ(batchData(0).size(), c.record.size());  // a count of floats, not of tiles
    }
}

// Records follow one another without gaps or leftovers in every layout, also when the arrays
// grow under them.
TEST_F(AtlasDataTest, ConsecutiveRecordsArePackedInEveryLayout) {
    for (bool rgb : {true, false}) {
        for (bool alpha : {true, false}) {
            SCOPED_TRACE(std::to_string(rgb) + std::to_string(alpha));
            auto atlas = AtlasData::create(solid(8, 8, 0xFFFFFFFF));
            atlas->set_rgb(rgb);
            atlas->set_alpha(alpha);
            AtlasData::startScene(*scene);
            std::vector<double> expected;
            // Each record's head, with scale 1 and angle 0, ends in the matrix 1, 0, 0, 1, and the
            // colour floats follow only for the switches that are on.
            for (int i = 0; i < 40; ++i) {
                const double v = i / 40.0;
                atlas->prepareTile(rect, i, -i, 0, 1, 1, 0, v, v / 2, v / 3, v / 4, false);
                const std::vector<double> head = {double(i), double(-i), 1, 2, 3, 4, 1, 0, 0, 1};
                expected.insert(expected.end(), head.begin(), head.end());
                if (rgb) expected.insert(expected.end(), {v, v / 2, v / 3});
                if (alpha) expected.push_back(v / 4);
            }
            AtlasData::flushActive();
            ASSERT_EQ(batches().size(), 1u);
            EXPECT_EQ(batchData(0), expected);
        }
    }
}

// The matrix entries sit at positions 6 to 9 of each 14-float record. With scales x and y and
// angle t, they are cos t times x, minus sin t times y, sin t times x and cos t times y, as the 30
// degree record checks.
TEST_F(AtlasDataTest, MatrixOfAScaledAndTurnedTile) {
    auto atlas = AtlasData::create(solid(8, 8, 0xFFFFFFFF));
    atlas->prepareTile(rect, 0, 0, 0, 1, 1, 90, 1, 1, 1, 1, false);
    atlas->prepareTile(rect, 0, 0, 0, 2, 3, 30, 1, 1, 1, 1, false);
    const auto& d = atlas->get_data();
    // The library's cos at run time, as the atlas calls it: the compiler's folded constant is
    // exact, and MinGW's cos is not (6.12303e-17 for 6.12323e-17).
    volatile double turn = std::numbers::pi / -180.0 * 90;
    EXPECT_EQ(d[6], std::cos(turn));
    EXPECT_NEAR(d[6], 6.1e-17, 1e-17);
    // At 90 degrees, sin is 1, which gives -1 and then 1.
    EXPECT_EQ(d[7], -1);
    EXPECT_EQ(d[8], 1);
    const double t = 30 * std::numbers::pi / 180;
    EXPECT_NEAR(d[14 + 6], std::cos(t) * 2, 1e-12);
    EXPECT_NEAR(d[14 + 7], -std::sin(t) * 3, 1e-12);
    EXPECT_NEAR(d[14 + 8], std::sin(t) * 2, 1e-12);
    EXPECT_NEAR(d[14 + 9], std::cos(t) * 3, 1e-12);
}

// Tiles of one atlas batch together until another atlas takes over. Within one atlas's run, the
// unsmoothed tiles are drawn before the smoothed ones, whatever their queue order. Each batch
// keeps its own floats even though a's array is reused after its first flush, and flushing resets
// both of a's indices to 0.
TEST_F(AtlasDataTest, FlushOrderAndBatching) {
    auto a = AtlasData::create(solid(8, 8, 0xFFFFFFFF));
    auto b = AtlasData::create(solid(8, 8, 0xFFFFFFFF));

    // A frame with nothing queued clears the sprite and draws nothing.
    scene->sprite->get_graphics().beginFill(0xFF0000);
    scene->sprite->get_graphics().drawRect(0, 0, 1, 1);
    scene->render();
    EXPECT_TRUE(scene->sprite->get_graphics().isEmpty());

    AtlasData::startScene(*scene);
    a->prepareTile(rect, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, true);   // smoothed first...
    a->prepareTile(rect, 2, 0, 0, 1, 1, 0, 1, 1, 1, 1, false);  // ...still drawn after this one
    EXPECT_EQ(AtlasData::get_active(), a);
    b->prepareTile(rect, 3, 0, 0, 1, 1, 0, 1, 1, 1, 1, false);  // flushes a
    a->prepareTile(rect, 4, 0, 0, 1, 1, 0, 1, 1, 1, 1, false);  // flushes b; reuses a's array
    AtlasData::flushActive();
    EXPECT_EQ(AtlasData::get_active(), nullptr);

    ASSERT_EQ(batches().size(), 4u);
    const std::vector<std::pair<const AtlasData*, bool>> expected = {
        {a.get(), false}, {a.get(), true}, {b.get(), false}, {a.get(), false}};
    const std::vector<double> xs = {2, 1, 3, 4};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(batches()[i].source->bitmap, expected[i].first->get_bitmap());
        EXPECT_EQ(batches()[i].smooth, expected[i].second);
        ASSERT_EQ(batchData(i).size(), 14u);
        EXPECT_EQ(batchData(i)[0], xs[i]);  // kept when drawn, not overwritten by the reuse
    }
    EXPECT_EQ(a->get_dataIndex(), 0);
    EXPECT_EQ(a->get_smoothDataIndex(), 0);

    // Activating the same atlas again does not flush it.
    AtlasData::startScene(*scene);
    // The short call leaves the remaining arguments at their defaults and still makes one 14-float
    // record.
    a->prepareTile(rect, 0, 0, 0);
    AtlasData::set_active(a);
    EXPECT_TRUE(batches().empty());
    EXPECT_EQ(a->get_dataIndex(), 14);
    AtlasData::set_active(nullptr);  // deactivating flushes too
    EXPECT_EQ(batches().size(), 1u);
    EXPECT_EQ(a->get_dataIndex(), 0);
}

// Flushing hands the arrays over and takes back those of earlier frames: after a warm-up the
// same few arrays go round, none is made or regrown, and every batch keeps its own floats.
TEST_F(AtlasDataTest, SteadyStateQueuingReusesTheArrays) {
    auto a = AtlasData::create(solid(8, 8, 0xFFFFFFFF));
    std::set<const double*> warm, seen;
    // Frames 0 to 2 are the warm-up, and every data pointer seen after them must be one already
    // seen then. Each frame flushes a twice, and the second batch's last record, 99 records of 14
    // floats in, holds x 199.
    for (int frame = 0; frame < 8; ++frame) {
        AtlasData::startScene(*scene);
        for (int run = 0; run < 2; ++run) {  // two batches of a per frame
            for (int i = 0; i < 100; ++i) a->prepareTile(rect, run * 100 + i, 0, 0);
            (frame < 3 ? warm : seen).insert(a->get_data().data());
            AtlasData::flushActive();
        }
        ASSERT_EQ(batches().size(), 2u);
        EXPECT_EQ(batchData(0)[0], 0);
        EXPECT_EQ(batchData(1)[0], 100);
        EXPECT_EQ(batchData(1)[14 * 99], 199);
    }
    for (const double* p : seen) EXPECT_TRUE(warm.count(p)) << "a new array after the warm-up";
}

// Flushing with no scene bound throws the queued tiles away, smoothed and unsmoothed alike, and
// resets both indices.
TEST_F(AtlasDataTest, FlushWithoutASceneDropsTheBatch) {
    auto a = AtlasData::create(solid(8, 8, 0xFFFFFFFF));
    a->prepareTile(rect, 0, 0, 0);
    a->prepareTile(rect, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, true);
    AtlasData::flushActive();
    EXPECT_EQ(a->get_dataIndex(), 0);
    EXPECT_EQ(a->get_smoothDataIndex(), 0);
    // The dropped tiles do not reappear in the next frame.
    AtlasData::startScene(*scene);
    AtlasData::flushActive();
    EXPECT_TRUE(batches().empty());
}

// Turning rgb off flushes tile 7 in the 14-float layout with flags 60. The first set_alpha(false)
// flushes tile 8 in the 11-float layout with flags 56, so the final flush has nothing left to
// draw.
TEST_F(AtlasDataTest, SwitchingTheRecordLayoutFlushesPendingTiles) {
    auto a = AtlasData::create(solid(8, 8, 0xFFFFFFFF));
    AtlasData::startScene(*scene);
    a->prepareTile(rect, 7, 0, 0);
    a->set_rgb(false);
    a->prepareTile(rect, 8, 0, 0);
    a->set_alpha(false);
    a->set_alpha(false);  // no change: nothing pending is flushed
    AtlasData::flushActive();
    ASSERT_EQ(batches().size(), 2u);
    EXPECT_EQ(batches()[0].flags, 60);
    EXPECT_EQ(batchData(0).size(), 14u);
    EXPECT_EQ(batches()[1].flags, 56);
    EXPECT_EQ(batchData(1).size(), 11u);
    EXPECT_EQ(batchData(1)[0], 8);
}

// Records and quads of one atlas keep their queue order: a tile of the other kind flushes what is
// pending. The colour switches hold for quads too, and their batches go round like the arrays.
TEST_F(AtlasDataTest, QuadsAndRecordsKeepTheirOrder) {
    auto a = AtlasData::create(solid(8, 8, 0xFFFFFFFF));
    AtlasRegion region(a, rect);
    std::set<const fw::TileVertex*> warm, seen;
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        AtlasData::startScene(*scene);
        // The queue order is a record, a quad, a smoothed quad, a record and a quad. Each change
        // of kind flushes, giving five batches, and only the smoothed quad's batch is smooth.
        a->prepareTile(rect, 1, 0, 0);
        // Red 0.5 and alpha 0.5 come out as 128 in the vertices. With rgb off, red is 255 and only
        // alpha keeps 128.
        const uint32_t color = fw::packTileColor(0.5, 1, 1, 0.5);
        region.drawScaled(2, 0, 1, 1, color, false);
        region.drawScaled(3, 0, 1, 1, color, true);
        a->prepareTile(rect, 4, 0, 0);
        a->set_rgb(false);
        region.drawScaled(5, 0, 1, 1, color, false);  // colour off: full strength
        (frame < 3 ? warm : seen).insert(a->get_quads().vertices.data());
        AtlasData::flushActive();
        // Turns rgb back on before the next frame, so every frame queues in the same layout.
        a->set_rgb(true);

        ASSERT_EQ(batches().size(), 5u);
        const bool quads[] = {false, true, true, false, true};
        const double xs[] = {1, 2, 3, 4, 5};
        const auto& g = scene->sprite->get_graphics();
        for (size_t i = 0; i < 5; ++i) {
            ASSERT_EQ(batches()[i].quads, quads[i]) << i;
            EXPECT_EQ(batches()[i].smooth, i == 2) << i;
            fw::TileMesh mesh;
            fw::decodeTiles(g, batches()[i], fw::Matrix(), 1, mesh);
            ASSERT_EQ(mesh.tileCount, 1u) << i;
            EXPECT_EQ(mesh.vertexData()[0].x, xs[i]) << i;
        }
        const fw::TileVertex* v = batches()[1].source->quads.vertices.data();
        EXPECT_EQ(v[0].r, 128);
        EXPECT_EQ(v[0].a, 128);
        v = batches()[4].source->quads.vertices.data();
        EXPECT_EQ(v[0].r, 255);
        EXPECT_EQ(v[0].a, 128);
    }
    for (const fw::TileVertex* p : seen) EXPECT_TRUE(warm.count(p)) << "a new quad buffer after the warm-up";
}

// set_blend returns the value it stores: 0x10000, 0x20000 and 0x40000 are kept, each other value
// shown stores 0, and the low 16 bits of the render flags stay 60 throughout.
TEST_F(AtlasDataTest, BlendKeepsOnlySupportedModes) {
    auto a = AtlasData::create(solid(8, 8, 0xFFFFFFFF));
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {5, 0}, {0x20000, 0x20000}, {0x10000, 0x10000}, {0x40000, 0x40000}, {0x30000, 0}, {0, 0}};
    for (auto [in, stored] : cases) {
        EXPECT_EQ(a->set_blend(in), stored) << in;
        EXPECT_EQ(a->get_blend(), stored) << in;
        EXPECT_EQ(a->get_renderFlags() & 0xFFFF, 60) << in;
    }
}

// Only named atlases are pooled. fromString loads a cached bitmap once and returns the same atlas
// for the same name, or null if no bitmap is cached. fromBitmapData makes a new unnamed atlas with
// its own tile sheet each time, and such an atlas cannot reload.
TEST_F(AtlasDataTest, PoolSharesNamedAtlasesOnly) {
    auto bmp = solid(4, 4, 0xFFFFFFFF);
    CGR::_bitmap["img/a.png"] = bmp;
    EXPECT_EQ(AtlasData::getAtlasDataByName("img/a.png"), nullptr);  // create off: loads nothing
    auto a1 = AtlasDataType::fromString("img/a.png");
    auto a2 = AtlasDataType::fromString("img/a.png");
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(a1->toString(), "img/a.png");
    EXPECT_EQ(AtlasDataType::fromString("img/missing.png"), nullptr);

    auto u1 = AtlasDataType::fromBitmapData(bmp), u2 = AtlasDataType::fromBitmapData(bmp);
    EXPECT_NE(u1, u2);
    EXPECT_NE(&u1->get_tilesheet(), &u2->get_tilesheet());
    EXPECT_EQ(u1->toString(), "AtlasData");
    EXPECT_FALSE(u1->reload(bmp));

    try {
        // A second atlas under a pooled name is refused, and the pool keeps a1.
        AtlasData::create(bmp, "img/a.png");
        FAIL() << "duplicate name accepted";
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot cache duplicate AtlasData with the name \"img/a.png\"");
    }
    EXPECT_EQ(AtlasData::getAtlasDataByName("img/a.png"), a1);
    EXPECT_THROW(AtlasData::create(nullptr), fw::Error);

    // Destroying disposes the cached bitmap; the next lookup loads a fresh one.
    a1->destroy();
    // destroy disposes the bitmap and removes the atlas from the pool, so the next fromString
    // builds a3 from the new cached bitmap.
    EXPECT_TRUE(bmp->isDisposed());
    EXPECT_FALSE(AtlasData::hasPooled("img/a.png"));
    auto fresh = solid(4, 4, 0xFFFFFFFF);
    CGR::_bitmap["img/a.png"] = fresh;
    auto a3 = AtlasDataType::fromString("img/a.png");
    EXPECT_NE(a3, a1);
    EXPECT_EQ(a3->get_bitmap(), fresh);

    auto next = solid(4, 4, 0xFF000000);
    // reload on a named atlas swaps the cached bitmap and returns true.
    EXPECT_TRUE(a3->reload(next));
    EXPECT_EQ(CGR::_bitmap["img/a.png"], next);
    EXPECT_EQ(a3->get_bitmap(), fresh);  // the tile sheet is not rebuilt

    CGR::_bitmap["img/b.png"] = solid(2, 2, 0xFFFFFFFF);
    AtlasDataType::fromString("img/b.png");
    // destroyAll empties the pool of every named atlas, b's included.
    AtlasData::destroyAll();
    EXPECT_EQ(AtlasData::poolSize(), 0u);
}

// Tinted, translucent, scaled and turned tiles from two atlases, rendered by the software
// rasteriser from the scene sprite.
TEST_F(AtlasDataTest, RendersTilesAsGolden) {
    // A 16 by 16 sheet with white and grey squares above, a white bar, then a half-transparent
    // bottom strip. It is drawn into a 64 by 64 black canvas and compared with the stored golden
    // image.
    auto art = std::make_shared<fw::BitmapData>(16, 16, true, 0);
    art->fillRect(fw::Rectangle(0, 0, 8, 8), 0xFFFFFFFF);
    art->fillRect(fw::Rectangle(8, 0, 8, 8), 0xFF808080);
    art->fillRect(fw::Rectangle(0, 8, 8, 4), 0xFFFFFFFF);
    art->fillRect(fw::Rectangle(0, 12, 16, 4), 0x80FFFFFF);
    auto other = solid(4, 4, 0xFF2040FF);
    auto a = AtlasData::create(art), b = AtlasData::create(other);
    auto region = Atlas::loadImageAsRegion(a);

    AtlasData::startScene(*scene);
    region->draw(2, 2, 0);
    region->draw(24, 2, 0, 1, 1, 0, 1, 0.2, 0.2, 1);          // red tint
    region->draw(44, 2, 0, 1, 1, 0, 1, 1, 1, 0.5);            // half alpha
    // b's tile between the region draws makes the batches switch atlas and back.
    b->prepareTile(fw::Rectangle(0, 0, 4, 4), 2, 24, 0, 2, 2);
    region->draw(30, 40, 0, 1, 2, 90);                        // turned a quarter, scaled
    region->clip(fw::Rectangle(4, 4, 8, 8))->draw(44, 24, 0, 2, 2, 0, 0.2, 1, 0.2, 1);
    region->draw(2, 46, 0, 1, 1, 0, 1.5, -0.5, 1, 2);         // overshooting colours clamp
    AtlasData::flushActive();

    fw::BitmapData out(64, 64, true, 0xFF000000);
    out.draw(*scene->sprite);
    EXPECT_TRUE(testsupport::matchesGolden(out, "atlas/tiles.png"));
}

} // namespace
