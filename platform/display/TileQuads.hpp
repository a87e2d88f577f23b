#pragma once
// Tiles as the renderers submit them: four textured, coloured vertices each.
//
// TileVertex has the memory layout of SDL_Vertex (two floats, four bytes of colour, two floats),
// so a backend hands the buffers to SDL_RenderGeometry without copying; this header uses no SDL
// type.
//
// TileQuads is a batch that its caller writes in this form directly (Tilesheet::drawQuadsSwap),
// so nothing is written as floats first and read back: positions in the Graphics' local pixels,
// colours before the caller's alpha. TileQuads::add places a tile exactly as the record decoder
// does (TileMesh.hpp), and both use tileCornersOf for the source rectangle, so a tile gives the
// same vertices whichever way it travels.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/geom/Rectangle.hpp"

namespace fw {

struct TileVertex {
    float x = 0, y = 0;                  // position
    uint8_t r = 255, g = 255, b = 255, a = 255;
    float u = 0, v = 0;                  // texture coordinates in [0, 1]
};
static_assert(sizeof(TileVertex) == 20, "TileVertex must stay layout-compatible with SDL_Vertex");
static_assert(offsetof(TileVertex, a) == offsetof(TileVertex, r) + 3, "colour bytes side by side");

// Tiles from `begin` up to the next run's (or the last tile; a run may be empty) share one band of
// texel scale, where the texel scale squared is the squared length, in output pixels, of one
// source pixel along the longer of the tile's two axes. The bands are (1/4, infinity) and
// (4^-(k+1), 4^-k] for k >= 1 (texture levels step at each halving of the scale); zero and NaN
// are bands of their own. `scaleSquared` is the first tile's; backends pick texture levels from it.
struct TileScaleRun {
    size_t begin;
    double scaleSquared;
};

// The band (lo, hi] of TileScaleRun that holds a texel scale squared.
struct TileScaleBand {
    double lo = 1, hi = 0;  // empty

    bool holds(double s2) const { return s2 > lo && s2 <= hi; }
    static TileScaleBand of(double s2) {
        if (s2 > 0.25) return {0.25, INFINITY};
        if (!(s2 > 0)) return {};  // zero or NaN: a band of its own
        uint64_t bits;
        std::memcpy(&bits, &s2, sizeof bits);
        const int biased = static_cast<int>(bits >> 52);  // s2 is positive: no sign bit
        if (biased < 8) {
            // Subnormal or nearly: the powers of two below are out of the bit trick's range.
            const int e = std::ilogb(s2);  // s2 in [2^e, 2^(e+1))
            int k = s2 == std::ldexp(1.0, e) ? e : e + 1;
            if (k & 1) ++k;
            return {std::ldexp(1.0, k - 2), std::ldexp(1.0, k)};
        }
        // s2 in [2^e, 2^(e+1)); the band's top is the even power of two at or above it.
        const bool power = (bits & ((uint64_t(1) << 52) - 1)) == 0;
        int k = biased - 1023 + (power ? 0 : 1);
        if (k & 1) ++k;
        return {powerOfTwo(k - 2), powerOfTwo(k)};
    }

private:
    // 2^k for k in the normal range.
    static double powerOfTwo(int k) {
        const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
};

// Notes that tile `tile` (the next one written) has texel scale squared s2, where `band` no longer
// holds s2 and is the band of the last run in `runs`: a new run begins there (or the last run,
// if it begins there too, takes s2), and `band` becomes s2's. A scale equal to the last run's
// keeps that run, which is how zero and NaN scales share one.
void startScaleRun(std::vector<TileScaleRun>& runs, TileScaleBand& band, size_t tile, double s2);

// A source rectangle clipped to its bitmap, ready to place: the clipped edges as offsets from the
// tile's origin (the quad shrinks with the rectangle; nothing stretches) and their texture
// coordinates.
struct TileCorners {
    double lu[2] = {0, 0}, lv[2] = {0, 0};
    // The four vertices' texture coordinates, corner by corner: (u0, v0), (u1, v0), (u1, v1),
    // (u0, v1).
    float uv[4][2] = {};
};
// One cache line: an image reads it for every tile it draws.
static_assert(sizeof(TileCorners) == 64, "TileCorners stays one cache line");

// Vertex i of a tile: its position, the tile's colour and corner i's texture coordinates.
inline void putTileVertex(TileVertex& v, const void* xy, uint32_t rgba, const float* uv) {
    std::memcpy(&v.x, xy, 2 * sizeof(float));
    std::memcpy(&v.r, &rgba, sizeof rgba);
    std::memcpy(&v.u, uv, 2 * sizeof(float));
}

// The corners of source rectangle (rx, ry, rw, rh) with its origin at (ox, oy) inside it, on a
// bitmap of texW x texH (invW, invH their inverses); false when a value is not finite or nothing
// is left after clipping. Always inlined: records whose rectangle changes call it for every tile,
// and a compiler that has grown a large translation unit (a unity batch) stops inlining it.
__attribute__((always_inline)) inline bool tileCornersOf(double rx, double ry, double rw, double rh,
                                                        double ox, double oy, double texW, double texH,
                                                        double invW, double invH, TileCorners& out) {
    // NaN or an infinity in any value makes the sum of zero products NaN.
    if (!((rx * 0 + ry * 0) + (rw * 0 + rh * 0) + (ox * 0 + oy * 0) == 0)) return false;
    const double cx0 = std::max(rx, 0.0), cy0 = std::max(ry, 0.0);
    const double cx1 = std::min(rx + rw, texW), cy1 = std::min(ry + rh, texH);
    if (!(cx1 > cx0) || !(cy1 > cy0)) return false;
    out.lu[0] = cx0 - rx - ox;
    out.lu[1] = cx1 - rx - ox;
    out.lv[0] = cy0 - ry - oy;
    out.lv[1] = cy1 - ry - oy;
    const float u0 = static_cast<float>(cx0 * invW), u1 = std::min(static_cast<float>(cx1 * invW), 1.f);
    const float v0 = static_cast<float>(cy0 * invH), v1 = std::min(static_cast<float>(cy1 * invH), 1.f);
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v0, v0, v1, v1};
    for (int k = 0; k < 4; ++k) {
        out.uv[k][0] = us[k];
        out.uv[k][1] = vs[k];
    }
    return true;
}

inline uint8_t tileColorByte(double v) {
    v = v > 0 ? v : 0;  // NaN too
    v = v < 1 ? v : 1;
    return static_cast<uint8_t>(static_cast<int>(v * 255.0 + 0.5));
}

// Four colour multipliers (0..1, clamped; NaN is 0) as the vertex's colour bytes, red in the
// lowest byte: what tileColorByte gives for each.
inline uint32_t packTileColor(double red, double green, double blue, double alpha) {
#ifdef __SSE2__
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    const __m128d k = _mm_set1_pd(255.0), half = _mm_set1_pd(0.5);
    // max(v, 0) takes 0 for NaN (the second operand wins an unordered compare).
    __m128d rg = _mm_min_pd(_mm_max_pd(_mm_set_pd(green, red), zero), one);
    __m128d ba = _mm_min_pd(_mm_max_pd(_mm_set_pd(alpha, blue), zero), one);
    rg = _mm_add_pd(_mm_mul_pd(rg, k), half);
    ba = _mm_add_pd(_mm_mul_pd(ba, k), half);
    const __m128i ints = _mm_unpacklo_epi64(_mm_cvttpd_epi32(rg), _mm_cvttpd_epi32(ba));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(ints, ints), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
#else
    return uint32_t(tileColorByte(red)) | uint32_t(tileColorByte(green)) << 8 |
           uint32_t(tileColorByte(blue)) << 16 | uint32_t(tileColorByte(alpha)) << 24;
#endif
}

// Beyond this distance from the origin (in output pixels) a tile is off any target: it is
// dropped, which also keeps its float conversion defined.
constexpr double TILE_FAR = 1e9;

// Two doubles side by side (x and y), the unit of the tile arithmetic.
typedef double TilePair __attribute__((vector_size(16)));

// Whether a tile whose corners span [mn, mx] lies within TILE_FAR of the origin; then [low, high]
// is widened to hold it. An infinite or NaN bound fails.
inline bool tileSpanWithinReach(TilePair mn, TilePair mx, TilePair& low, TilePair& high) {
#ifdef __SSE2__
    const __m128d inside =
        _mm_and_pd(_mm_cmpgt_pd(mn, _mm_set1_pd(-TILE_FAR)), _mm_cmplt_pd(mx, _mm_set1_pd(TILE_FAR)));
    if (_mm_movemask_pd(inside) != 3) return false;
#else
    if (!(mn[0] > -TILE_FAR && mn[1] > -TILE_FAR && mx[0] < TILE_FAR && mx[1] < TILE_FAR)) return false;
#endif
    low = mn < low ? mn : low;
    high = mx > high ? mx : high;
    return true;
}

// Whether a tile's four corners all lie within TILE_FAR of the origin, widening [low, high] to
// hold them. A corner that is infinite or NaN fails (a NaN in one corner comes with every corner
// NaN or another infinite, so the minimum and maximum below see it).
inline bool tileWithinReach(TilePair c0, TilePair c1, TilePair c2, TilePair c3, TilePair& low,
                            TilePair& high) {
    const TilePair a01 = c0 < c1 ? c0 : c1, a23 = c2 < c3 ? c2 : c3;
    const TilePair b01 = c0 > c1 ? c0 : c1, b23 = c2 > c3 ? c2 : c3;
    return tileSpanWithinReach(a01 < a23 ? a01 : a23, b01 > b23 ? b01 : b23, low, high);
}

// tileWithinReach for a tile that is not turned, from two opposite corners (the other two mix
// their x and y, so they add nothing to the minimum and maximum). A NaN or an infinity in either
// axis fails here too: a NaN position or scale makes both corners NaN on that axis, and an
// infinite scale gives an infinity or a NaN (infinity times a zero offset) in both.
inline bool tileWithinReach(TilePair c0, TilePair c2, TilePair& low, TilePair& high) {
    return tileSpanWithinReach(c0 < c2 ? c0 : c2, c0 > c2 ? c0 : c2, low, high);
}

struct TileQuads {
    std::vector<TileVertex> vertices;    // 4 per tile; size() may exceed the used part
    size_t tileCount = 0;
    std::vector<TileScaleRun> scaleRuns; // as TileMesh's; the first begins at tile 0
    TilePair lo = {INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY};  // bounds of the vertices
    TileScaleBand band;                  // the last run's
    size_t room = 0;                     // tiles the vertices hold (kept by add and grow)
    bool clearTiles = false;             // whether a tile was added at alpha 0

    // Empties the batch; capacity is kept.
    void clear() {
        tileCount = 0;
        scaleRuns.clear();
        lo = TilePair{INFINITY, INFINITY};
        hi = TilePair{-INFINITY, -INFINITY};
        band = {};
        clearTiles = false;
    }
    bool empty() const { return tileCount == 0; }
    Rectangle bounds() const {
        return tileCount == 0 ? Rectangle() : Rectangle(lo[0], lo[1], hi[0] - lo[0], hi[1] - lo[1]);
    }

    // One tile: corner k's offsets mapped by (a, b, c, d) from the origin (x, y), so local (u, v)
    // lands at (x + a*u + c*v, y + b*u + d*v); rgba from packTileColor. A tile whose matrix or
    // position is not finite, or that lies beyond TILE_FAR, draws nothing and is not added.
    void add(const TileCorners& k, double x, double y, double a, double b, double c, double d, uint32_t rgba);
    // add() with b and c zero (a tile that is scaled or mirrored, not turned), in fewer steps;
    // the corners come out the same.
    void addUnturned(const TileCorners& k, double x, double y, double a, double d, uint32_t rgba);

private:
    void grow();
    // Alpha is the colour's top byte.
    void noteClear(uint32_t rgba) {
        if (__builtin_expect(rgba < 0x01000000u, 0)) clearTiles = true;
    }
    // The common end of add and addUnturned, once the tile has passed the reach test: the scale
    // run, then the four vertices (texture coordinates from the corners, positions and colour
    // over them).
    void place(const TileCorners& k, TilePair c0, TilePair c1, TilePair c2, TilePair c3, double s2,
               uint32_t rgba);
    // place() for a tile that starts a scale band or finds no room, both rare. Out of line and
    // reached by a tail call, so the common path keeps no stack frame.
    void placeAfterRoom(const TileCorners& k, TilePair c0, TilePair c1, TilePair c2, TilePair c3,
                        double s2, uint32_t rgba);
    // The four vertices of a tile that has its scale run and room.
    void write(const TileCorners& k, TilePair c0, TilePair c1, TilePair c2, TilePair c3, uint32_t rgba);
    // write() for an unturned tile, from two opposite corners: the same vertices, in fewer steps.
    void writeUnturned(const TileCorners& k, TilePair c0, TilePair c2, uint32_t rgba);
};

inline void TileQuads::place(const TileCorners& k, TilePair c0, TilePair c1, TilePair c2, TilePair c3,
                             double s2, uint32_t rgba) {
    if (__builtin_expect(!band.holds(s2) || tileCount >= room, 0)) {
        placeAfterRoom(k, c0, c1, c2, c3, s2, rgba);
        return;
    }
    write(k, c0, c1, c2, c3, rgba);
}

inline void TileQuads::write(const TileCorners& k, TilePair c0, TilePair c1, TilePair c2, TilePair c3,
                             uint32_t rgba) {
    TileVertex* v = vertices.data() + 4 * tileCount;
    ++tileCount;
    typedef float Floats __attribute__((vector_size(8)));
    const Floats f[4] = {__builtin_convertvector(c0, Floats), __builtin_convertvector(c1, Floats),
                         __builtin_convertvector(c2, Floats), __builtin_convertvector(c3, Floats)};
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) putTileVertex(v[i], &f[i], rgba, k.uv[i]);
}

inline void TileQuads::writeUnturned(const TileCorners& k, TilePair c0, TilePair c2, uint32_t rgba) {
#ifdef __SSE2__
    TileVertex* v = vertices.data() + 4 * tileCount;
    ++tileCount;
    // {x0, y0, x1, y1} as floats; the other two corners mix them.
    const __m128 xy = _mm_movelh_ps(_mm_cvtpd_ps(c0), _mm_cvtpd_ps(c2));
    const __m128 x1y0 = _mm_shuffle_ps(xy, xy, _MM_SHUFFLE(3, 1, 1, 2));
    const __m128 x0y1 = _mm_shuffle_ps(xy, xy, _MM_SHUFFLE(3, 1, 3, 0));
    _mm_storel_pi(reinterpret_cast<__m64*>(&v[0].x), xy);
    _mm_storel_pi(reinterpret_cast<__m64*>(&v[1].x), x1y0);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&v[2].x), xy);
    _mm_storel_pi(reinterpret_cast<__m64*>(&v[3].x), x0y1);
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&v[i].r, &rgba, sizeof rgba);
        std::memcpy(&v[i].u, k.uv[i], sizeof k.uv[i]);
    }
#else
    write(k, c0, TilePair{c2[0], c0[1]}, c2, TilePair{c0[0], c2[1]}, rgba);
#endif
}

inline void TileQuads::add(const TileCorners& k, double x, double y, double a, double b, double c, double d,
                           uint32_t rgba) {
    typedef TilePair Pair;
    const Pair ab = {a, b}, cd = {c, d};
    const Pair ab0 = ab * k.lu[0], ab1 = ab * k.lu[1];
    const Pair cd0 = cd * k.lv[0], cd1 = cd * k.lv[1];
    const Pair pos = {x, y};
    const Pair p0 = pos + ab0, p1 = pos + ab1;
    const Pair c0 = p0 + cd0, c1 = p1 + cd0, c2 = p1 + cd1, c3 = p0 + cd1;
    // A position or an offset that is not finite makes a corner infinite or NaN, which fails the
    // reach test as a far corner does.
    if (!tileWithinReach(c0, c1, c2, c3, lo, hi)) return;
    noteClear(rgba);
    place(k, c0, c1, c2, c3, std::max(a * a + b * b, c * c + d * d), rgba);
}

inline void TileQuads::addUnturned(const TileCorners& k, double x, double y, double a, double d,
                                   uint32_t rgba) {
    typedef TilePair Pair;
    // The corners' x and y: x + a * u for the two edges u, y + d * v for the two edges v.
    const Pair xs = Pair{x, x} + Pair{a, a} * Pair{k.lu[0], k.lu[1]};
    const Pair ys = Pair{y, y} + Pair{d, d} * Pair{k.lv[0], k.lv[1]};
    const Pair c0 = {xs[0], ys[0]}, c2 = {xs[1], ys[1]};
    if (!tileWithinReach(c0, c2, lo, hi)) return;
    noteClear(rgba);
    const double s2 = std::max(a * a, d * d);
    if (__builtin_expect(!band.holds(s2) || tileCount >= room, 0)) {
        placeAfterRoom(k, c0, Pair{xs[1], ys[0]}, c2, Pair{xs[0], ys[1]}, s2, rgba);
        return;
    }
    writeUnturned(k, c0, c2, rgba);
}

} // namespace fw
