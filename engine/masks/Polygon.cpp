/*
 * Implements a polygon mask checked by separating axes. The edge normals, with parallel ones
 * removed, plus the x and y axes decide whether it meets a mask, a box, another polygon or grid
 * cells. Circles use an even-odd crossing test and then edge distances. updateAxes rebuilds the
 * normals, then update() rounds the points' extremes into integer bounds and hands them to the
 * owning list or parent entity. rotate turns points and axes together, and shapeChanged
 * invalidates the cached per-axis grid table whenever either changes.
 */
#include "engine/masks/Polygon.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/Circle.hpp"
#include "engine/masks/Grid.hpp"
#include "engine/masks/Masklist.hpp"
#include "engine/math/Vector.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/display/Graphics.hpp"

namespace cg {

// Scratch for separated() and update(); each use overwrites them before reading.
Projection Polygon::firstProj;
Projection Polygon::secondProj;
const fw::Point Polygon::vertical(0, 1);
const fw::Point Polygon::horizontal(1, 0);

namespace {

const char* const kTooFewSides = "The polygon needs at least 3 sides.";

// Registered per kind in the constructor; each check casts the other mask and gives false when the
// cast fails.
bool polygonCheckMask(Mask& self, Mask& other) { return static_cast<Polygon&>(self).collideMask(other); }

bool polygonCheckHitbox(Mask& self, Mask& other) {
    auto* o = other.as<Hitbox>();
    return o && static_cast<Polygon&>(self).collideHitbox(*o);
}

bool polygonCheckGrid(Mask& self, Mask& other) {
    auto* o = other.as<Grid>();
    return o && static_cast<Polygon&>(self).collideGrid(*o);
}

bool polygonCheckCircle(Mask& self, Mask& other) {
    auto* o = other.as<Circle>();
    return o && static_cast<Polygon&>(self).collideCircle(*o);
}

bool polygonCheckPolygon(Mask& self, Mask& other) {
    auto* o = other.as<Polygon>();
    return o && static_cast<Polygon&>(self).collidePolygon(*o);
}

// Unparented masks measure from the EMPTY entity.
const Entity& polygonParentOf(const Mask& m) {
    Entity* p = m.get_parent();
    return p ? *p : *Entity::get_EMPTY();
}

// The points' interval on the axis: the first point seeds both ends.
inline void interval(const std::vector<fw::Point>& points, const fw::Point& axis, double& lo,
                     double& hi) {
    // points must not be empty. For example, (0,0), (4,0) and (4,3) on axis (1,0) give lo 0 and hi
    // 4.
    lo = hi = points[0].x * axis.x + points[0].y * axis.y;
    for (size_t i = 1; i < points.size(); ++i) {
        const double d = points[i].x * axis.x + points[i].y * axis.y;
        // The same as "lower min, else raise max", without the branches.
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
    }
}

// Intervals that only touch (max equal to min) are not separated, so touching shapes collide.
bool separatedOn(const Projection& first, const Projection& second) {
    return first.min > second.max || first.max < second.min;
}

} // namespace

Polygon::Polygon(std::vector<fw::Point> points) : Polygon(std::move(points), fw::Point(0, 0)) {}

// Fewer than 3 points throws before any state is set. updateAxes runs last because it needs the
// points and the origin.
Polygon::Polygon(std::vector<fw::Point> points, const fw::Point& origin_) {
    if (points.size() < 3) fw::throwError(kTooFewSides);
    _class = "Polygon";
    _kindBits |= KIND;
    _points = std::move(points);
    addCheck("Mask", &polygonCheckMask);
    addCheck("Hitbox", &polygonCheckHitbox);
    addCheck("Grid", &polygonCheckGrid);
    addCheck("Circle", &polygonCheckCircle);
    addCheck("Polygon", &polygonCheckPolygon);
    origin = origin_;
    _angle = 0;
    updateAxes();
}

std::shared_ptr<Polygon> Polygon::createPolygon(int32_t sides, double radius, double angle) {
    if (sides < 3) fw::throwError(kTooFewSides);
    // Corners start at angle pi, the left middle, step evenly and are shifted by radius. For
    // example, 4 sides with radius 100 give (0,100), (100,0), (200,100) and (100,200).
    const double step = 2 * std::numbers::pi / sides;
    std::vector<fw::Point> points;
    points.reserve(static_cast<size_t>(sides));
    for (int32_t i = 0; i < sides; ++i)
        points.emplace_back(std::cos(step * i + std::numbers::pi) * radius + radius,
                            std::sin(step * i + std::numbers::pi) * radius + radius);
    auto polygon = std::make_shared<Polygon>(std::move(points));
    // The origin is set before set_angle so the turn is about the centre.
    polygon->origin = fw::Point(radius, radius);
    polygon->set_angle(angle);
    return polygon;
}

std::shared_ptr<Polygon> Polygon::createFromArray(const std::vector<double>& values) {
    std::vector<fw::Point> points;
    // A trailing lone x gets y 0. Fewer than 5 values give under 3 points, so the constructor
    // throws.
    for (size_t k = 0; k < values.size(); k += 2)
        points.emplace_back(values[k], k + 1 < values.size() ? values[k + 1] : 0.0);
    return std::make_shared<Polygon>(std::move(points));
}

double Polygon::frameX() const { return polygonParentOf(*this).get_x() + _x; }
double Polygon::frameY() const { return polygonParentOf(*this).get_y() + _y; }

// The offset moves this polygon's frame-relative interval into the frame that the other mask's
// projection uses.
bool Polygon::separated(const fw::Point& axis, double offset, Mask& other) {
    project(axis, firstProj);
    other.project(axis, secondProj);
    firstProj.min += offset;
    firstProj.max += offset;
    return separatedOn(firstProj, secondProj);
}

// The offsets are this frame minus the other's parent position. The two box axes use them as they
// are, and each edge axis uses their projection a.x offX + a.y offY. Any separating axis returns
// false.
bool Polygon::collideBoxOwner(Mask& other, double otherX, double otherY) {
    const double offX = frameX() - otherX, offY = frameY() - otherY;
    if (separated(vertical, offY, other)) return false;
    if (separated(horizontal, offX, other)) return false;
    for (const fw::Point& a : _axes)
        if (separated(a, a.x * offX + a.y * offY, other)) return false;
    return true;
}

bool Polygon::collideMask(Mask& other) {
    const Entity& o = polygonParentOf(other);
    return collideBoxOwner(other, o.get_x(), o.get_y());
}

bool Polygon::collideHitbox(Hitbox& other) {
    const Entity& o = polygonParentOf(other);
    return collideBoxOwner(other, o.get_x(), o.get_y());
}

// Both polygons' axes are tried with the same offset between the frames, and each projection is
// taken in its own frame.
bool Polygon::collidePolygon(Polygon& other) {
    const Entity& o = polygonParentOf(other);
    const double offX = frameX() - (o.get_x() + other._x);
    const double offY = frameY() - (o.get_y() + other._y);
    for (const fw::Point& a : _axes)
        if (separated(a, a.x * offX + a.y * offY, other)) return false;
    for (const fw::Point& a : other._axes)
        if (separated(a, a.x * offX + a.y * offY, other)) return false;
    return true;
}

// First an even-odd ray is cast rightward from the circle centre, and an odd count means the
// centre is inside. For example, a square 0..10 with the centre at (5,5) crosses only its right
// edge, so the count is 1.
bool Polygon::collideCircle(Circle& circle) {
    const double px = frameX(), py = frameY();
    const double cx = circle.centerX(), cy = circle.centerY();
    const double r = circle.get_radius();
    const size_t n = _points.size();
    if (n == 0) return false;

    int crossings = 0;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const fw::Point& a = _points[i];
        const fw::Point& b = _points[j];
        if ((py + a.y > cy) != (py + b.y > cy)) {
            // This is the edge's x on the horizontal line through cy. b.y differs from a.y here,
            // because the two ends lie on opposite sides of cy.
            const double x = ((cy - a.y - py) * (b.x - a.x)) / (b.y - a.y) + a.x + px;
            if (x > cx) ++crossings;
        }
    }
    if (crossings % 2 == 1) return true;

    // Otherwise the circle can still touch an edge. t is the centre's position along a to b,
    // clamped to the ends to find the nearest point.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const fw::Point& a = _points[i];
        const fw::Point& b = _points[j];
        const double len2 = (a.y - b.y) * (a.y - b.y) + (a.x - b.x) * (a.x - b.x);
        if (len2 == 0) continue;  // a corner repeated: no edge to measure
        const double t = ((b.y - a.y) * (cy - a.y - py) + (b.x - a.x) * (cx - a.x - px)) / len2;
        double qx, qy;
        if (t < 0) {
            qx = a.x;
            qy = a.y;
        } else if (t > 1) {
            qx = b.x;
            qy = b.y;
        } else {
            qx = a.x + (b.x - a.x) * t;
            qy = a.y + (b.y - a.y) * t;
        }
        const double dx = cx - (px + qx), dy = cy - (py + qy);
        // Squared distances are compared, and equality counts, so a tangent circle collides.
        if (dx * dx + dy * dy <= r * r) return true;
    }
    return false;
}

// The table is cached until shapeChanged runs or the tile size changes. Row 0 is the vertical
// axis, row 1 the horizontal, then one row per edge axis.
const std::vector<Polygon::GridAxis>& Polygon::gridAxes(int32_t tileWidth, int32_t tileHeight) {
    if (_gridAxesValid && tileWidth == _gridTileW && tileHeight == _gridTileH) return _gridAxes;
    _gridAxes.resize(_axes.size() + 2);
    for (size_t k = 0; k < _gridAxes.size(); ++k) {
        const fw::Point& a = k == 0 ? vertical : k == 1 ? horizontal : _axes[k - 2];
        GridAxis& row = _gridAxes[k];
        row.ax = a.x;
        row.ay = a.y;
        interval(_points, a, row.lo, row.hi);
        // The tile's corners project to 0, w ax, h ay and w ax + h ay: the extremes are the sums
        // of the two terms' own extremes.
        const double dx = tileWidth * a.x, dy = tileHeight * a.y;
        // For example, a 16 x 8 tile on axis (0.6, -0.8) gives dx 9.6 and dy -6.4, so cellLo is
        // -6.4 and cellHi is 9.6.
        row.cellLo = std::min(0.0, dx) + std::min(0.0, dy);
        row.cellHi = std::max(0.0, dx) + std::max(0.0, dy);
    }
    _gridTileW = tileWidth;
    _gridTileH = tileHeight;
    _gridAxesValid = true;
    return _gridAxes;
}

bool Polygon::collideGrid(Grid& grid) {
    if (_points.empty()) return false;
    const int32_t tw = grid.get_tileWidth(), th = grid.get_tileHeight();
    const Entity& gp = polygonParentOf(grid);
    const Entity& self = polygonParentOf(*this);
    const double gx = gp.get_x() + grid.get_x(), gy = gp.get_y() + grid.get_y();
    const double fx = self.get_x() + _x, fy = self.get_y() + _y;

    // Every cell is the same tw x th box relative to its own corner, and the polygon's own
    // intervals do not depend on the cell or its position: the table holds both for each axis,
    // and only the offset changes from cell to cell. The arithmetic is that of the box test, so
    // the answers match.
    const std::vector<GridAxis>& axes = gridAxes(tw, th);
    const GridAxis* const first = axes.data();
    const GridAxis* const last = first + axes.size();

    // Only cells under the bounds can meet the polygon; cells that merely touch them count.
    const double left = fx + first[1].lo, right = fx + first[1].hi;
    const double top = fy + first[0].lo, bottom = fy + first[0].hi;
    // A relative tolerance widens the range so a bound lying on a cell edge still takes in the
    // touching cell despite rounding. For example, left at exactly 32 with tw 16 and gx 0 reaches
    // column 1 as well as column 2.
    const double slack = 1e-7 * (1 + std::max(std::abs(left), std::abs(right)));
    const double slackY = 1e-7 * (1 + std::max(std::abs(top), std::abs(bottom)));
    const int32_t c0 = std::max(fw::floorInt((left - gx - slack) / tw), 0);
    const int32_t c1 = std::min(fw::floorInt((right - gx + slack) / tw), grid.columns - 1);
    const int32_t r0 = std::max(fw::floorInt((top - gy - slackY) / th), 0);
    // Rows are capped by both rows and the size of data.
    const int32_t r1 = std::min({fw::floorInt((bottom - gy + slackY) / th), grid.rows - 1,
                                 static_cast<int32_t>(grid.data.size()) - 1});

    for (int32_t row = r0; row <= r1; ++row) {
        // This is the offset from the cell's corner to the polygon frame, as in collideBoxOwner.
        const double offY = fy - (gy + double(row) * th);
        // The range lies inside the grid: only the row's own length is left to check.
        const std::vector<bool>& line = grid.data[static_cast<size_t>(row)];
        const int32_t end = std::min(c1, static_cast<int32_t>(line.size()) - 1);
        for (int32_t col = c0; col <= end; ++col) {
            if (!line[static_cast<size_t>(col)]) continue;
            const double offX = fx - (gx + double(col) * tw);
            // On the two box axes the offset is offY and offX themselves: 0 x a + 1 x b is b.
            const GridAxis* a = first;
            for (; a != last; ++a) {
                const double o = a->ax * offX + a->ay * offY;
                // The same comparison as separatedOn, against the cell's fixed interval.
                if (a->lo + o > a->cellHi || a->hi + o < a->cellLo) break;
            }
            // Reaching the end means no axis separated this cell.
            if (a == last) return true;
        }
    }
    return false;
}

double Polygon::set_angle(double value) {
    if (value == _angle) return value;
    // rotate turns by the difference, and bounds are recomputed only when a list or parent is
    // there to receive them.
    rotate(value - _angle);
    if (list || get_parent()) update();
    return value;
}

const std::vector<fw::Point>& Polygon::set_points(std::vector<fw::Point> value) {
    if (value.size() < 3) fw::throwError(kTooFewSides);
    _points = std::move(value);
    shapeChanged();
    // An unattached polygon keeps its old axes and bounds until updateAxes runs.
    if (list || get_parent()) updateAxes();
    return _points;
}

void Polygon::rotate(double angle) {
    shapeChanged();
    _angle += angle;
    // Degrees become negated radians, so a positive angle turns counter-clockwise on the y-down
    // screen. For example, 90 moves a point at (1,0) from the origin to (0,-1).
    const double rad = angle * std::numbers::pi / -180;
    for (fw::Point& p : _points) {
        const double dx = p.x - origin.x, dy = p.y - origin.y;
        const double len = std::sqrt(dy * dy + dx * dx);
        const double phi = std::atan2(dy, dx);
        p.x = std::cos(phi + rad) * len + origin.x;
        p.y = std::sin(phi + rad) * len + origin.y;
    }
    // Axes are unit directions, so only their angle changes and the origin plays no part.
    for (fw::Point& a : _axes) {
        const double phi = std::atan2(a.y, a.x);
        a.x = std::cos(phi + rad);
        a.y = std::sin(phi + rad);
    }
}

void Polygon::generateAxes() {
    shapeChanged();
    _axes.clear();
    const size_t n = _points.size();
    if (n == 0) return;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        // The edge's perpendicular (dy, -dx) is normalised so projections on it are distances.
        fw::Point axis(_points[i].y - _points[j].y, -(_points[i].x - _points[j].x));
        Vector::normalize(axis);
        _axes.push_back(axis);
    }
}

void Polygon::removeDuplicateAxes() {
    shapeChanged();
    if (_axes.size() < 2) return;
    auto duplicate = [](const fw::Point& a, const fw::Point& b) {
        // Opposite directions also count, since they give the same interval mirrored.
        return (std::abs(a.x - b.x) < EPSILON && std::abs(a.y - b.y) < EPSILON) ||
               (std::abs(b.x + a.x) < EPSILON && std::abs(a.y + b.y) < EPSILON);
    };
    // Each axis is compared with those before it; after a removal the pairing carries on from
    // where it was rather than starting over.
    int64_t i = static_cast<int64_t>(_axes.size()) - 1, j = i - 1;
    // With three axes the pairs tried are (2,1), (2,0), then (1,0).
    while (i > 0) {
        if (duplicate(_axes[static_cast<size_t>(i)], _axes[static_cast<size_t>(j)])) {
            _axes.erase(_axes.begin() + i);
            --i;
        }
        --j;
        if (j < 0) {
            --i;
            j = i - 1;
        }
    }
}

void Polygon::updateAxes() {
    generateAxes();
    removeDuplicateAxes();
    // update follows the axes so the bounds use the current points.
    update();
}

void Polygon::project(const fw::Point& axis, Projection& into) {
    // With no points the interval is 0..0.
    if (_points.empty()) {
        into.min = into.max = 0;
        return;
    }
    interval(_points, axis, into.min, into.max);
}

void Polygon::update() {
    project(horizontal, firstProj);
    // Bounds are rounded to integers. For example, an x interval of -4.6..10.2 gives px -5 and
    // width 15.
    const int32_t px = fw::roundInt(firstProj.min);
    _width = fw::roundInt(firstProj.max - firstProj.min);
    project(vertical, secondProj);
    const int32_t py = fw::roundInt(secondProj.min);
    _height = fw::roundInt(secondProj.max - secondProj.min);
    // minX..maxX is the box relative to the parent, offset included, and listBounds reports it.
    minX = fw::wrapAdd(_x, px);
    minY = fw::wrapAdd(_y, py);
    maxX = fw::wrapAdd(minX, _width);
    maxY = fw::wrapAdd(minY, _height);
    // Inside a list, the list rebuilds its box from listBounds and the parent is left to the list.
    if (list) {
        list->update();
        return;
    }
    if (Entity* p = get_parent()) {
        // The parent's origin is the negated box corner, so its hit box starts where the points
        // do.
        p->originX = fw::wrapMul(fw::wrapAdd(px, _x), -1);
        p->originY = fw::wrapMul(fw::wrapAdd(py, _y), -1);
        p->width = _width;
        p->height = _height;
    }
}

void Polygon::listBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    left = minX;
    top = minY;
    right = maxX;
    bottom = maxY;
}

void Polygon::debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) {
    if (_points.empty()) return;
    const Entity& p = polygonParentOf(*this);
    // The screen position is the frame minus the camera, and every coordinate is then scaled.
    const double ox = _x + p.get_x() - CGR::camera->x, oy = _y + p.get_y() - CGR::camera->y;
    graphics.beginFill(0x0000FF, 0.3);
    // Starting at the last point closes the outline.
    graphics.moveTo((_points.back().x + ox) * scaleX, (_points.back().y + oy) * scaleY);
    for (const fw::Point& q : _points) graphics.lineTo((q.x + ox) * scaleX, (q.y + oy) * scaleY);
    graphics.endFill();
    // A small dot marks the rotation origin.
    graphics.drawCircle((ox + origin.x) * scaleX, (oy + origin.y) * scaleY, 2);
}

} // namespace cg
