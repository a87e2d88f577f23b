/*
 * Implements the vector helpers component by component on framework points; rotate applies the
 * rotation matrix, and normalize and get_unit divide by the Euclidean length.
 */
#include "engine/math/Vector.hpp"

#include <cmath>

namespace cg {

double Vector::dot(const fw::Point& a, const fw::Point& b) { return a.x * b.x + a.y * b.y; }

double Vector::cross(const fw::Point& a, const fw::Point& b) { return a.x * b.x - a.y * b.y; }

fw::Point& Vector::invert(fw::Point& v) {
    v.x = -v.x;
    v.y = -v.y;
    return v;
}

fw::Point Vector::rotate(const fw::Point& v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    // Turning (1, 0) by pi / 2 gives (about 0, 1), pointing along +y.
    return {c * v.x - s * v.y, c * v.y + s * v.x};
}

void Vector::normalize(fw::Point& v, double size) {
    const double len = std::sqrt(v.x * v.x + v.y * v.y);
    // Dividing by a zero length would give NaN, so both parts are set to zero instead.
    if (len == 0) {
        v.x = 0;
        v.y = 0;
        return;
    }
    // Divides before scaling: (3, 4) with size 10 becomes (6, 8).
    v.x = v.x / len * size;
    v.y = v.y / len * size;
}

double Vector::get_squareLength(const fw::Point& v) { return v.x * v.x + v.y * v.y; }

double Vector::get_length(const fw::Point& v) { return std::sqrt(v.y * v.y + v.x * v.x); }

double Vector::get_angle(const fw::Point& v) { return std::atan2(v.y, v.x); }

fw::Point Vector::get_unit(const fw::Point& v) {
    const double len = get_length(v);
    return {v.x / len, v.y / len};
}

fw::Point Vector::add(const fw::Point& a, const fw::Point& b) { return {a.x + b.x, a.y + b.y}; }

fw::Point Vector::sub(const fw::Point& a, const fw::Point& b) { return {a.x - b.x, a.y - b.y}; }

fw::Point Vector::scalar_mult(const fw::Point& v, double s) { return {v.x * s, s * v.y}; }

fw::Point Vector::scalar_divide(const fw::Point& v, double s) { return {v.x / s, v.y / s}; }

} // namespace cg
