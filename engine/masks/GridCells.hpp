#pragma once
// The cell ranges that Grid and SlopedGrid walk: a rectangle of cells to write, the cells under a
// box, the cells that can be on screen. Every range is clipped to the grid, so a walk never
// leaves it however far out the input lies.
#include <algorithm>
#include <cstdint>

#include "platform/Num.hpp"
#include "platform/Properties.hpp"

namespace cg::masks {

// Columns [c0, c1) and rows [r0, r1); empty when either end is not above the start.
struct CellSpan {
    int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;

    // Calls fn(column, row) row by row; stops at the first call that answers true and answers
    // whether one did.
    template <class Fn>
    bool any(Fn fn) const {
        for (int32_t r = r0; r < r1; ++r)
            for (int32_t c = c0; c < c1; ++c)
                if (fn(c, r)) return true;
        return false;
    }
    // Calls fn(column, row) for every cell, row by row.
    template <class Fn>
    void each(Fn fn) const {
        any([&](int32_t c, int32_t r) {
            fn(c, r);
            return false;
        });
    }
};

// A rectangle of whole cells (setRect), clipped to the grid: clipping first keeps huge
// rectangles cheap, and 64 bits keep column + width from overflowing.
inline CellSpan rectCells(int32_t column, int32_t row, int32_t width, int32_t height,
                          int32_t columns, int32_t rows) {
    CellSpan s;
    if (height < 1 || width < 1) return s;
    s.c0 = std::max(column, 0);
    s.c1 = static_cast<int32_t>(std::min<int64_t>(int64_t(column) + width, columns));
    s.r0 = std::max(row, 0);
    s.r1 = static_cast<int32_t>(std::min<int64_t>(int64_t(row) + height, rows));
    return s;
}

// The cells under a w x h pixel box at (rx, ry) from the grid's corner: the last pixel counted
// is rx + w - 1 (and ry + h - 1).
inline CellSpan boxCells(double rx, double ry, double w, double h, double tileWidth,
                         double tileHeight, int32_t columns, int32_t rows) {
    CellSpan s;
    s.c0 = std::max(fw::floorInt(rx / tileWidth), 0);
    s.c1 = std::min(fw::floorInt((rx + w - 1) / tileWidth), columns - 1) + 1;
    s.r0 = std::max(fw::floorInt(ry / tileHeight), 0);
    s.r1 = std::min(fw::floorInt((ry + h - 1) / tileHeight), rows - 1) + 1;
    return s;
}

// The cells that can be on a screen of screenWidth x screenHeight pixels when the grid's corner
// is drawn at (sx, sy): one more than fits on each axis, for a screen that cuts cells.
inline CellSpan screenCells(double sx, double sy, int32_t tileWidth, int32_t tileHeight,
                            int32_t screenWidth, int32_t screenHeight, int32_t columns,
                            int32_t rows) {
    CellSpan s;
    const int32_t c0 = fw::floorInt(-sx / tileWidth), r0 = fw::floorInt(-sy / tileHeight);
    const int32_t nc = fw::ceilInt(static_cast<double>(screenWidth) / tileWidth);
    const int32_t nr = fw::ceilInt(static_cast<double>(screenHeight) / tileHeight);
    if (c0 > columns || r0 > rows || int64_t(c0) + nc + 1 < 0 || int64_t(r0) + nr + 1 < 0) return s;
    s.c0 = std::max(c0, 0);
    s.c1 = static_cast<int32_t>(std::min<int64_t>(columns, int64_t(c0) + nc + 1));
    s.r0 = std::max(r0, 0);
    s.r1 = static_cast<int32_t>(std::min<int64_t>(rows, int64_t(r0) + nr + 1));
    return s;
}

// The fields both grid kinds show by name.
template <class G>
void declareGridFields(fw::PropertyTable& t) {
    t.declare<G>(
        "usePositions", [](const G& g) { return g.usePositions; },
        [](G& g, bool v) { g.usePositions = v; });
    // The cell counts size the storage: read only.
    t.declare<G>("columns", [](const G& g) { return g.columns; });
    t.declare<G>("rows", [](const G& g) { return g.rows; });
    t.declare<G>("tileWidth", [](const G& g) { return g.get_tileWidth(); });
    t.declare<G>("tileHeight", [](const G& g) { return g.get_tileHeight(); });
    t.declare<G>("x", &G::get_x, &G::set_x);
    t.declare<G>("y", &G::get_y, &G::set_y);
    t.declare<G>("width", &G::get_width, &G::set_width);
    t.declare<G>("height", &G::get_height, &G::set_height);
}

} // namespace cg::masks
