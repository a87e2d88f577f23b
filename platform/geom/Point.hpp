#pragma once
#include <cmath>
#include <string>

namespace fw {

// A 2D point or vector with public fields, in pixels of whatever space its owner uses.
struct Point {
    double x = 0;
    double y = 0;

    Point() = default;
    Point(double x_, double y_) : x(x_), y(y_) {}

    double get_length() const { return std::sqrt(x * x + y * y); }
    // Scales the vector to the given length; a zero vector stays zero.
    void normalize(double thickness) {
        double len = get_length();
        if (len > 0) { x = x / len * thickness; y = y / len * thickness; }
    }
    void setTo(double x_, double y_) { x = x_; y = y_; }
    void offset(double dx, double dy) { x += dx; y += dy; }
    Point add(const Point& o) const { return {x + o.x, y + o.y}; }
    Point subtract(const Point& o) const { return {x - o.x, y - o.y}; }
    Point clone() const { return *this; }
    bool equals(const Point& o) const { return x == o.x && y == o.y; }
    static double distance(const Point& a, const Point& b) { return a.subtract(b).get_length(); }
};

} // namespace fw
