#pragma once
// A convex polygon mask tested by separating axes. Its corners are relative to a frame at the
// parent's position plus the mask's offset (x, y); it turns about `origin` (in the same frame) by
// an angle in degrees, counter-clockwise on the y-down screen. Touching shapes collide.
//
// The tests share two scratch projections, so they are not re-entrant (main thread only).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/masks/Hitbox.hpp"
#include "platform/geom/Point.hpp"

namespace cg {

class Polygon : public Hitbox {
public:
    // This class's bit in MaskKind.
    static constexpr uint32_t KIND = MaskKind::Polygon;

    static constexpr double EPSILON = 1e-9;  // axes closer than this count as the same
    // Scratch projections of the separating-axis tests.
    static Projection firstProj;
    static Projection secondProj;  // (see firstProj)
    static const fw::Point vertical;    // (0, 1)
    static const fw::Point horizontal;  // (1, 0)

    // Throws "The polygon needs at least 3 sides." for fewer than 3 points. The origin defaults
    // to (0, 0).
    explicit Polygon(std::vector<fw::Point> points);
    Polygon(std::vector<fw::Point> points, const fw::Point& origin);

    // A regular polygon fitting the square (0, 0)-(2 radius, 2 radius), first corner at
    // (0, radius), origin at its centre, turned by angle degrees. Throws like the constructor
    // for fewer than 3 sides.
    static std::shared_ptr<Polygon> createPolygon(int32_t sides = 3, double radius = 100,
                                                  double angle = 0);
    // Points from (x, y) pairs; an odd count gives a last point with y = 0.
    static std::shared_ptr<Polygon> createFromArray(const std::vector<double>& values);

    // Pivot of rotation, in the frame of the points.
    fw::Point origin;
    // Bounding box relative to the parent position (offset included), set by update().
    int32_t minX = 0;
    int32_t minY = 0;
    // The far corner of that box.
    int32_t maxX = 0;
    int32_t maxY = 0;

    bool collideMask(Mask& other) override;
    bool collideHitbox(Hitbox& other) override;
    // Whether the polygons overlap (separating-axis test).
    virtual bool collidePolygon(Polygon& other);
    // Whether the polygon and the circle overlap.
    virtual bool collideCircle(Circle& other);
    // Visits only the solid cells under the polygon's bounds (cells that touch them included).
    virtual bool collideGrid(Grid& grid);

    // The turn in degrees, counter-clockwise around the origin.
    double get_angle() const { return _angle; }
    // Turns to the angle; an attached polygon (or one in a list) recomputes its bounds.
    double set_angle(double value);
    // The corners, in the frame of the origin, turned.
    const std::vector<fw::Point>& get_points() const { return _points; }
    // Takes the points; an attached polygon (or one in a list) recomputes axes and bounds.
    // Throws "The polygon needs at least 3 sides." for fewer than 3 points and keeps the old ones.
    const std::vector<fw::Point>& set_points(std::vector<fw::Point> value);
    // Turns points and axes in place by degrees; the bounds wait for the next update().
    virtual void rotate(double angle);
    // The separating axes: one normal per side.
    virtual void generateAxes();
    // Drops axes parallel to another (only one of each pair is needed).
    virtual void removeDuplicateAxes();
    // generateAxes, removeDuplicateAxes, then update (the bounds).
    virtual void updateAxes();
    const std::vector<fw::Point>& get_axes() const { return _axes; }  // the separating axes

    // The points' interval on the axis, relative to the frame (no offset added).
    void project(const fw::Point& axis, Projection& into) override;
    void update() override;
    void debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) override;
    void listBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const override;

private:
    // The frame's world position.
    double frameX() const;
    double frameY() const;
    // Whether the axis separates this polygon from the other mask, this one shifted by offset.
    bool separated(const fw::Point& axis, double offset, Mask& other);
    bool collideBoxOwner(Mask& other, double otherX, double otherY);

    // The grid test's table, one row per axis (vertical, horizontal, then the edge axes): the
    // axis, the points' interval on it, and that of a tile of _gridTileW x _gridTileH with its
    // corner at 0. Rebuilt when the shape or the tile size changed since the last grid test.
    struct GridAxis {
        double ax, ay, lo, hi, cellLo, cellHi;
    };
    const std::vector<GridAxis>& gridAxes(int32_t tileWidth, int32_t tileHeight);
    // Marks every cached interval stale; called by whatever changes the points or the axes.
    void shapeChanged() { _gridAxesValid = false; }

    double _angle = 0;
    std::vector<fw::Point> _points;
    std::vector<fw::Point> _axes;
    std::vector<GridAxis> _gridAxes;
    bool _gridAxesValid = false;
    int32_t _gridTileW = 0;
    int32_t _gridTileH = 0;
};

} // namespace cg
