/*
 * Tests the vector drawing path from Graphics commands to pixels. buildVectorPaths flattens
 * commands into points, contours and fill items, triangulate turns an item into triangles, and
 * Rasterizer::renderGraphics paints anti-aliased coverage into a BitmapData. Areas are checked
 * both from the triangles and from the summed alpha of rendered pixels, and single pixels are
 * checked where fills, strokes and hairlines meet pixel edges. Further tests cover extreme
 * coordinates, clear, bounds and a golden image.
 */
#include "platform/display/Graphics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/display/BitmapData.hpp"
#include "platform/render/PathTessellator.hpp"
#include "platform/render/Rasterizer.hpp"
#include "support/GoldenImage.hpp"

namespace {

using fw::BitmapData;
using fw::Graphics;
using fw::Matrix;
using fw::PathPoint;


// Sums the absolute area of each triangle in a flat list of vertex triples, as half the cross
// product of two edges. Vertices past the last full triple are ignored, and overlapping triangles
// count twice.
double triangleArea(const std::vector<PathPoint>& t) {
    double sum = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        sum += std::abs((t[i + 1].x - t[i].x) * (t[i + 2].y - t[i].y) - (t[i + 2].x - t[i].x) * (t[i + 1].y - t[i].y)) / 2;
    }
    return sum;
}

// Sum of alpha over the bitmap, in pixels of full coverage.
double coveredArea(const BitmapData& b) {
    double sum = 0;
    for (int y = 0; y < b.get_height(); ++y)
        for (int x = 0; x < b.get_width(); ++x) sum += (b.getPixel32(x, y) >> 24) / 255.0;
    return sum;
}

std::shared_ptr<BitmapData> renderShapes(const Graphics& g, int w, int h, const Matrix& m = Matrix()) {
    // The target starts with every pixel 0, so any alpha found afterwards came from the drawing.
    auto target = std::make_shared<BitmapData>(w, h, true, 0);
    fw::RenderState state;
    state.matrix = m;
    fw::Rasterizer::renderGraphics(*target, g, state);
    return target;
}

// The triangles (SDL path) and the anti-aliased coverage (software path) both cover the shape's area.
TEST(Graphics, TrianglesAndCoverageMatchTheShapeArea) {
    struct Case {
        const char* name;
        std::function<void(Graphics&)> draw;
        double area;
        double tolerance;
    };
    // Expected areas: rect 10 × 5 = 50; hole 400 - 25 = 375; ellipse with semi-axes 12 and 6. The
    // round rect with 8-wide corners loses four 4 × 4 squares minus their quarter circles, 64 -
    // 16π. The open right triangle is 10 × 10 / 2 = 50.
    const Case cases[] = {
        {"rect", [](Graphics& g) { g.beginFill(0xFFFFFF); g.drawRect(2, 3, 10, 5); }, 50, 1e-9},
        {"hole by even-odd", [](Graphics& g) { g.beginFill(0xFFFFFF); g.drawRect(2, 2, 20, 20); g.drawRect(7, 7, 5, 5); }, 375, 1e-9},
        {"circle", [](Graphics& g) { g.beginFill(0xFFFFFF); g.drawCircle(16, 16, 10); }, std::numbers::pi * 100, 1.0},
        {"ellipse", [](Graphics& g) { g.beginFill(0xFFFFFF); g.drawEllipse(2, 4, 24, 12); }, std::numbers::pi * 12 * 6, 1.0},
        {"round rect", [](Graphics& g) { g.beginFill(0xFFFFFF); g.drawRoundRect(2, 2, 20, 10, 8); },
         200 - (64 - 16 * std::numbers::pi), 0.5},
        {"pentagram, even-odd leaves the centre empty",
         [](Graphics& g) {
             g.beginFill(0xFFFFFF);
             for (int i = 0; i <= 5; ++i) {
                 // Steps of 4π/5 visit every second vertex of a pentagon, and i = 5 returns to the
                 // first point, drawing the self-crossing star.
                 double t = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
                 if (i == 0) g.moveTo(16 + 14 * std::cos(t), 16 + 14 * std::sin(t));
                 else g.lineTo(16 + 14 * std::cos(t), 16 + 14 * std::sin(t));
             }
         },
         // five point triangles: total star area minus the inner pentagon
         0, 0},
        {"open path closes implicitly", [](Graphics& g) { g.beginFill(0xFFFFFF); g.moveTo(0, 0); g.lineTo(10, 0); g.lineTo(10, 10); }, 50, 1e-9},
    };
    // Pentagram with circumradius R: inner pentagon radius r = R * cos(72°) / cos(36°).
    const double R = 14, r = R * std::cos(2 * std::numbers::pi / 5) / std::cos(std::numbers::pi / 5);
    // Ten triangles from the centre, each with sides R and r meeting at 36°.
    const double starArea = 5 * R * r * std::sin(std::numbers::pi / 5);  // the star outline's area
    // A regular pentagon with circumradius r.
    const double pentagon = 2.5 * r * r * std::sin(2 * std::numbers::pi / 5);
    for (const Case& c : cases) {
        double expected = c.area, tolerance = c.tolerance;
        // An area of 0 marks the pentagram case, whose expected value is computed above.
        if (expected == 0) { expected = starArea - pentagon; tolerance = 1e-6; }
        Graphics g;
        c.draw(g);
        fw::VectorPaths paths;
        // Each case draws one fill, so exactly one item must come out.
        fw::buildVectorPaths(g, Matrix(), paths, 0.05);
        ASSERT_EQ(paths.items.size(), 1u) << c.name;
        std::vector<PathPoint> tris;
        fw::triangulate(paths, paths.items[0], tris);
        EXPECT_NEAR(triangleArea(tris), expected, tolerance) << c.name;
        // Rendered coverage is allowed at least 1% of the area, since edge pixels carry partial
        // alpha.
        EXPECT_NEAR(coveredArea(*renderShapes(g, 32, 32)), expected, std::max(tolerance, expected * 0.01)) << c.name;
    }
}

TEST(Graphics, NonZeroFillsTheCentreOfASelfCrossingPath) {
    fw::VectorPaths paths;
    const double R = 14, r = R * std::cos(2 * std::numbers::pi / 5) / std::cos(std::numbers::pi / 5);
    for (int i = 0; i < 5; ++i) {
        double t = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        paths.points.push_back({16 + R * std::cos(t), 16 + R * std::sin(t)});
    }
    // One contour over all five points, with no repeated closing point, filled non-zero.
    paths.contours.push_back({0, 5});
    fw::VectorItem item;
    item.rule = fw::FillRule::NON_ZERO;
    item.contourEnd = 1;
    std::vector<PathPoint> tris;
    fw::triangulate(paths, item, tris);
    // Non-zero also fills the inner pentagon, so the whole star outline's area is expected.
    EXPECT_NEAR(triangleArea(tris), 5 * R * r * std::sin(std::numbers::pi / 5), 1e-6);
}

TEST(Graphics, AlignedFillsAreExactAndEdgesAreAntiAliased) {
    Graphics g;
    g.beginFill(0x336699, 1);
    g.drawRect(1, 1, 3, 2);
    g.beginFill(0xFFFFFF, 1);
    g.drawRect(5.5, 1, 2, 1);  // half pixels at both ends
    auto out = renderShapes(g, 8, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            // Integer-aligned edges give only full or empty pixels; the loop stops before x = 5,
            // where the second rect starts.
            EXPECT_EQ(out->getPixel32(x, y), inside ? 0xFF336699u : 0u) << x << "," << y;
        }
    }
    // 0x80 is half coverage: x 5.5 to 7.5 covers half of pixel 5, all of pixel 6 and half of pixel
    // 7.
    EXPECT_EQ(out->getPixel32(5, 1), 0x80FFFFFFu);
    EXPECT_EQ(out->getPixel32(6, 1), 0xFFFFFFFFu);
    EXPECT_EQ(out->getPixel32(7, 1), 0x80FFFFFFu);
}

TEST(Graphics, StrokesCoverEachPixelOnceAndLieAboveTheirFill) {
    // A path that doubles back over itself: a translucent stroke must not get darker where it overlaps.
    Graphics g;
    g.lineStyle(2, 0xFF0000, 0.5);
    g.moveTo(2, 5);
    g.lineTo(14, 5);
    g.lineTo(4, 5.01);
    auto out = renderShapes(g, 16, 10);
    // Both passes of the path cover these pixels, yet alpha stays at 0x80, the stroke's own 0.5,
    // instead of building up.
    EXPECT_EQ(out->getPixel32(8, 4) >> 24, 0x80u);
    EXPECT_EQ(out->getPixel32(8, 5) >> 24, 0x80u);

    Graphics h;
    h.beginFill(0x0000FF);
    h.lineStyle(2, 0xFF0000, 1);
    h.drawRect(2, 2, 8, 8);
    h.endFill();
    // The 2-wide stroke centred on x = 2 covers pixels 1 and 2, while the fill starts at pixel 2.
    auto framed = renderShapes(h, 12, 12);
    EXPECT_EQ(framed->getPixel32(2, 5), 0xFFFF0000u);  // the stroke's inner half is over the fill
    EXPECT_EQ(framed->getPixel32(5, 5), 0xFF0000FFu);
    EXPECT_EQ(framed->getPixel32(0, 5), 0u);
}

TEST(Graphics, HairlinesStayOnePixelWideUnderScale) {
    Graphics g;
    g.lineStyle(0, 0xFFFFFF, 1);
    g.moveTo(0, 1);
    g.lineTo(4, 1);
    auto out = renderShapes(g, 20, 10, Matrix(4, 0, 0, 4, 0, 0.5));  // the line lands on y = 4.5
    EXPECT_NEAR(coveredArea(*out), 16 + 1, 1.2);  // 16 pixels long, round caps add about a pixel
    // Under 4 × scale a width-0 line still covers a single pixel row, row 4 here.
    EXPECT_EQ(out->getPixel32(8, 4), 0xFFFFFFFFu);
    EXPECT_EQ(out->getPixel32(8, 3), 0u);
    EXPECT_EQ(out->getPixel32(8, 5), 0u);
}

// Coordinates far outside the integer range, or not numbers at all, are drawn (or skipped)
// without undefined conversions and without unbounded subdivision.
TEST(Graphics, HugeAndNonFiniteCoordinatesStayBounded) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const std::function<void(Graphics&)> cases[] = {
        [](Graphics& g) { g.moveTo(0, 0); g.curveTo(5e153, 0, 0, 10); },
        [&](Graphics& g) { g.moveTo(0, 0); g.curveTo(inf, nan, 3, 4); },
        [](Graphics& g) { g.drawCircle(8, 8, 1e300); },
        [&](Graphics& g) { g.drawCircle(8, 8, inf); },
        [&](Graphics& g) { g.drawCircle(nan, 8, 4); },
        [](Graphics& g) { g.drawEllipse(-1e200, 0, 4e200, 1e-300); },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (bool stroke : {false, true}) {
            Graphics g;
            if (stroke) g.lineStyle(2, 0xFFFFFF, 1);
            else g.beginFill(0xFFFFFF);
            cases[i](g);
            fw::VectorPaths paths;
            fw::buildVectorPaths(g, Matrix(), paths, 0.05);
            // However extreme the input, flattening must yield at most 4096 points.
            EXPECT_LE(paths.points.size(), 4096u) << "case " << i;
            for (const auto& item : paths.items) {
                std::vector<PathPoint> tris;
                // Triangulating and rendering have no result to check here; they only have to
                // finish.
                fw::triangulate(paths, item, tris);
            }
            renderShapes(g, 16, 16);
        }
    }
}

TEST(Graphics, ClearEmptiesAndKeepsCapacity) {
    Graphics g;
    g.beginFill(0xFF0000);
    g.drawCircle(5, 5, 5);
    // Recorded before clear to show that the command storage is kept, not released.
    const size_t capacity = g.get_commands().capacity();
    const uint64_t version = g.get_version();
    g.clear();
    EXPECT_TRUE(g.isEmpty());
    // The version must change even though the result is empty.
    EXPECT_NE(g.get_version(), version);
    EXPECT_EQ(g.get_commands().capacity(), capacity);
    EXPECT_TRUE(g.getBounds().isEmpty());
    EXPECT_EQ(coveredArea(*renderShapes(g, 10, 10)), 0);
}

TEST(Graphics, BoundsIncludeHalfTheLineWidth) {
    Graphics g;
    g.lineStyle(4, 0);
    g.drawRect(10, 20, 30, 40);
    fw::Rectangle b = g.getBounds();
    // Half of the width 4 extends on each side: 10 - 2 = 8 and 30 + 4 = 34.
    EXPECT_EQ(b.x, 8);
    EXPECT_EQ(b.y, 18);
    EXPECT_EQ(b.width, 34);
    EXPECT_EQ(b.height, 44);
}

TEST(Graphics, ShapesMatchGolden) {
    Graphics g;
    g.beginFill(0xFF8800, 1);
    g.drawCircle(12, 12, 9);
    g.endFill();
    g.beginFill(0x2266FF, 0.7);
    g.drawRoundRect(26, 4, 30, 18, 10);
    g.drawEllipse(32, 9, 18, 8);  // a hole by even-odd
    g.endFill();
    // The three strokes try different cap and joint pairs; the last line has width 0, a hairline.
    g.lineStyle(3, 0xFFFFFF, 1, false, fw::LineScaleMode::NORMAL, fw::CapsStyle::ROUND, fw::JointStyle::MITER);
    g.moveTo(4, 44);
    g.lineTo(14, 30);
    g.lineTo(24, 44);
    g.lineStyle(3, 0x66FF66, 1, false, fw::LineScaleMode::NORMAL, fw::CapsStyle::NONE, fw::JointStyle::BEVEL);
    g.moveTo(28, 44);
    g.lineTo(38, 30);
    g.lineTo(48, 44);
    g.lineStyle(3, 0xFF66FF, 1, false, fw::LineScaleMode::NORMAL, fw::CapsStyle::SQUARE, fw::JointStyle::ROUND);
    g.moveTo(52, 44);
    g.curveTo(58, 22, 62, 44);
    g.lineStyle(0, 0xFFFF00, 1);
    g.moveTo(2, 58);
    g.lineTo(62, 50);
    // The target starts opaque, unlike the cleared target of renderShapes.
    auto out = std::make_shared<BitmapData>(64, 64, true, 0xFF202020);
    fw::Rasterizer::renderGraphics(*out, g, fw::RenderState{});
    // matchesGolden compares the render with the stored reference image named here.
    EXPECT_TRUE(testsupport::matchesGolden(*out, "platform/vector_shapes.png"));
}

} // namespace
