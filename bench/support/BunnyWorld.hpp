#pragma once
// The bunny scene's world, shared by bunny_bench and the SFML version of it so that both move
// the same bunnies the same way.

namespace bunny {

constexpr int ATLAS = 64;  // the texture is ATLAS x ATLAS
constexpr int BUNNY_W = 26, BUNNY_H = 37;
constexpr double MIN_X = 100, MAX_X = 1100, MIN_Y = 100, MAX_Y = 2000;

// Deterministic start state of bunny i.
struct Start {
    double x, y, vx, vy;
};

inline Start startOf(int i) {
    return {MIN_X + (i * 37) % 1000, MIN_Y + (i * 53) % 1900, 1 + (i % 7) * 0.5,
            -2 + (i % 11) * 0.4};
}

// How bunny i looks in the varied scene: a colour (0xRRGGBB) and a scale, both its own.
struct Look {
    unsigned color;
    double scale;
};

inline Look lookOf(int i) {
    return {0x808080u + unsigned(i * 2654435761u) % 0x7F7F7Fu, 0.75 + (i % 13) * 0.0625};
}

inline void bounce(double& x, double& y, double& vx, double& vy) {
    x += vx;
    y += vy;
    if (x < MIN_X || x > MAX_X) vx = -vx;
    if (y < MIN_Y || y > MAX_Y) vy = -vy;
}

} // namespace bunny
