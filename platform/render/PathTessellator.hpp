#pragma once
// Turns the vector commands of a Graphics into device-space polygons (curves flattened, strokes
// widened into quads with round or mitred joins and caps), and polygons into triangles. Shared by
// the SDL backend (which draws the triangles) and the software rasteriser (which fills the
// polygons with anti-aliasing).
//
// Everything is produced after the caller's matrix, so flattening tolerance and hairlines are
// in device pixels. Buffers are reused: reset() keeps capacity.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/Graphics.hpp"
#include "platform/geom/Matrix.hpp"

namespace fw {

enum class FillRule : uint8_t { EVEN_ODD, NON_ZERO };

struct PathPoint {
    double x = 0, y = 0;
};

// A closed polygon: points [begin, end) of VectorPaths::points.
struct PathContour {
    size_t begin = 0, end = 0;
};

// One thing to draw, in order: a filled set of contours, or a tile batch of the Graphics.
struct VectorItem {
    enum Kind : uint8_t { FILL, STROKE, TILES };
    Kind kind = FILL;
    uint32_t color = 0;          // 0xRRGGBB
    double alpha = 1;
    FillRule rule = FillRule::EVEN_ODD;
    size_t contourBegin = 0, contourEnd = 0;  // into VectorPaths::contours
    size_t tileBatch = 0;        // TILES: index into Graphics::get_tileBatches()
};

struct VectorPaths {
    std::vector<PathPoint> points;
    std::vector<PathContour> contours;
    std::vector<VectorItem> items;

    void reset() { points.clear(); contours.clear(); items.clear(); }
};

// Builds `out` from graphics through matrix. tolerance is the largest distance, in device
// pixels, between a curve and its flattened polygon. Stroke items use NON_ZERO with every quad
// wound the same way, so overlapping pieces of one stroke cover a pixel once.
void buildVectorPaths(const Graphics& graphics, const Matrix& matrix, VectorPaths& out,
                      double tolerance = 0.25);

// Appends triangles (three points each) covering exactly the area of `item` under its fill rule.
// Self-intersecting and nested contours are handled. Does nothing for a TILES item.
void triangulate(const VectorPaths& paths, const VectorItem& item, std::vector<PathPoint>& triangles);

} // namespace fw
