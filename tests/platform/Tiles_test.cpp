#include "platform/display/Tilesheet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/display/Graphics.hpp"
#include "platform/render/Rasterizer.hpp"
#include "platform/render/TileMesh.hpp"
#include "support/GoldenImage.hpp"
#include "support/QuadsOfRecords.hpp"

namespace {

using fw::BitmapData;
using fw::Graphics;
using fw::Tilesheet;

constexpr double PI = 3.14159265358979323846;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A 24 x 8 atlas: an 8 x 8 tile with four coloured quadrants (orientation is visible), a white
// disc on transparent (for tints and smoothing), and a 4 x 8 opaque gradient column.
std::shared_ptr<BitmapData> makeAtlas() {
    auto atlas = std::make_shared<BitmapData>(24, 8, true, 0);
    atlas->fillRect(fw::Rectangle(0, 0, 4, 4), 0xFFFF0000);
    atlas->fillRect(fw::Rectangle(4, 0, 4, 4), 0xFF00FF00);
    atlas->fillRect(fw::Rectangle(0, 4, 4, 4), 0xFF0000FF);
    atlas->fillRect(fw::Rectangle(4, 4, 4, 4), 0x80FFFFFF);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double dx = x + 0.5 - 4, dy = y + 0.5 - 4;
            if (dx * dx + dy * dy <= 12.5) atlas->setPixel32(8 + x, y, 0xFFFFFFFF);
        }
    }
    for (int y = 0; y < 8; ++y) atlas->fillRect(fw::Rectangle(16, y, 8, 1), 0xFF000000u | (y * 32u) << 8 | 0x40);
    return atlas;
}

std::shared_ptr<BitmapData> render(const Graphics& g, int w = 48, int h = 48, uint32_t background = 0xFF303030) {
    auto target = std::make_shared<BitmapData>(w, h, true, background);
    fw::Rasterizer::renderGraphics(*target, g, fw::RenderState{});
    return target;
}

TEST(Tiles, RecordSizeFollowsTheFlags) {
    struct Case {
        int flags;
        int size;
    };
    const Case cases[] = {
        {0, 3}, {Tilesheet::TILE_SCALE, 4}, {Tilesheet::TILE_ROTATION, 4}, {3, 5}, {Tilesheet::TILE_TRANS_2x2, 7},
        {Tilesheet::TILE_TRANS_2x2 | 3, 7}, {Tilesheet::TILE_RECT, 6}, {Tilesheet::TILE_RECT | Tilesheet::TILE_ORIGIN, 8},
        {Tilesheet::TILE_ORIGIN, 3}, {60, 14}, {56, 11}, {52, 13}, {48, 10}, {12, 7},
        {60 | Tilesheet::TILE_BLEND_ADD, 14},
    };
    for (const Case& c : cases) EXPECT_EQ(Tilesheet::recordSize(c.flags), c.size) << "flags " << c.flags;
}

// The layout the engine uses (60): untransformed tiles land pixel for pixel.
TEST(Tiles, EngineLayoutCopiesTexelsExactly) {
    auto atlas = makeAtlas();
    Tilesheet sheet(atlas);
    Graphics g;
    std::vector<double> data = {3, 5, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1};
    sheet.drawTiles(g, data, false, 60, static_cast<int>(data.size()));
    auto out = render(g, 16, 16, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 3 && x < 11 && y >= 5 && y < 13;
            uint32_t expected = inside ? atlas->getPixel32(x - 3, y - 5) : 0;
            ASSERT_EQ(out->getPixel32(x, y), expected) << x << "," << y;
        }
    }
}

TEST(Tiles, DrawTilesCopiesOnlyCountFloatsAndIgnoresAPartialRecord) {
    Tilesheet sheet(makeAtlas());
    Graphics g;
    std::vector<double> data = {0, 0, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1, 20, 0, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1};
    sheet.drawTiles(g, data, false, 60, 20);  // one record and six floats of the next
    data[0] = 30;                             // the caller may reuse its array at once
    ASSERT_EQ(g.get_tileData().size(), 20u);
    EXPECT_EQ(g.get_tileData()[0], 0);
    fw::TileMesh mesh;
    fw::decodeTiles(g, g.get_tileBatches()[0], fw::Matrix(), 1, mesh);
    EXPECT_EQ(mesh.tileCount, 1u);
    EXPECT_EQ(mesh.vertices[0].x, 0.f);

    Graphics empty;
    sheet.drawTiles(empty, data, false, 60, 0);
    EXPECT_TRUE(empty.isEmpty());
    sheet.drawTiles(std::shared_ptr<Graphics>(), data, false, 60);  // null graphics: nothing
}

// The handing-over form: the batch keeps the caller's floats, the caller gets a recycled array,
// and a batch drawn with it decodes and renders exactly like a copied one.
TEST(Tiles, SwappedBatchesKeepTheirFloatsAndRecycleTheArrays) {
    auto atlas = makeAtlas();
    Tilesheet sheet(atlas);
    const std::vector<double> first = {3, 5, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1, 9, 9, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1};
    const std::vector<double> second = {20, 2, 8, 0, 8, 8, 2, 0, 0, 2, 1, 0.5, 0.25, 0.75};
    Graphics copied, swapped;
    sheet.drawTiles(copied, first, false, 60, 20);
    sheet.drawTiles(copied, second, true, 60);

    std::vector<double> data = first;
    const double* handed = data.data();
    sheet.drawTilesSwap(swapped, data, 20, false, 60);  // one record and a partial one
    EXPECT_NE(data.data(), handed);
    data = second;  // reusing the array at once (A, B, A) leaves the first batch alone
    sheet.drawTilesSwap(swapped, data, data.size(), true, 60);

    ASSERT_EQ(swapped.get_tileBatches().size(), 2u);
    const fw::TileData d0 = fw::tileBatchData(swapped, swapped.get_tileBatches()[0]);
    EXPECT_EQ(d0.data, handed);
    ASSERT_EQ(d0.count, 20u);
    EXPECT_EQ(d0.data[0], 3);
    EXPECT_EQ(fw::tileBatchData(swapped, swapped.get_tileBatches()[1]).data[0], 20);
    EXPECT_EQ(swapped.get_tileBatches()[1].source->bitmap, atlas);
    EXPECT_TRUE(swapped.get_tileBatches()[1].smooth);

    fw::TileMesh mesh;
    fw::decodeTiles(swapped, swapped.get_tileBatches()[0], fw::Matrix(), 1, mesh);
    EXPECT_EQ(mesh.tileCount, 1u);
    auto a = render(swapped), b = render(copied);
    int differing = 0;
    for (int y = 0; y < a->get_height(); ++y) {
        for (int x = 0; x < a->get_width(); ++x) differing += a->getPixel32(x, y) != b->getPixel32(x, y);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(swapped.getBounds().width, copied.getBounds().width);
    EXPECT_EQ(swapped.getBounds().height, copied.getBounds().height);

    // While a Graphics holds a batch its array is never handed out again; once cleared, the
    // arrays go round without new ones.
    std::set<const double*> warm, seen;
    for (int frame = 0; frame < 8; ++frame) {
        swapped.clear();
        for (int run = 0; run < 2; ++run) {
            data.assign(first.begin(), first.end());
            data[0] = frame * 10 + run;
            (frame < 3 ? warm : seen).insert(data.data());
            sheet.drawTilesSwap(swapped, data, 14, false, 60);
        }
        EXPECT_EQ(fw::tileBatchData(swapped, swapped.get_tileBatches()[0]).data[0], frame * 10);
        EXPECT_EQ(fw::tileBatchData(swapped, swapped.get_tileBatches()[1]).data[0], frame * 10 + 1);
    }
    for (const double* p : seen) EXPECT_TRUE(warm.count(p)) << "a new array after the warm-up";

    Graphics none;
    sheet.drawTilesSwap(none, data, 0, false, 60);
    EXPECT_TRUE(none.isEmpty());
}

TEST(Tiles, SourceRectanglesAreClippedToTheBitmapAndUvsStayInRange) {
    auto atlas = makeAtlas();  // 24 x 8
    Tilesheet sheet(atlas);
    Graphics g;
    // Rect (-2, -2, 6, 6) at (10, 10): only (0, 0)..(4, 4) exists; the quad shrinks, nothing stretches.
    // Rect (20, 4, 10, 10): (20, 4)..(24, 8).  Rect (30, 0, 4, 4): entirely outside, skipped.
    std::vector<double> data = {10, 10, -2, -2, 6, 6, 40, 0, 20, 4, 10, 10, 0, 0, 30, 0, 4, 4};
    sheet.drawTiles(g, data, false, Tilesheet::TILE_RECT);
    fw::TileMesh mesh;
    fw::decodeTiles(g, g.get_tileBatches()[0], fw::Matrix(), 1, mesh);
    ASSERT_EQ(mesh.tileCount, 2u);
    for (size_t i = 0; i < mesh.vertexCount; ++i) {
        EXPECT_GE(mesh.vertices[i].u, 0.f);
        EXPECT_LE(mesh.vertices[i].u, 1.f);
        EXPECT_GE(mesh.vertices[i].v, 0.f);
        EXPECT_LE(mesh.vertices[i].v, 1.f);
    }
    const fw::TileVertex* a = &mesh.vertices[0];
    EXPECT_EQ(a[0].x, 12.f);
    EXPECT_EQ(a[0].y, 12.f);
    EXPECT_EQ(a[2].x, 16.f);
    EXPECT_EQ(a[2].y, 16.f);
    EXPECT_EQ(a[0].u, 0.f);
    EXPECT_FLOAT_EQ(a[2].u, 4.f / 24);
    const fw::TileVertex* b = &mesh.vertices[4];
    EXPECT_EQ(b[0].x, 40.f);
    EXPECT_EQ(b[2].x, 44.f);
    EXPECT_EQ(b[2].y, 4.f);
    EXPECT_FLOAT_EQ(b[0].u, 20.f / 24);
    EXPECT_EQ(b[2].u, 1.f);
    EXPECT_EQ(b[2].v, 1.f);
}

TEST(Tiles, UnusableRecordsDrawNothingAndColoursAreClamped) {
    Tilesheet sheet(makeAtlas());
    sheet.addTileRect(fw::Rectangle(0, 0, 8, 8));
    Graphics g;
    const int flags = Tilesheet::TILE_RGB | Tilesheet::TILE_ALPHA;  // id records: x, y, id, r, g, b, a
    std::vector<double> data = {
        NaN, 0, 0, 1, 1, 1, 1,             // non-finite position
        0, 0, 7, 1, 1, 1, 1,               // unknown id
        0, 0, -1, 1, 1, 1, 1,              // negative id
        0, 0, NaN, 1, 1, 1, 1,             // NaN id
        1e300, 0, 0, 1, 1, 1, 1,           // far beyond any float
        5, 6, 0, 2, -1, NaN, 0.5,          // usable; colours clamp, NaN gives 0
    };
    sheet.drawTiles(g, data, false, flags);
    fw::TileMesh mesh;
    fw::decodeTiles(g, g.get_tileBatches()[0], fw::Matrix(1, 0, 0, 1, 100, 0), 0.5, mesh);
    ASSERT_EQ(mesh.tileCount, 1u);
    EXPECT_EQ(mesh.vertices[0].x, 105.f);
    EXPECT_EQ(mesh.vertices[0].r, 255);
    EXPECT_EQ(mesh.vertices[0].g, 0);
    EXPECT_EQ(mesh.vertices[0].b, 0);
    EXPECT_EQ(mesh.vertices[0].a, 64);  // 0.5 * 0.5

    Tilesheet nullSheet(nullptr);
    Graphics g2;
    nullSheet.drawTiles(g2, {0, 0, 0, 0, 4, 4}, false, Tilesheet::TILE_RECT);
    fw::decodeTiles(g2, g2.get_tileBatches()[0], fw::Matrix(), 1, mesh);
    EXPECT_EQ(mesh.tileCount, 0u);
    EXPECT_EQ(mesh.texture, nullptr);
}

// The decoder works a record's rectangle, matrix and colour out once and reuses them while the
// following records repeat them. For every layout, decoding a batch must give, tile for tile and
// bit for bit, what decoding each of its records alone gives: runs of repeats, changes, and
// records that draw nothing between them (which must not be mistaken for a repeat).
TEST(Tiles, EveryLayoutDecodesABatchLikeEachRecordAlone) {
    auto atlas = makeAtlas();  // 24 x 8
    Tilesheet sheet(atlas);
    const fw::Point centre(2, 1);
    sheet.addTileRect(fw::Rectangle(0, 0, 8, 8));
    sheet.addTileRect(fw::Rectangle(18, 2, 10, 4), &centre);  // clipped to the bitmap
    struct Tile {
        double x, y, id, rect[4], origin[2], scale, turn, m[4], rgb[3], alpha;
    };
    const Tile plain{4, 6, 0, {0, 0, 8, 8}, {0, 0}, 1, 0, {1, 0, 0, 1}, {1, 1, 1}, 1};
    Tile moved = plain;
    moved.x = 30.25;
    Tile turned = plain;
    turned.id = 1; turned.rect[0] = 18; turned.rect[2] = 10; turned.origin[0] = 3; turned.scale = 1.5;
    turned.turn = 0.5; turned.m[1] = 0.5; turned.m[2] = -0.25; turned.rgb[1] = 0.5; turned.alpha = 0.25;
    Tile tinted = turned;
    tinted.y = -7; tinted.rgb[0] = 0.125;
    Tile broken = plain;  // NaN in every field the layout has after the position
    broken.id = NaN; broken.rect[0] = NaN; broken.scale = NaN; broken.turn = NaN; broken.m[0] = NaN;
    Tile far = turned;
    far.x = 3e9;
    Tile lost = plain;  // no position
    lost.y = NaN;
    Tile unknown = plain;
    unknown.id = 5; unknown.rect[0] = 30;  // an unknown id, a rectangle off the bitmap
    Tile badMatrix = plain;  // the rectangle of the tiles around it, but no usable matrix
    badMatrix.m[3] = NaN; badMatrix.scale = INFINITY;
    const Tile tiles[] = {plain, moved, plain, turned, turned, tinted, broken, broken, plain, far,
                          turned, lost, moved, unknown, plain, tinted, tinted, far, plain, badMatrix, moved};
    const fw::Matrix matrix(0.75, 0.125, -0.25, 1.25, 3.5, -2);

    auto recordOf = [](const Tile& t, int flags, std::vector<double>& out) {
        out.insert(out.end(), {t.x, t.y});
        if (flags & Tilesheet::TILE_RECT) {
            out.insert(out.end(), t.rect, t.rect + 4);
            if (flags & Tilesheet::TILE_ORIGIN) out.insert(out.end(), t.origin, t.origin + 2);
        } else {
            out.push_back(t.id);
        }
        if (flags & Tilesheet::TILE_TRANS_2x2) {
            out.insert(out.end(), t.m, t.m + 4);
        } else {
            if (flags & Tilesheet::TILE_SCALE) out.push_back(t.scale);
            if (flags & Tilesheet::TILE_ROTATION) out.push_back(t.turn);
        }
        if (flags & Tilesheet::TILE_RGB) out.insert(out.end(), t.rgb, t.rgb + 3);
        if (flags & Tilesheet::TILE_ALPHA) out.push_back(t.alpha);
    };
    auto scaleOf = [](const fw::TileMesh& mesh, size_t tile) {
        double s = NaN;
        for (const fw::TileScaleRun& run : mesh.scaleRuns) {
            if (run.begin <= tile) s = run.scaleSquared;
        }
        return s;
    };

    for (int flags = 0; flags < 128; ++flags) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        std::vector<double> batch;
        for (const Tile& t : tiles) recordOf(t, flags, batch);
        Graphics g;
        sheet.drawTiles(g, batch, false, flags);
        fw::TileMesh whole;
        fw::decodeTiles(g, g.get_tileBatches()[0], matrix, 0.5, whole);

        std::vector<fw::TileVertex> alone;
        std::vector<double> scales;
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const Tile& t : tiles) {
            std::vector<double> record;
            recordOf(t, flags, record);
            Graphics one;
            sheet.drawTiles(one, record, false, flags);
            fw::TileMesh mesh;
            fw::decodeTiles(one, one.get_tileBatches()[0], matrix, 0.5, mesh);
            if (mesh.tileCount == 0) continue;
            ASSERT_EQ(mesh.tileCount, 1u);
            alone.insert(alone.end(), mesh.vertices.begin(), mesh.vertices.begin() + 4);
            scales.push_back(scaleOf(mesh, 0));
            minX = std::min(minX, mesh.bounds.x);
            minY = std::min(minY, mesh.bounds.y);
            maxX = std::max(maxX, mesh.bounds.get_right());
            maxY = std::max(maxY, mesh.bounds.get_bottom());
        }
        // Every layout draws the plain and moved tiles at least.
        ASSERT_GE(alone.size(), 4u * 5);
        ASSERT_EQ(whole.tileCount * 4, alone.size());
        EXPECT_EQ(std::memcmp(whole.vertices.data(), alone.data(), alone.size() * sizeof(fw::TileVertex)), 0);
        for (size_t i = 0; i < whole.tileCount; ++i) {
            EXPECT_TRUE(fw::sameScaleBand(scaleOf(whole, i), scales[i])) << "tile " << i;
        }
        EXPECT_EQ(whole.bounds.x, minX);
        EXPECT_EQ(whole.bounds.y, minY);
        EXPECT_NEAR(whole.bounds.get_right(), maxX, 1e-9);  // stored as a width: rounded
        EXPECT_NEAR(whole.bounds.get_bottom(), maxY, 1e-9);
    }
}

// Scale runs break only where the texel scale crosses a halving, so a batch of slightly varied
// scales goes out in one run per texture level.
TEST(Tiles, ScaleRunsBreakAtEachHalvingOfTheScale) {
    Tilesheet sheet(makeAtlas());
    struct Case {
        std::vector<double> scales;
        std::vector<size_t> runBegins;
    };
    const Case cases[] = {
        {{1, 0.9, 2, 0.55}, {0}},                    // all above one half: level 0
        {{1, 0.5, 0.3, 0.26, 0.25, 0.2}, {0, 1, 4}},  // 0.5 and 0.25 open the next band
        {{0.5, 0.5000001, 0.4}, {0, 1, 2}},          // just above one half is level 0 again
        {{0.3, 1, 0.3}, {0, 1, 2}},                  // back and forth: a run each
        {{0, 0, 1}, {0, 2}},                         // zero is a band of its own
    };
    for (const Case& c : cases) {
        std::vector<double> data;
        for (double s : c.scales) data.insert(data.end(), {0, 0, 0, 0, 8, 8, s, 0, 0, s});
        Graphics g;
        sheet.drawTiles(g, data, false, Tilesheet::TILE_RECT | Tilesheet::TILE_TRANS_2x2);
        fw::TileMesh mesh;
        fw::decodeTiles(g, g.get_tileBatches()[0], fw::Matrix(), 1, mesh);
        ASSERT_EQ(mesh.tileCount, c.scales.size());
        std::vector<size_t> begins;
        for (const fw::TileScaleRun& run : mesh.scaleRuns) begins.push_back(run.begin);
        EXPECT_EQ(begins, c.runBegins) << "first scale " << c.scales[0];
        for (const fw::TileScaleRun& run : mesh.scaleRuns) {
            EXPECT_EQ(run.scaleSquared, c.scales[run.begin] * c.scales[run.begin]);
        }
    }
}

TEST(Tiles, DecodingAgainAllocatesNothing) {
    Tilesheet sheet(makeAtlas());
    Graphics g;
    std::vector<double> data;
    for (int i = 0; i < 50; ++i) {
        double rec[] = {double(i), 0, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1};
        data.insert(data.end(), rec, rec + 14);
    }
    fw::TileMesh mesh;
    sheet.drawTiles(g, data, false, 60);
    fw::decodeTiles(g, g.get_tileBatches()[0], fw::Matrix(), 1, mesh);
    ASSERT_EQ(mesh.tileCount, 50u);
    const auto* vertices = mesh.vertices.data();
    const auto* indices = mesh.indices.data();
    const size_t vCap = mesh.vertices.capacity(), iCap = mesh.indices.capacity();
    const double* tileData = g.get_tileData().data();
    const size_t dataCap = g.get_tileData().capacity();
    const size_t commandCap = g.get_commands().capacity();
    for (int frame = 0; frame < 3; ++frame) {
        g.clear();
        sheet.drawTiles(g, data, false, 60, frame == 1 ? 14 * 20 : -1);  // a smaller frame in between
        fw::decodeTiles(g, g.get_tileBatches()[0], fw::Matrix(), 1, mesh);
    }
    EXPECT_EQ(mesh.tileCount, 50u);
    EXPECT_EQ(mesh.vertices.data(), vertices);
    EXPECT_EQ(mesh.indices.data(), indices);
    EXPECT_EQ(mesh.vertices.capacity(), vCap);
    EXPECT_EQ(mesh.indices.capacity(), iCap);
    EXPECT_EQ(g.get_tileData().data(), tileData);
    EXPECT_EQ(g.get_tileData().capacity(), dataCap);
    EXPECT_EQ(g.get_commands().capacity(), commandCap);
    // The index pattern is intact after reuse.
    EXPECT_EQ(mesh.indices[6 * 49 + 5], 4 * 49 + 3);
}

TEST(Tiles, PositiveRotationTurnsCounterClockwise) {
    auto atlas = std::make_shared<BitmapData>(4, 1, true, 0xFFFFFFFF);
    Tilesheet sheet(atlas);
    Graphics g;
    // Rect layout with rotation: x, y, rect, rotation.
    sheet.drawTiles(g, {5, 5, 0, 0, 4, 1, PI / 2}, false, Tilesheet::TILE_RECT | Tilesheet::TILE_ROTATION);
    auto out = render(g, 10, 10, 0);
    // The 4 x 1 strip now points up from (5, 5): pixels (5, 1)..(5, 4).
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            bool lit = x == 5 && y >= 1 && y <= 4;
            EXPECT_EQ(out->getPixel32(x, y) != 0, lit) << x << "," << y;
        }
    }
}

// Every record layout and blend mode, rendered and compared with a golden image.
TEST(Tiles, LayoutsAndBlendModesMatchGoldens) {
    auto atlas = makeAtlas();
    const double c = std::cos(PI / 6), s = std::sin(PI / 6);
    struct Case {
        const char* golden;
        int flags;
        bool smooth;
        std::vector<double> data;
        uint32_t background = 0xFF303030;
    };
    const int R = Tilesheet::TILE_RECT, O = Tilesheet::TILE_ORIGIN, T = Tilesheet::TILE_TRANS_2x2;
    const int SC = Tilesheet::TILE_SCALE, RO = Tilesheet::TILE_ROTATION, RGB = Tilesheet::TILE_RGB,
              A = Tilesheet::TILE_ALPHA;
    const std::vector<Case> cases = {
        // The engine's layout: plain, doubled, turned a quarter, mirrored, sheared, tinted, faded.
        {"tiles_engine_layout.png", 60, false,
         {2, 2, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1,
          14, 2, 0, 0, 8, 8, 2, 0, 0, 2, 1, 1, 1, 1,
          2, 28, 0, 0, 8, 8, 0, -1, 1, 0, 1, 1, 1, 1,
          44, 20, 0, 0, 8, 8, -2, 0, 0, 2, 1, 1, 1, 1,
          14, 24, 8, 0, 8, 8, 2, 0, 1, 2, 1, 0.5, 0, 1,
          32, 32, 8, 0, 8, 8, 1.5, 0, 0, 1.5, 0, 0.6, 1, 0.5}},
        {"tiles_rect_only.png", R, false, {1, 1, 0, 0, 8, 8, 12, 3, 16, 0, 8, 8, 30, 20, 4, 4, 8, 8}},
        {"tiles_rect_alpha.png", R | T | A, false, {4, 4, 0, 0, 8, 8, 3, 0, 0, 3, 0.5, 20, 20, 8, 0, 8, 8, 3, 0, 0, 3, 0.25}},
        {"tiles_rect_rgb.png", R | T | RGB, false, {4, 4, 8, 0, 8, 8, 2, 0, 0, 2, 1, 0, 0, 24, 24, 8, 0, 8, 8, 2, 0, 0, 2, 0, 1, 1}},
        {"tiles_origin_scale_rotation.png", R | O | SC | RO, false,
         {24, 24, 0, 0, 8, 8, 4, 4, 3, 0, 24, 24, 8, 0, 8, 8, 4, 4, 2, PI / 6, 10, 38, 0, 0, 8, 8, 0, 0, 1, PI}},
        {"tiles_origin_matrix.png", R | O | T, false,
         {24, 24, 0, 0, 8, 8, 4, 4, 2, 0, 0, 2, 24, 24, 8, 0, 8, 8, 4, 4, c, -s, s, c, 8, 40, 16, 0, 8, 8, 0, 8, 1, 0, 0, -1}},
        {"tiles_trans_matrix_rotation.png", R | T, false, {10, 24, 0, 0, 8, 8, 3 * c, -3 * s, 3 * s, 3 * c}},
        {"tiles_smooth.png", R | T, true, {2, 2, 8, 0, 8, 8, 2.5, 0, 0, 2.5, 24, 10, 0, 0, 8, 8, 2.5, 0.5, -0.5, 2.5}},
        {"tiles_blend_add.png", R | T | RGB | A | Tilesheet::TILE_BLEND_ADD, false,
         {0, 0, 16, 0, 8, 8, 6, 0, 0, 6, 1, 1, 1, 1, 4, 4, 8, 0, 8, 8, 4, 0, 0, 4, 1, 0.2, 0.2, 0.8}},
        {"tiles_blend_multiply.png", R | T | RGB | A | Tilesheet::TILE_BLEND_MULTIPLY, false,
         {0, 0, 16, 0, 8, 8, 6, 0, 0, 6, 1, 1, 1, 1, 4, 4, 0, 0, 8, 8, 4, 0, 0, 4, 1, 1, 1, 0.8}, 0xFFC0C0C0},
        {"tiles_blend_screen.png", R | T | RGB | A | Tilesheet::TILE_BLEND_SCREEN, false,
         {0, 0, 16, 0, 8, 8, 6, 0, 0, 6, 1, 1, 1, 1, 4, 4, 0, 0, 8, 8, 4, 0, 0, 4, 1, 1, 1, 0.8}},
    };
    for (const Case& k : cases) {
        Tilesheet sheet(atlas);
        Graphics g;
        sheet.drawTiles(g, k.data, k.smooth, k.flags);
        auto out = render(g, 48, 48, k.background);
        EXPECT_TRUE(testsupport::matchesGolden(*out, std::string("platform/") + k.golden)) << k.golden;
    }
}

// Tiles registered with addTileRect, drawn by id about their centre points.
TEST(Tiles, IdRecordsDrawAboutTheirCentre) {
    auto atlas = makeAtlas();
    Tilesheet sheet(atlas);
    fw::Point centre(4, 4);
    EXPECT_EQ(sheet.addTileRect(fw::Rectangle(0, 0, 8, 8), &centre), 0);
    EXPECT_EQ(sheet.addTileRect(fw::Rectangle(8, 0, 8, 8)), 1);
    EXPECT_EQ(sheet.get_numTiles(), 2);
    Graphics g;
    const int flags = Tilesheet::TILE_SCALE | Tilesheet::TILE_ROTATION | Tilesheet::TILE_RGB | Tilesheet::TILE_ALPHA;
    sheet.drawTiles(g, {12, 12, 0, 2, PI / 4, 1, 1, 1, 1, 28, 28, 1, 2, 0, 1, 0.2, 0.2, 0.7, 40, 6, 0, 1, -PI / 2, 1, 1, 1, 1},
                    false, flags);
    sheet.drawTiles(g, {40, 38, 1, 2, 38, 0}, false, 0);  // bare ids: x, y, id
    auto out = render(g);
    EXPECT_TRUE(testsupport::matchesGolden(*out, "platform/tiles_by_id.png"));
    // The turned tile's centre stays at (12, 12): the quadrant of its middle touches it.
    EXPECT_NE(out->getPixel32(12, 12), 0xFF303030u);
}

// ---- Tiles written as quads ----

constexpr int ENGINE_LAYOUT = 60;  // rectangle, 2x2 matrix, colour, alpha: 14 floats

using testsupport::quadsOf;

// Tiles exercising what the engine draws: plain, doubled, turned, mirrored, sheared, tinted, faded.
const std::vector<double> ENGINE_TILES = {
    2, 2, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1,
    14, 2, 0, 0, 8, 8, 2, 0, 0, 2, 1, 1, 1, 1,
    2, 28, 0, 0, 8, 8, 0, -1, 1, 0, 1, 1, 1, 1,
    44, 20, 0, 0, 8, 8, -2, 0, 0, 2, 1, 1, 1, 1,
    14, 24, 8, 0, 8, 8, 2, 0, 1, 2, 1, 0.5, 0, 1,
    32, 32, 8, 0, 8, 8, 1.5, 0, 0, 1.5, 0, 0.6, 1, 0.5};

// The same tiles drawn as quads give the record goldens, pixel for pixel: both renderers draw
// what decodeTiles gives, so this covers the window's path for the engine's images.
TEST(TileQuads, DrawTheGoldensOfTheirRecords) {
    auto atlas = makeAtlas();
    struct Case {
        const char* golden;
        int blend;
        std::vector<double> data;
        uint32_t background = 0xFF303030;
    };
    const std::vector<Case> cases = {
        {"tiles_engine_layout.png", 0, ENGINE_TILES},
        {"tiles_blend_add.png", Tilesheet::TILE_BLEND_ADD,
         {0, 0, 16, 0, 8, 8, 6, 0, 0, 6, 1, 1, 1, 1, 4, 4, 8, 0, 8, 8, 4, 0, 0, 4, 1, 0.2, 0.2, 0.8}},
        {"tiles_blend_multiply.png", Tilesheet::TILE_BLEND_MULTIPLY,
         {0, 0, 16, 0, 8, 8, 6, 0, 0, 6, 1, 1, 1, 1, 4, 4, 0, 0, 8, 8, 4, 0, 0, 4, 1, 1, 1, 0.8}, 0xFFC0C0C0},
    };
    for (const Case& c : cases) {
        Tilesheet sheet(atlas);
        Graphics g;
        fw::TileQuads quads = quadsOf(c.data, *atlas);
        sheet.drawQuadsSwap(g, quads, false, c.blend);
        EXPECT_TRUE(quads.empty());
        ASSERT_EQ(g.get_tileBatches().size(), 1u);
        EXPECT_TRUE(g.get_tileBatches()[0].quads);
        auto target = std::make_shared<BitmapData>(48, 48, true, c.background);
        fw::Rasterizer::renderGraphics(*target, g, fw::RenderState{});
        EXPECT_TRUE(testsupport::matchesGolden(*target, std::string("platform/") + c.golden)) << c.golden;
    }
}

// Decoding quads through the caller's matrix and alpha gives what decoding the records through
// them gives: the same tiles kept and cut, positions to float precision, the same colours (alpha
// within a step), texture coordinates, bounds and texture bands.
TEST(TileQuads, DecodeThroughAMatrixLikeTheRecords) {
    auto atlas = makeAtlas();
    std::vector<double> records = ENGINE_TILES;
    // Scales around the band edges, a far tile and one that only a big matrix carries away.
    for (double s : {0.5, 0.3, 0.26, 0.25, 0.2, 1.0}) records.insert(records.end(), {10, 10, 0, 0, 8, 8, s, 0, 0, s, 1, 1, 1, 1});
    records.insert(records.end(), {5e8, 0, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1});
    records.insert(records.end(), {2e9, 0, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1});
    const double c = std::cos(0.5), s = std::sin(0.5);
    struct Case {
        fw::Matrix matrix;
        double alpha;
        bool borrowed;
    };
    const Case cases[] = {
        {fw::Matrix(), 1, true},
        {fw::Matrix(), 0.5, false},
        {fw::Matrix(1, 0, 0, 1, 3.25, -7), 1, false},
        {fw::Matrix(0.5, 0, 0, 0.5, 0, 0), 1, false},
        {fw::Matrix(1.7 * c, 1.7 * s, -1.7 * s, 1.7 * c, 10, 4), 0.75, false},
        {fw::Matrix(3, 0, 0.5, 1, 0, 0), 1, false},  // sheared, and the tile at 5e8 goes far
    };
    Tilesheet sheet(atlas);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "matrix a " << k.matrix.a << " c " << k.matrix.c << " tx " << k.matrix.tx
                                        << " alpha " << k.alpha);
        Graphics g;
        sheet.drawTiles(g, records, false, ENGINE_LAYOUT);
        fw::TileQuads quads = quadsOf(records, *atlas);
        sheet.drawQuadsSwap(g, quads, false, 0);
        fw::TileMesh want, got;
        fw::decodeTiles(g, g.get_tileBatches()[0], k.matrix, k.alpha, want);
        fw::decodeTiles(g, g.get_tileBatches()[1], k.matrix, k.alpha, got);
        EXPECT_EQ(got.borrowed != nullptr, k.borrowed);
        ASSERT_EQ(got.tileCount, want.tileCount);
        ASSERT_GT(got.tileCount, 0u);
        const fw::TileVertex* a = want.vertexData();
        const fw::TileVertex* b = got.vertexData();
        for (size_t i = 0; i < got.vertexCount; ++i) {
            const double tolerance = 1e-6 * std::max(1.0, std::abs(double(a[i].x)) + std::abs(double(a[i].y)));
            EXPECT_NEAR(b[i].x, a[i].x, tolerance) << "vertex " << i;
            EXPECT_NEAR(b[i].y, a[i].y, tolerance) << "vertex " << i;
            EXPECT_EQ(b[i].u, a[i].u);
            EXPECT_EQ(b[i].v, a[i].v);
            EXPECT_EQ(std::memcmp(&b[i].r, &a[i].r, 3), 0) << "vertex " << i;
            EXPECT_NEAR(b[i].a, a[i].a, 1) << "vertex " << i;
        }
        // Quads hold float positions: the bounds agree to float precision.
        for (auto edge : {&fw::Rectangle::get_left, &fw::Rectangle::get_top, &fw::Rectangle::get_right,
                          &fw::Rectangle::get_bottom}) {
            const double w = (want.bounds.*edge)(), h = (got.bounds.*edge)();
            EXPECT_NEAR(h, w, 1e-6 * std::max(1.0, std::abs(w)));
        }
        // Every tile gets the texture band the records give it.
        auto bandOf = [](const fw::TileMesh& m, size_t tile) {
            double s2 = 0;
            for (const fw::TileScaleRun& run : m.scaleRuns)
                if (run.begin <= tile) s2 = run.scaleSquared;
            return s2;
        };
        for (size_t t = 0; t < got.tileCount; ++t) {
            EXPECT_TRUE(fw::sameScaleBand(bandOf(got, t), bandOf(want, t)))
                << "tile " << t << ": " << bandOf(got, t) << " against " << bandOf(want, t);
        }
    }
}

TEST(TileQuads, ColoursPackLikeTheDecoderRoundsThem) {
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {0, 1, 0.5, 0.25, 1.0 / 255, 0.499 / 255, 0.501 / 255, -3, 7, NaN, 0.9999};
    for (double r : values) {
        for (double a : values) {
            const uint32_t packed = fw::packTileColor(r, 0.5, a, r);
            const uint32_t want = uint32_t(fw::tileColorByte(r)) | uint32_t(fw::tileColorByte(0.5)) << 8 |
                                  uint32_t(fw::tileColorByte(a)) << 16 | uint32_t(fw::tileColorByte(r)) << 24;
            EXPECT_EQ(packed, want) << r << " " << a;
        }
    }
}

// A borrowed mesh is read only: making it the mesh's own copies it, and changing the copy leaves
// the batch alone (the SDL renderer premultiplies colours in place for some blends).
TEST(TileQuads, OwningABorrowedMeshCopiesIt) {
    auto atlas = makeAtlas();
    Tilesheet sheet(atlas);
    Graphics g;
    fw::TileQuads quads = quadsOf(ENGINE_TILES, *atlas);
    sheet.drawQuadsSwap(g, quads, false, 0);
    fw::TileMesh mesh;
    fw::decodeTiles(g, g.get_tileBatches()[0], fw::Matrix(), 1, mesh);
    ASSERT_NE(mesh.borrowed, nullptr);
    const fw::TileVertex* batch = mesh.borrowed;
    const uint8_t before = batch[0].r;
    fw::TileVertex* own = mesh.ownVertices();
    EXPECT_NE(own, batch);
    EXPECT_EQ(mesh.vertexData(), own);
    EXPECT_EQ(std::memcmp(own, batch, mesh.vertexCount * sizeof(fw::TileVertex)), 0);
    own[0].r = uint8_t(before + 1);
    EXPECT_EQ(batch[0].r, before);
}

// The band of a texel scale, worked out from its bits, against the plain arithmetic: at, just
// above and just below every power of two, down through the subnormal numbers.
TEST(TileQuads, ScaleBandsAtEveryPowerOfTwo) {
    auto reference = [](double s2) -> std::pair<double, double> {
        if (s2 > 0.25) return {0.25, INFINITY};
        const int e = std::ilogb(s2);
        int k = s2 == std::ldexp(1.0, e) ? e : e + 1;
        if (k & 1) ++k;
        return {std::ldexp(1.0, k - 2), std::ldexp(1.0, k)};
    };
    for (int n = -4; n <= 1074; ++n) {
        const double p = std::ldexp(1.0, -n);
        for (double s2 : {p, std::nextafter(p, 0.0), std::nextafter(p, 1.0), p * 1.5}) {
            if (!(s2 > 0)) continue;
            const fw::TileScaleBand band = fw::TileScaleBand::of(s2);
            const auto [lo, hi] = reference(s2);
            EXPECT_EQ(band.lo, lo) << s2;
            EXPECT_EQ(band.hi, hi) << s2;
            EXPECT_TRUE(band.holds(s2)) << s2;
        }
    }
    EXPECT_FALSE(fw::TileScaleBand::of(0).holds(0));
    EXPECT_FALSE(fw::TileScaleBand::of(std::nan("")).holds(0.5));
}

} // namespace
