#pragma once
// Static helpers over framework points used as 2D vectors. A vector is an fw::Point itself: no
// wrapper, no extra storage. "New" results are fresh points; "in place" operations change their
// argument. Angles are radians, turning from +x towards +y (clockwise on the y-down screen).
#include "platform/geom/Point.hpp"

namespace cg {

class Vector {
public:
    Vector() = delete;

    static fw::Point _new(double x = 0, double y = 0) { return {x, y}; }
    static fw::Point& toPoint(fw::Point& v) { return v; }
    static fw::Point fromPoint(const fw::Point& p) { return {p.x, p.y}; }

    static double get_x(const fw::Point& v) { return v.x; }
    static double get_y(const fw::Point& v) { return v.y; }
    static double set_x(fw::Point& v, double value) { return v.x = value; }
    static double set_y(fw::Point& v, double value) { return v.y = value; }

    static double dot(const fw::Point& a, const fw::Point& b);
    // a.x * b.x - a.y * b.y: like components multiplied, then subtracted. Kept as callers know it;
    // this is not the 2D cross product.
    static double cross(const fw::Point& a, const fw::Point& b);
    // Negates both components in place (0 becomes -0) and returns v.
    static fw::Point& invert(fw::Point& v);
    // A new point: v turned by the angle.
    static fw::Point rotate(const fw::Point& v, double angle);
    // Scales v in place to the given length; a zero vector becomes (+0, +0).
    static void normalize(fw::Point& v, double size = 1.0);

    static double get_squareLength(const fw::Point& v);
    static double get_length(const fw::Point& v);
    static double get_angle(const fw::Point& v);
    // A new unit vector; a zero vector gives NaN components.
    static fw::Point get_unit(const fw::Point& v);

    static fw::Point add(const fw::Point& a, const fw::Point& b);
    static fw::Point sub(const fw::Point& a, const fw::Point& b);
    static fw::Point scalar_mult(const fw::Point& v, double s);
    static fw::Point scalar_divide(const fw::Point& v, double s);
};

} // namespace cg
