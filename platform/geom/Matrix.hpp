/*
 * Holds a 2D affine transform that can be built up by translation, scaling, rotation and
 * composition, then inverted or applied to points and vectors. Each builder changes the matrix in
 * place and applies after what it already holds, so call order decides the result.
 */
#pragma once
#include <cmath>
#include "platform/geom/Point.hpp"

namespace fw {

// An affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Matrix() = default;
    Matrix(double a_, double b_, double c_, double d_, double tx_, double ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    void identity() { a = 1; b = 0; c = 0; d = 1; tx = 0; ty = 0; }
    void setTo(double a_, double b_, double c_, double d_, double tx_, double ty_) {
        a = a_; b = b_; c = c_; d = d_; tx = tx_; ty = ty_;
    }
    void translate(double dx, double dy) { tx += dx; ty += dy; }
    // Translation is scaled as well, so the scale applies after the existing transform: a shift of
    // 10 scaled by 2 becomes 20.
    void scale(double sx, double sy) { a *= sx; b *= sy; c *= sx; d *= sy; tx *= sx; ty *= sy; }
    // Turns by angle radians (clockwise on a y-down screen); the translation turns too.
    void rotate(double angle) {
        double cs = std::cos(angle), sn = std::sin(angle);
        // Multiplies every column, translation included, by the rotation matrix, so the turn
        // happens after the existing transform, around the origin.
        double na = a * cs - b * sn, nb = a * sn + b * cs;
        double nc = c * cs - d * sn, nd = c * sn + d * cs;
        double ntx = tx * cs - ty * sn, nty = tx * sn + ty * cs;
        a = na; b = nb; c = nc; d = nd; tx = ntx; ty = nty;
    }
    // this = this followed by m.
    void concat(const Matrix& m) {
        // Composes so that transformPoint of the result equals
        // m.transformPoint(this.transformPoint(p)).
        double na = a * m.a + b * m.c, nb = a * m.b + b * m.d;
        double nc = c * m.a + d * m.c, nd = c * m.b + d * m.d;
        double ntx = tx * m.a + ty * m.c + m.tx, nty = tx * m.b + ty * m.d + m.ty;
        a = na; b = nb; c = nc; d = nd; tx = ntx; ty = nty;
    }
    // Leaves the matrix unchanged when it cannot be inverted.
    bool invert() {
        double det = a * d - b * c;
        // A zero, infinite or NaN determinant leaves all six fields unchanged.
        if (det == 0 || !std::isfinite(det)) return false;
        double na = d / det, nb = -b / det, nc = -c / det, nd = a / det;
        // For a scale of 2 with tx 10: det is 4, na is 0.5, and ntx is -5, which maps 10 back to
        // 0.
        double ntx = -(na * tx + nc * ty), nty = -(nb * tx + nd * ty);
        a = na; b = nb; c = nc; d = nd; tx = ntx; ty = nty;
        return true;
    }
    Point transformPoint(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Ignores tx and ty, for directions and distances rather than positions.
    Point deltaTransformPoint(const Point& p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    Matrix clone() const { return *this; }
    bool equals(const Matrix& m) const {
        return a == m.a && b == m.b && c == m.c && d == m.d && tx == m.tx && ty == m.ty;
    }
    void createBox(double sx, double sy, double rotation = 0, double dx = 0, double dy = 0) {
        // Scale, then rotation, then translation, so dx and dy are neither scaled nor rotated.
        identity(); scale(sx, sy); if (rotation != 0) rotate(rotation); translate(dx, dy);
    }
};

} // namespace fw
