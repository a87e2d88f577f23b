#pragma once
// Per-pixel helpers shared by BitmapData and the rasteriser. Colours are straight ARGB32 words;
// arithmetic runs in doubles in 0..1 and rounds to the nearest byte.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/display/BlendMode.hpp"
#include "platform/geom/ColorTransform.hpp"

namespace fw::pixel {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // straight, 0..1
};

inline uint8_t toByte(double v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 1) return 255;
    return static_cast<uint8_t>(v * 255.0 + 0.5);
}

inline uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

constexpr double INV255 = 1.0 / 255.0;

inline Rgba unpack(uint32_t argb) {
    return {((argb >> 16) & 0xFF) * INV255, ((argb >> 8) & 0xFF) * INV255, (argb & 0xFF) * INV255,
            (argb >> 24) * INV255};
}

inline uint32_t pack(const Rgba& c) { return pack(toByte(c.a), toByte(c.r), toByte(c.g), toByte(c.b)); }

// The colour transform on byte values, as the framework defines it: c * multiplier + offset,
// clamped to 0..255 and rounded.
inline uint8_t transformByte(uint32_t c, double multiplier, double offset) {
    double v = c * multiplier + offset;
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v + 0.5);
}

inline uint32_t transform(uint32_t argb, const ColorTransform& ct) {
    return pack(transformByte(argb >> 24, ct.alphaMultiplier, ct.alphaOffset),
                transformByte((argb >> 16) & 0xFF, ct.redMultiplier, ct.redOffset),
                transformByte((argb >> 8) & 0xFF, ct.greenMultiplier, ct.greenOffset),
                transformByte(argb & 0xFF, ct.blueMultiplier, ct.blueOffset));
}

inline Rgba transform(const Rgba& c, const ColorTransform& ct) {
    auto ch = [](double v, double m, double o) { return std::clamp(v * m + o / 255.0, 0.0, 1.0); };
    return {ch(c.r, ct.redMultiplier, ct.redOffset), ch(c.g, ct.greenMultiplier, ct.greenOffset),
            ch(c.b, ct.blueMultiplier, ct.blueOffset), ch(c.a, ct.alphaMultiplier, ct.alphaOffset)};
}

// Composites straight source s over the straight destination word dst with mode (already
// reduced by effectiveBlendMode). Returns the new destination word.
inline uint32_t blend(uint32_t dst, const Rgba& s, BlendMode mode) {
    double sa = std::clamp(s.a, 0.0, 1.0);
    if (mode == BlendMode::NORMAL) {
        if (sa >= 1) return pack(255, toByte(s.r), toByte(s.g), toByte(s.b));
        if (sa <= 0) return dst;
    }
    Rgba d = unpack(dst);
    double da = d.a;
    double sr = s.r * sa, sg = s.g * sa, sb = s.b * sa;  // premultiplied
    double dr = d.r * da, dg = d.g * da, db = d.b * da;
    double oa, r, g, b;
    switch (mode) {
        case BlendMode::ADD:
            oa = std::min(1.0, sa + da);
            r = std::min(oa, sr + dr); g = std::min(oa, sg + dg); b = std::min(oa, sb + db);
            break;
        case BlendMode::MULTIPLY:
            oa = sa + da - sa * da;
            r = sr * dr + sr * (1 - da) + dr * (1 - sa);
            g = sg * dg + sg * (1 - da) + dg * (1 - sa);
            b = sb * db + sb * (1 - da) + db * (1 - sa);
            break;
        case BlendMode::SCREEN:
            oa = sa + da - sa * da;
            r = sr + dr - sr * dr; g = sg + dg - sg * dg; b = sb + db - sb * db;
            break;
        case BlendMode::INVERT:
            // The source's colour is ignored: its coverage inverts what lies beneath, whose
            // alpha stays as it was.
            oa = da;
            r = (da - dr) * sa + dr * (1 - sa);
            g = (da - dg) * sa + dg * (1 - sa);
            b = (da - db) * sa + db * (1 - sa);
            break;
        default:
            oa = sa + da * (1 - sa);
            r = sr + dr * (1 - sa); g = sg + dg * (1 - sa); b = sb + db * (1 - sa);
            break;
    }
    if (oa <= 0) return 0;
    return pack(toByte(oa), toByte(r / oa), toByte(g / oa), toByte(b / oa));
}

} // namespace fw::pixel
