/*
 * Stateless easing curves over a time fraction, plus a lookup from name to function pointer so a
 * curve can be picked by text.
 */
#include "engine/tweens/Ease.hpp"

#include <cmath>
#include <cstring>

namespace cg {

double Ease::quadIn(double t) { return t * t; }
// Expands to 2t - t^2: quadOut(0.5) = -0.5 * -1.5 = 0.75, three quarters done at half time.
double Ease::quadOut(double t) { return -t * (t - 2); }
double Ease::quadInOut(double t) {
    if (t <= 0.5) return t * t * 2;
    // The second half mirrors the first around (0.5, 0.5): t = 0.75 gives u = -0.25 and 1 - 0.0625
    // * 2 = 0.875.
    double u = t - 1;
    return 1 - u * u * 2;
}

double Ease::cubeIn(double t) { return t * t * t; }
double Ease::cubeOut(double t) {
    double u = t - 1;
    return u * u * u + 1;
}
double Ease::cubeInOut(double t) {
    // The factor 4 makes both halves meet at 0.5: 0.5^3 * 4 = 0.5.
    if (t <= 0.5) return t * t * t * 4;
    double u = t - 1;
    return u * u * u * 4 + 1;
}

double Ease::quartIn(double t) { return t * t * t * t; }
double Ease::quartOut(double t) {
    double u = t - 1;
    return 1 - u * u * u * u;
}
double Ease::quartInOut(double t) {
    if (t <= 0.5) return t * t * t * t * 8;
    // u is 2t - 2, so t = 0.75 gives u = -0.5 and (1 - 0.0625) / 2 + 0.5 = 0.96875.
    double u = t * 2 - 2;
    return (1 - u * u * u * u) / 2 + 0.5;
}

double Ease::quintIn(double t) { return t * t * t * t * t; }
double Ease::quintOut(double t) {
    double u = t - 1;
    return u * u * u * u * u + 1;
}
double Ease::quintInOut(double t) {
    // Works on doubled time: t = 0.25 gives u = 0.5 and 0.03125 / 2 = 0.015625.
    double u = t * 2;
    if (u < 1) return u * u * u * u * u / 2;
    u -= 2;
    return (u * u * u * u * u + 2) / 2;
}

// get_PI2 is half of pi, so t runs a quarter turn: sineIn(1) = -cos(pi/2) + 1, which is 1 up to
// rounding.
double Ease::sineIn(double t) { return -std::cos(get_PI2() * t) + 1; }
double Ease::sineOut(double t) { return std::sin(get_PI2() * t); }
double Ease::sineInOut(double t) { return -std::cos(get_PI() * t) / 2 + 0.5; }

// Four parabolas with the same curvature, 7.5625 = 2.75^2, so the first reaches exactly 1 at x =
// B1; each later arc dips below 1 by a quarter of the dip before (0.25, 0.0625, 0.015625) around
// centres B3, B5 and B6.
double Ease::bounce(double x) {
    if (x < B1) return 7.5625 * x * x;
    if (x < B2) return 7.5625 * (x - B3) * (x - B3) + 0.75;
    if (x < B4) return 7.5625 * (x - B5) * (x - B5) + 0.9375;
    return 7.5625 * (x - B6) * (x - B6) + 0.984375;
}
// Runs bounce backwards in time and flips it, so the hops come first and grow.
double Ease::bounceIn(double t) { return 1 - bounce(1 - t); }
double Ease::bounceOut(double t) { return bounce(t); }
double Ease::bounceInOut(double t) {
    if (t < 0.5) return (1 - bounce(1 - t * 2)) / 2;
    return bounce(t * 2 - 1) / 2 + 0.5;
}

double Ease::circIn(double t) { return -(std::sqrt(1 - t * t) - 1); }
double Ease::circOut(double t) { return std::sqrt(1 - (t - 1) * (t - 1)); }
double Ease::circInOut(double t) {
    // The t * t * 4 is (2t)^2, so the first half is circIn on doubled time, halved.
    if (t <= 0.5) return (std::sqrt(1 - t * t * 4) - 1) / -2;
    return (std::sqrt(1 - (t * 2 - 2) * (t * 2 - 2)) + 1) / 2;
}

// Never exactly 0 or 1 at the ends: expoIn(0) = 2^-10, about 0.000977.
double Ease::expoIn(double t) { return std::pow(2, 10 * (t - 1)); }
double Ease::expoOut(double t) { return -std::pow(2, -10 * t) + 1; }
double Ease::expoInOut(double t) {
    // u runs from -1 to 1, so t = 0 gives 2^-10 / 2 rather than 0.
    double u = t * 2 - 1;
    return t < 0.5 ? std::pow(2, 10 * u) / 2 : (-std::pow(2, -10 * u) + 2) / 2;
}

// 2.70158 is 1.70158 + 1, so t = 1 gives exactly 1; below t = 1.70158 / 2.70158 the value is
// negative, which is the pull back.
double Ease::backIn(double t) { return t * t * (2.70158 * t - 1.70158); }
double Ease::backOut(double t) {
    double u = t - 1;
    return 1 + u * u * (2.70158 * u + 1.70158);
}
double Ease::backInOut(double t) {
    double u = t * 2;
    // Both halves give 0.5 at u = 1: (2.70158 - 1.70158) / 2 on the left and (1 + 1 * (-2.70158 +
    // 1.70158)) / 2 + 0.5 on the right.
    if (u < 1) return u * u * (2.70158 * u - 1.70158) / 2;
    double v = u - 2;
    return (1 + v * v * (2.70158 * v + 1.70158)) / 2 + 0.5;
}

Ease::Function Ease::byName(const char* name) {
    static const struct {
        const char* name;
        Function fn;
    } TABLE[] = {
        {"quadIn", quadIn},       {"quadOut", quadOut},         {"quadInOut", quadInOut},
        {"cubeIn", cubeIn},       {"cubeOut", cubeOut},         {"cubeInOut", cubeInOut},
        {"quartIn", quartIn},     {"quartOut", quartOut},       {"quartInOut", quartInOut},
        {"quintIn", quintIn},     {"quintOut", quintOut},       {"quintInOut", quintInOut},
        {"sineIn", sineIn},       {"sineOut", sineOut},         {"sineInOut", sineInOut},
        {"bounceIn", bounceIn},   {"bounceOut", bounceOut},     {"bounceInOut", bounceInOut},
        {"circIn", circIn},       {"circOut", circOut},         {"circInOut", circInOut},
        {"expoIn", expoIn},       {"expoOut", expoOut},         {"expoInOut", expoInOut},
        {"backIn", backIn},       {"backOut", backOut},         {"backInOut", backInOut},
    };
    // The search is a linear strcmp over the table, so names must match exactly, including case.
    if (!name) return nullptr;
    for (const auto& e : TABLE)
        if (std::strcmp(e.name, name) == 0) return e.fn;
    return nullptr;
}

} // namespace cg
