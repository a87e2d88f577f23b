/*
 * A circular collision mask whose centre is stored as an offset (_x, _y) from its parent entity.
 * The constructor registers one check per other mask class name, and each check forwards to a
 * collide method. Box shapes go through touchesBox, where touching counts, while two circles must
 * overlap strictly. Grids are scanned only over the cells the circle's bounding square spans.
 * Sloped cells are clipped to their solid polygon before the distance is measured.
 */
#include "engine/masks/Circle.hpp"

#include <algorithm>
#include <cmath>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/Grid.hpp"
#include "engine/masks/Masklist.hpp"
#include "engine/masks/SlopedGrid.hpp"
#include "platform/Num.hpp"
#include "platform/display/Graphics.hpp"

namespace cg {

using Tile = masks::TileType;

namespace {

// Fallback for any mask class without its own check: tests against the other parent's bounding
// box.
bool circleCheckMask(Mask& self, Mask& other) { return static_cast<Circle&>(self).collideMask(other); }

bool circleCheckCircle(Mask& self, Mask& other) {
    // A null result from as reads as no collision.
    auto* o = other.as<Circle>();
    return o && static_cast<Circle&>(self).collideCircle(*o);
}

bool circleCheckHitbox(Mask& self, Mask& other) {
    auto* o = other.as<Hitbox>();
    return o && static_cast<Circle&>(self).collideHitbox(*o);
}

bool circleCheckGrid(Mask& self, Mask& other) {
    auto* o = other.as<Grid>();
    return o && static_cast<Circle&>(self).collideGrid(*o);
}

bool circleCheckSlopedGrid(Mask& self, Mask& other) {
    auto* o = other.as<SlopedGrid>();
    return o && static_cast<Circle&>(self).collideSlopedGrid(*o);
}

// A mask without a parent measures from the EMPTY entity instead of dereferencing null.
const Entity& circleParentOf(const Mask& m) {
    Entity* p = m.get_parent();
    return p ? *p : *Entity::get_EMPTY();
}

// The cell range a circle spans on one axis: [floor((d - r) / t), ceil((d + r) / t)) clipped to
// [0, count).
inline void spanOf(double d, double r, double t, int32_t count, int32_t& from, int32_t& to) {
    // Example: d 20, r 5, t 16 gives floor(15/16) = 0 and ceil(25/16) = 2, so cells 0 and 1; the
    // clip keeps the range inside the grid when the circle sticks out.
    from = std::max(fw::floorInt((d - r) / t), 0);
    to = std::min(fw::ceilInt((d + r) / t), count);
}

// A circle of radius r at (px, py) against the box centred at (mx, my) with half size (hw, hh);
// touching counts.
inline bool touchesBox(double r, double mx, double my, double hw, double hh, double px, double py) {
    const double dx = std::abs(px - mx), dy = std::abs(py - my);
    if (dx > r + hw) return false;
    if (dy > r + hh) return false;
    // Inside the box's strip on either axis, the two range tests above already prove contact; only
    // the corner regions need the distance check.
    if (dx <= hw || dy <= hh) return true;
    const double ex = dx - hw, ey = dy - hh;
    return ex * ex + ey * ey <= r * r;
}

double squaredDistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double ex = bx - ax, ey = by - ay;
    const double len2 = ex * ex + ey * ey;
    // A zero-length segment is treated as its start point; t is clamped so the nearest point stays
    // on the segment.
    double t = len2 > 0 ? ((px - ax) * ex + (py - ay) * ey) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double qx = ax + ex * t - px, qy = ay + ey * t - py;
    return qx * qx + qy * qy;
}

} // namespace

Circle::Circle(int32_t radius, int32_t x, int32_t y) {
    _class = "Circle";
    _kindBits |= KIND;
    set_radius(radius);
    // _x and _y hold the centre, not the corner: x 10 with radius 5 stores 15, and get_x subtracts
    // the radius to give 10 back.
    _x = fw::wrapAdd(x, radius);
    _y = fw::wrapAdd(y, radius);
    addCheck("Circle", &circleCheckCircle);
    addCheck("Hitbox", &circleCheckHitbox);
    addCheck("Grid", &circleCheckGrid);
    addCheck("SlopedGrid", &circleCheckSlopedGrid);
    addCheck("Mask", &circleCheckMask);
}

double Circle::centerX() const { return circleParentOf(*this).get_x() + _x; }
double Circle::centerY() const { return circleParentOf(*this).get_y() + _y; }

int32_t Circle::get_x() const { return fw::wrapAdd(_x, fw::wrapMul(_radius, -1)); }
int32_t Circle::get_y() const { return fw::wrapAdd(_y, fw::wrapMul(_radius, -1)); }

int32_t Circle::set_radius(int32_t value) {
    // An unchanged radius returns at once, refreshing neither the parent nor the list.
    if (value == _radius) return _radius;
    _radius = value;
    _squaredRadius = fw::wrapMul(value, value);
    set_width(fw::wrapMul(value, 2));
    set_height(get_width());
    if (list) list->update();
    else if (get_parent()) update();
    return _radius;
}

void Circle::update() {
    Entity* p = get_parent();
    if (!p) return;
    // The origin puts the parent's box on the circle: _x 15 and radius 5 give originX -10, so the
    // box's left edge lies at parent x + 10.
    p->originX = fw::wrapAdd(_radius, fw::wrapMul(_x, -1));
    p->originY = fw::wrapAdd(_radius, fw::wrapMul(_y, -1));
    p->width = p->height = fw::wrapMul(_radius, 2);
    if (list) list->update();
}

bool Circle::hitsBox(double left, double top, double width, double height) const {
    return touchesBox(_radius, left + width * 0.5, top + height * 0.5, width * 0.5, height * 0.5,
                      centerX(), centerY());
}

bool Circle::collideGridTile(double mx, double my, double hw, double hh, double px, double py) {
    return touchesBox(_radius, mx, my, hw, hh, px, py);
}

bool Circle::collideMask(Mask& other) {
    const Entity& o = circleParentOf(other);
    return hitsBox(o.get_x() - o.originX, o.get_y() - o.originY, o.width, o.height);
}

bool Circle::collideHitbox(Hitbox& other) {
    const Entity* o = other.get_parent();
    const double left = other.get_x() + (o ? o->get_x() : 0);
    const double top = other.get_y() + (o ? o->get_y() : 0);
    return hitsBox(left, top, other.get_width(), other.get_height());
}

bool Circle::collideCircle(Circle& other) {
    const double dx = centerX() - other.centerX(), dy = centerY() - other.centerY();
    // Summed in double so the square is taken in floating point; edges that only touch give equal
    // sides and no collision.
    const double s = double(_radius) + other._radius;
    return s * s > dx * dx + dy * dy;
}

bool Circle::collideGrid(Grid& grid) {
    const Entity& gp = circleParentOf(grid);
    const Entity& self = circleParentOf(*this);
    const double gx = grid.get_x() + gp.get_x(), gy = grid.get_y() + gp.get_y();
    // centerX() and centerY(), from one look at the parent.
    const double cx = self.get_x() + _x, cy = self.get_y() + _y, r = _radius;
    const int32_t tw = grid.get_tileWidth(), th = grid.get_tileHeight();
    int32_t c0, c1, r0, r1;
    spanOf(cx - gx, r, tw, grid.columns, c0, c1);
    spanOf(cy - gy, r, th, grid.rows, r0, r1);
    const double hw = tw * 0.5, hh = th * 0.5;
    // Only non-empty tiles are tested, each as a box centred in its cell.
    for (int32_t row = r0; row < r1; ++row)
        for (int32_t col = c0; col < c1; ++col)
            if (grid.getTileXY(col, row) &&
                touchesBox(r, gx + double(col) * tw + hw, gy + double(row) * th + hh, hw, hh, cx, cy))
                return true;
    return false;
}

bool Circle::hitsSlopeCell(double cx, double cy, double cellX, double cellY, double tw, double th,
                           const SlopeTile& tile, double run) const {
    // The solid part is the cell cut by the line through (cellX, lineY) along (run, rise); the
    // circle hits when its centre lies in that part or the part's outline is within reach.
    const double lineY = cellY + tile.yOffset, rise = tw * tile.slope;
    // Example with run 16, rise 0 and lineY 8: an AboveSlope point at y 4 gives side (4 - 8) * 16
    // = -64 and is solid, while one at y 12 gives 64 and is not; BelowSlope flips the sign.
    const double sign = tile.type == Tile::AboveSlope ? 1 : -1;
    auto side = [&](double x, double y) { return sign * ((y - lineY) * run - (x - cellX) * rise); };
    const double rx[4] = {cellX, cellX + tw, cellX + tw, cellX};
    const double ry[4] = {cellY, cellY, cellY + th, cellY + th};
    double px[8], py[8];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double si = side(rx[i], ry[i]), sj = side(rx[j], ry[j]);
        // Clips the corner loop against the line: corners with side at most 0 are kept, and each
        // edge whose ends have opposite signs adds its crossing point, so at most 8 points result.
        if (si <= 0) {
            px[n] = rx[i];
            py[n++] = ry[i];
        }
        if ((si < 0 && sj > 0) || (si > 0 && sj < 0)) {
            // Fraction along the edge where side reaches 0: si -4 and sj 12 give t = 0.25.
            const double t = si / (si - sj);
            px[n] = rx[i] + (rx[j] - rx[i]) * t;
            py[n++] = ry[i] + (ry[j] - ry[i]) * t;
        }
    }
    // No point means every corner lies strictly on the empty side, so the cell has no solid part.
    if (n == 0) return false;
    if (cx >= cellX && cx <= cellX + tw && cy >= cellY && cy <= cellY + th && side(cx, cy) <= 0)
        return true;
    const double r2 = double(_radius) * _radius;
    // Tests each edge of the clipped polygon, including the closing edge from the last point back
    // to the first.
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        if (squaredDistanceToSegment(cx, cy, px[i], py[i], px[j], py[j]) <= r2) return true;
    }
    return false;
}

bool Circle::collideSlopedGrid(SlopedGrid& grid) {
    const Entity& gp = circleParentOf(grid);
    const Entity& self = circleParentOf(*this);
    const double gx = grid.get_x() + gp.get_x(), gy = grid.get_y() + gp.get_y();
    const double cx = self.get_x() + _x, cy = self.get_y() + _y, r = _radius;
    const int32_t tw = grid.get_tileWidth(), th = grid.get_tileHeight();
    int32_t c0, c1, r0, r1;
    spanOf(cx - gx, r, tw, grid.columns, c0, c1);
    spanOf(cy - gy, r, th, grid.rows, r0, r1);
    const double hw = tw * 0.5, hh = th * 0.5;
    for (int32_t row = r0; row < r1; ++row) {
        for (int32_t col = c0; col < c1; ++col) {
            const Tile type = grid.typeXY(col, row);
            const double left = gx + double(col) * tw, top = gy + double(row) * th;
            // Solid tiles are full boxes, the two slope types go through hitsSlopeCell, and every
            // other type is passed over.
            if (type == Tile::Solid) {
                if (touchesBox(r, left + hw, top + hh, hw, hh, cx, cy)) return true;
            } else if (type == Tile::AboveSlope || type == Tile::BelowSlope) {
                const SlopeTile& t = grid.cellXY(col, row);
                if (hitsSlopeCell(cx, cy, left, top, tw, th, t, grid.lineRun(t))) return true;
            }
        }
    }
    return false;
}

void Circle::project(const fw::Point&, Projection& into) {
    // The extent is -radius to radius along any axis, since a circle is the same in every
    // direction.
    into.min = -double(_radius);
    into.max = _radius;
}

void Circle::debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) {
    // Draws at the parent position plus the centre offset, shifted by the camera and scaled; the
    // radius is scaled by scaleX only.
    const Entity& p = circleParentOf(*this);
    graphics.drawCircle((p.get_x() - CGR::camera->x + _x) * scaleX,
                        (p.get_y() - CGR::camera->y + _y) * scaleY, _radius * scaleX);
}

} // namespace cg
