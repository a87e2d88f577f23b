/*
 * Holds an axis-aligned rectangle as corner and size, with edge getters, a half-open containment
 * test and intersection and union that treat zero or negative sizes as empty.
 */
#pragma once
#include <algorithm>
#include "platform/geom/Point.hpp"

namespace fw {

// An axis-aligned rectangle: top-left corner and size, with public fields.
struct Rectangle {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Rectangle() = default;
    Rectangle(double x_, double y_, double w_, double h_) : x(x_), y(y_), width(w_), height(h_) {}

    double get_left() const { return x; }
    double get_top() const { return y; }
    double get_right() const { return x + width; }
    double get_bottom() const { return y + height; }
    // Negative sizes count as empty, and so does a zero width with any height.
    bool isEmpty() const { return width <= 0 || height <= 0; }
    void setTo(double x_, double y_, double w_, double h_) { x = x_; y = y_; width = w_; height = h_; }
    Rectangle clone() const { return *this; }
    bool equals(const Rectangle& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    // Half-open: the left and top edges are inside, the right and bottom ones outside.
    bool contains(double px, double py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    // Goes through intersection, so rectangles that only share an edge do not intersect.
    bool intersects(const Rectangle& o) const { return !intersection(o).isEmpty(); }
    Rectangle intersection(const Rectangle& o) const {
        double l = std::max(x, o.x), t = std::max(y, o.y);
        double r = std::min(get_right(), o.get_right()), b = std::min(get_bottom(), o.get_bottom());
        // Touching or separate rectangles yield the default empty rectangle: (0,0,10,10) with
        // (10,0,5,5) gives l = r = 10.
        if (r <= l || b <= t) return {};
        return {l, t, r - l, b - t};
    }
    Rectangle unionWith(const Rectangle& o) const {
        // An empty side is skipped, so a zero-size rectangle at the origin does not stretch the
        // bounds toward 0,0.
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        double l = std::min(x, o.x), t = std::min(y, o.y);
        double r = std::max(get_right(), o.get_right()), b = std::max(get_bottom(), o.get_bottom());
        return {l, t, r - l, b - t};
    }
    void offset(double dx, double dy) { x += dx; y += dy; }
};

} // namespace fw
