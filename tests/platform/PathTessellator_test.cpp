#include "platform/render/PathTessellator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/display/Graphics.hpp"

namespace {

using fw::FillRule;
using fw::PathPoint;
using fw::VectorItem;
using fw::VectorPaths;

// Winding number of (x, y) around the item's contours.
int windingOfPoint(const VectorPaths& paths, const VectorItem& item, double x, double y) {
    int winding = 0;
    for (size_t c = item.contourBegin; c < item.contourEnd; ++c) {
        const fw::PathContour& pc = paths.contours[c];
        const size_t n = pc.end - pc.begin;
        for (size_t i = 0; i < n; ++i) {
            const PathPoint& a = paths.points[pc.begin + i];
            const PathPoint& b = paths.points[pc.begin + (i + 1) % n];
            double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
            if (a.y <= y && b.y > y && side > 0) ++winding;
            if (a.y > y && b.y <= y && side < 0) --winding;
        }
    }
    return winding;
}

// How many of the triangles have (x, y) strictly inside.
int trianglesOverPoint(const std::vector<PathPoint>& t, double x, double y) {
    int count = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        auto side = [&](const PathPoint& a, const PathPoint& b) {
            return (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
        };
        double s0 = side(t[i], t[i + 1]), s1 = side(t[i + 1], t[i + 2]), s2 = side(t[i + 2], t[i]);
        if ((s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0)) ++count;
    }
    return count;
}

struct SampleResult {
    int inside = 0, outside = 0, wrong = 0;
};

// Samples a steps x steps grid over the box (offset so that no sample lies on a whole or half
// coordinate): a point inside under the rule must lie in exactly one triangle, one outside in none.
SampleResult sampleCoverage(const VectorPaths& paths, const VectorItem& item, const std::vector<PathPoint>& tris,
                            double x0, double y0, double x1, double y1, int steps) {
    SampleResult r;
    for (int j = 0; j < steps; ++j) {
        for (int i = 0; i < steps; ++i) {
            double x = x0 + (x1 - x0) * (i + 0.3819) / steps, y = y0 + (y1 - y0) * (j + 0.6180) / steps;
            int w = windingOfPoint(paths, item, x, y);
            bool in = item.rule == FillRule::EVEN_ODD ? (w & 1) != 0 : w != 0;
            (in ? r.inside : r.outside) += 1;
            if (trianglesOverPoint(tris, x, y) != (in ? 1 : 0)) ++r.wrong;
        }
    }
    return r;
}

// Pairs of edges that cross, counted one by one.
size_t crossingPairs(const VectorPaths& paths, const VectorItem& item) {
    std::vector<std::pair<PathPoint, PathPoint>> edges;
    for (size_t c = item.contourBegin; c < item.contourEnd; ++c) {
        const fw::PathContour& pc = paths.contours[c];
        for (size_t i = pc.begin; i < pc.end; ++i) {
            edges.push_back({paths.points[i], paths.points[i + 1 < pc.end ? i + 1 : pc.begin]});
        }
    }
    auto side = [](const PathPoint& a, const PathPoint& b, const PathPoint& p) {
        double s = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        return (s > 0) - (s < 0);
    };
    size_t count = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const auto &e = edges[i], &f = edges[j];
            if (side(e.first, e.second, f.first) * side(e.first, e.second, f.second) < 0 &&
                side(f.first, f.second, e.first) * side(f.first, f.second, e.second) < 0) {
                ++count;
            }
        }
    }
    return count;
}

VectorPaths contoursOf(const std::vector<std::vector<PathPoint>>& contours) {
    VectorPaths paths;
    for (const auto& c : contours) {
        size_t begin = paths.points.size();
        paths.points.insert(paths.points.end(), c.begin(), c.end());
        paths.contours.push_back({begin, paths.points.size()});
    }
    return paths;
}

} // namespace

// Each shape under both rules: self-crossing, holes wound either way, edges along one line,
// shared and repeated points, horizontal edges and pieces with no area.
TEST(PathTessellator, TrianglesCoverExactlyTheFilledPoints) {
    // A fixed jumble of 24 points crossing itself many times.
    std::vector<PathPoint> jumble;
    uint32_t seed = 12345;
    for (int i = 0; i < 24; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double x = (seed >> 8) % 1000 / 25.0;
        seed = seed * 1664525u + 1013904223u;
        jumble.push_back({x, (seed >> 8) % 1000 / 25.0});
    }
    const struct {
        const char* name;
        std::vector<std::vector<PathPoint>> contours;
    } cases[] = {
        {"pentagram", {{{20, 2}, {31, 36}, {2, 15}, {38, 15}, {9, 36}}}},
        {"hole wound the same way", {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}}},
        {"hole wound the other way", {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{10, 10}, {10, 30}, {30, 30}, {30, 10}}}},
        {"bow tie", {{{0, 0}, {40, 40}, {40, 0}, {0, 40}}}},
        {"squares sharing an edge, one overlapping",
         {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{20, 0}, {40, 0}, {40, 20}, {20, 20}}, {{10, 10}, {30, 10}, {30, 40}, {10, 40}}}},
        {"edges along one line, repeated points, a spike",
         {{{0, 0}, {10, 10}, {10, 10}, {20, 20}, {30, 10}, {20, 20}, {40, 40}, {0, 40}, {0, 20}, {0, 30}}}},
        {"a fan of spokes through one point",
         {{{20, 20}, {40, 25}, {40, 30}, {20, 20}, {0, 35}, {5, 40}, {20, 20}, {10, 0}, {0, 0}, {20, 20}, {40, 0}, {35, 0}}}},
        {"no area at all", {{{0, 0}, {20, 20}, {40, 40}}, {{5, 5}, {5, 5}, {5, 5}}}},
        {"jumble", {jumble}},
    };
    for (const auto& c : cases) {
        VectorPaths paths = contoursOf(c.contours);
        for (FillRule rule : {FillRule::EVEN_ODD, FillRule::NON_ZERO}) {
            VectorItem item;
            item.rule = rule;
            item.contourEnd = paths.contours.size();
            std::vector<PathPoint> tris;
            fw::triangulate(paths, item, tris);
            SampleResult r = sampleCoverage(paths, item, tris, -1, -1, 41, 41, 32);
            EXPECT_EQ(r.wrong, 0) << c.name << (rule == FillRule::EVEN_ODD ? ", even-odd" : ", non-zero");
        }
    }
}

// Teeth of different lengths hanging from a bar: a quarter of the points lie on every scan line,
// and no edges cross. Cutting the whole outline at every vertex would give teeth squared pieces.
TEST(PathTessellator, TrianglesGrowWithEdgesNotWithEdgesTimesVertices) {
    const int teeth = 200;
    std::vector<PathPoint> comb = {{0, -10}, {4.0 * teeth, -10}};
    for (int i = teeth - 1; i >= 0; --i) {
        double bottom = 10 + (i * 73) % teeth;
        comb.insert(comb.end(), {{4.0 * i + 2, 0}, {4.0 * i + 2, bottom}, {4.0 * i, bottom}, {4.0 * i, 0}});
    }
    VectorPaths paths = contoursOf({comb});
    VectorItem item;
    item.contourEnd = 1;
    std::vector<PathPoint> tris;
    fw::triangulate(paths, item, tris);
    EXPECT_LE(tris.size() / 3, 6 * comb.size());
    SampleResult r = sampleCoverage(paths, item, tris, -1, -11, 4.0 * teeth + 1, teeth + 11.0, 24);
    EXPECT_EQ(r.wrong, 0);
    EXPECT_GT(r.inside, 0);
    EXPECT_GT(r.outside, 0);
}

// A fuzzer's input: a circle of radius 4.8 stroked 255 px wide (the widest a line gets), whose
// 392 outline points are strips that nearly all cross one another around the centre. It took
// about half a CPU-second to cut into 550,000 triangles.
TEST(PathTessellator, WideStrokeOfATinyCircle) {
    fw::Graphics g;
    g.lineStyle(3.8032407418054723e-231, 2186399246, 5, true, fw::LineScaleMode::NORMAL, fw::CapsStyle::NONE,
                fw::JointStyle::BEVEL, -46);
    g.drawRect(-1.1655535480901403e-88, 72.288283215761453, -1.1655535480901393e-88, -64);
    g.lineStyle(3.6385650990660536e+56, 634050570, 0.00015191735715676789, true, fw::LineScaleMode::NORMAL,
                fw::CapsStyle::ROUND, fw::JointStyle::MITER, -38.835733425888918);
    g.endFill();
    g.drawCircle(-64, 28, 4.7995617685372025);
    g.beginFill(1313492623, -73.935772600816563);
    g.endFill();
    g.moveTo(9.9643748560688691e+212, -9);
    VectorPaths paths;
    fw::buildVectorPaths(g, fw::Matrix(), paths, 0.01);
    ASSERT_EQ(paths.items.size(), 1u);
    ASSERT_EQ(paths.points.size(), 392u);
    const VectorItem& item = paths.items[0];
    std::vector<PathPoint> tris;
    fw::triangulate(paths, item, tris);
    EXPECT_LE(tris.size() / 3, 6 * (paths.points.size() + crossingPairs(paths, item)));
    SampleResult r = sampleCoverage(paths, item, tris, -204, -112, 76, 168, 12);
    EXPECT_EQ(r.wrong, 0);
    EXPECT_GT(r.inside, 0);
    EXPECT_GT(r.outside, 0);
}
