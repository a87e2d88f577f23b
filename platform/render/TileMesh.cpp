#include "platform/render/TileMesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Tilesheet.hpp"

namespace fw {

namespace {

uint8_t colorByte(double v) {
    if (!(v > 0)) return 0;  // NaN too
    if (v >= 1) return 255;
    return static_cast<uint8_t>(v * 255.0 + 0.5);
}

// What a batch decodes against: the bitmap, its tile rectangles and the caller's matrix.
struct Context {
    const TileSource* source;
    double texW, texH, invW, invH;
    Matrix matrix;
    double alphaMultiplier;
    int flags;
};

// Everything a record turns into apart from its position. Batches repeat it from tile to tile
// (same rectangle, matrix and colour), so it is worked out once per change.
struct Shape {
    // Corner (i, j) lands at ((px + au[i]) + cv[j], (py + bu[i]) + dv[j]), the order of additions
    // fixed so that every path gives the same floats.
    double au[2], bu[2], cv[2], dv[2];
    // Rounding is monotonic, so the extreme corners come from the extreme offsets exactly.
    double auMin, auMax, cvMin, cvMax, buMin, buMax, dvMin, dvMax;
    // Positions strictly inside these keep every corner well inside the far-tile cut; others are
    // checked corner by corner.
    double safeMinX, safeMaxX, safeMinY, safeMaxY;
    double scaleSquared;
    TileVertex corner[4];  // colour and texture coordinates
};

constexpr double FAR = 1e9;

// Shape of the record whose floats after the position start at p; false when it draws nothing
// (an unknown id, a non-finite rectangle, origin or matrix, or nothing left after clipping).
// LAYOUT, when not 0, is the batch's flags known at compile time (the common layouts).
template <int LAYOUT>
bool shapeOf(const double* p, const Context& ctx, Shape& out) {
    const int flags = LAYOUT != 0 ? LAYOUT : ctx.flags;
    double rx, ry, rw, rh, ox = 0, oy = 0;
    if (flags & Tilesheet::TILE_RECT) {
        rx = *p++; ry = *p++; rw = *p++; rh = *p++;
        if (flags & Tilesheet::TILE_ORIGIN) { ox = *p++; oy = *p++; }
    } else {
        const double id = *p++;
        const TileSource& source = *ctx.source;
        if (!std::isfinite(id) || id < 0 || id >= static_cast<double>(source.rects.size())) return false;
        const size_t index = static_cast<size_t>(toInt(id));
        const Rectangle& rect = source.rects[index];
        rx = rect.x; ry = rect.y; rw = rect.width; rh = rect.height;
        ox = source.centers[index].x; oy = source.centers[index].y;
    }
    double a = 1, b = 0, c = 0, d = 1;
    if (flags & Tilesheet::TILE_TRANS_2x2) {
        a = *p++; b = *p++; c = *p++; d = *p++;
    } else {
        double scale = 1, turn = 0;
        if (flags & Tilesheet::TILE_SCALE) scale = *p++;
        if (flags & Tilesheet::TILE_ROTATION) turn = *p++;
        if (turn != 0) {
            const double cs = std::cos(turn), sn = std::sin(turn);
            a = cs * scale; b = -sn * scale; c = sn * scale; d = cs * scale;
        } else {
            a = d = scale;
        }
    }
    double red = 1, green = 1, blue = 1, alpha = 1;
    if (flags & Tilesheet::TILE_RGB) { red = *p++; green = *p++; blue = *p++; }
    if (flags & Tilesheet::TILE_ALPHA) alpha = *p++;

    // NaN or an infinity in any value makes the sum of zero products NaN.
    if (!(rx * 0 + ry * 0 + rw * 0 + rh * 0 + ox * 0 + oy * 0 + a * 0 + b * 0 + c * 0 + d * 0 == 0)) return false;
    // Clip the source rectangle to the bitmap; the quad shrinks with it.
    const double cx0 = std::max(rx, 0.0), cy0 = std::max(ry, 0.0);
    const double cx1 = std::min(rx + rw, ctx.texW), cy1 = std::min(ry + rh, ctx.texH);
    if (!(cx1 > cx0) || !(cy1 > cy0)) return false;

    // Tile matrix followed by the caller's.
    const Matrix& m = ctx.matrix;
    const double A = m.a * a + m.c * b, B = m.b * a + m.d * b;
    const double C = m.a * c + m.c * d, D = m.b * c + m.d * d;
    const double lu[2] = {cx0 - rx - ox, cx1 - rx - ox}, lv[2] = {cy0 - ry - oy, cy1 - ry - oy};
    for (int i = 0; i < 2; ++i) {
        out.au[i] = A * lu[i];
        out.bu[i] = B * lu[i];
        out.cv[i] = C * lv[i];
        out.dv[i] = D * lv[i];
    }
    out.auMin = std::min(out.au[0], out.au[1]); out.auMax = std::max(out.au[0], out.au[1]);
    out.buMin = std::min(out.bu[0], out.bu[1]); out.buMax = std::max(out.bu[0], out.bu[1]);
    out.cvMin = std::min(out.cv[0], out.cv[1]); out.cvMax = std::max(out.cv[0], out.cv[1]);
    out.dvMin = std::min(out.dv[0], out.dv[1]); out.dvMax = std::max(out.dv[0], out.dv[1]);
    out.scaleSquared = std::max(A * A + B * B, C * C + D * D);
    // A margin of one pixel covers the rounding of these sums many times over while the offsets
    // stay below 1e8; larger ones always take the exact check.
    const double reach = std::max(std::max(std::abs(A), std::abs(B)), std::max(std::abs(C), std::abs(D))) *
                         std::max(std::max(std::abs(lu[0]), std::abs(lu[1])), std::max(std::abs(lv[0]), std::abs(lv[1])));
    if (reach < 1e8) {
        out.safeMinX = -FAR - (out.auMin + out.cvMin) + 1;
        out.safeMaxX = FAR - (out.auMax + out.cvMax) - 1;
        out.safeMinY = -FAR - (out.buMin + out.dvMin) + 1;
        out.safeMaxY = FAR - (out.buMax + out.dvMax) - 1;
    } else {
        out.safeMinX = out.safeMinY = INFINITY;
        out.safeMaxX = out.safeMaxY = -INFINITY;
    }

    const float u0 = static_cast<float>(cx0 * ctx.invW), u1 = std::min(static_cast<float>(cx1 * ctx.invW), 1.f);
    const float v0 = static_cast<float>(cy0 * ctx.invH), v1 = std::min(static_cast<float>(cy1 * ctx.invH), 1.f);
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v0, v0, v1, v1};
    const uint8_t cr = colorByte(red), cg = colorByte(green), cb = colorByte(blue);
    const uint8_t ca = colorByte(alpha * ctx.alphaMultiplier);
    for (int k = 0; k < 4; ++k) {
        TileVertex& v = out.corner[k];
        v.r = cr; v.g = cg; v.b = cb; v.a = ca;
        v.u = us[k];
        v.v = vs[k];
    }
    return true;
}

// N floats' bits held in registers, two at a time, to compare records against.
template <size_t N>
struct KeyBits {
    typedef uint64_t Pair __attribute__((vector_size(16)));
    static constexpr size_t PAIRS = N / 2;
    Pair pairs[PAIRS > 0 ? PAIRS : 1];
    uint64_t last = 0;

    void load(const double* a) {
        for (size_t i = 0; i < PAIRS; ++i) std::memcpy(&pairs[i], a + 2 * i, sizeof(Pair));
        if constexpr (N % 2 == 1) std::memcpy(&last, a + N - 1, sizeof last);
    }
    // Whether a holds the same bits (NaNs included), without a branch per float.
    bool matches(const double* a) const {
        uint64_t rest = 0;
        if constexpr (PAIRS > 0) {
            Pair diff = {0, 0};
#pragma GCC unroll 8
            for (size_t i = 0; i < PAIRS; ++i) {
                Pair x;
                std::memcpy(&x, a + 2 * i, sizeof x);
                diff |= x ^ pairs[i];
            }
            rest = diff[0] | diff[1];
        }
        if constexpr (N % 2 == 1) {
            uint64_t x;
            std::memcpy(&x, a + N - 1, sizeof x);
            rest |= x ^ last;
        }
        return rest == 0;
    }
};

typedef double Pair __attribute__((vector_size(16)));
typedef int64_t Mask __attribute__((vector_size(16)));

struct Extent {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
};

// The records of one batch, KEY floats after each position. A record whose KEY floats have the
// bits of the last usable record's reuses that record's shape: only its position is placed.
template <size_t KEY, int LAYOUT>
size_t decodeRecords(const double* data, size_t records, const Context& ctx, TileMesh& mesh, Extent& extent) {
    constexpr size_t STRIDE = KEY + 2;
    const Matrix& m = ctx.matrix;
    TileVertex* const out = mesh.vertices.data();
    TileVertex* next = out;
    KeyBits<KEY> key;
    bool haveKey = false;
    Shape shape{};
    // Range of the positions placed with the current shape, x and y side by side. Rounding is
    // monotonic, so the extreme corners of those tiles come from the extreme positions exactly.
    Pair lo = {INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY};
    Pair safeLo = {0, 0}, safeHi = {0, 0};
    auto fold = [&] {
        if (!(lo[0] <= hi[0])) return;
        extent.minX = std::min(extent.minX, (lo[0] + shape.auMin) + shape.cvMin);
        extent.maxX = std::max(extent.maxX, (hi[0] + shape.auMax) + shape.cvMax);
        extent.minY = std::min(extent.minY, (lo[1] + shape.buMin) + shape.dvMin);
        extent.maxY = std::max(extent.maxY, (hi[1] + shape.buMax) + shape.dvMax);
        lo = Pair{INFINITY, INFINITY};
        hi = Pair{-INFINITY, -INFINITY};
    };
    const double* p = data;
    for (const double* end = data + records * STRIDE; p != end; p += STRIDE) {
        if (!haveKey || !key.matches(p + 2)) {
            fold();
            haveKey = shapeOf<LAYOUT>(p + 2, ctx, shape);
            if (!haveKey) continue;
            key.load(p + 2);
            safeLo = Pair{shape.safeMinX, shape.safeMinY};
            safeHi = Pair{shape.safeMaxX, shape.safeMaxY};
            const size_t tiles = static_cast<size_t>(next - out) / 4;
            if (mesh.scaleRuns.empty() || !(mesh.scaleRuns.back().scaleSquared == shape.scaleSquared)) {
                if (!mesh.scaleRuns.empty() && mesh.scaleRuns.back().begin == tiles) {
                    mesh.scaleRuns.back().scaleSquared = shape.scaleSquared;
                } else {
                    mesh.scaleRuns.push_back({tiles, shape.scaleSquared});
                }
            }
        }
        const double px = m.a * p[0] + m.c * p[1] + m.tx, py = m.b * p[0] + m.d * p[1] + m.ty;
        const Pair pos = {px, py};
        const Mask inside = (pos > safeLo) & (pos < safeHi);
        if (!(inside[0] & inside[1])) {
            // Far beyond any target (or not finite: a non-finite position ends here too); also
            // keeps the float conversion defined.
            const double tminX = (px + shape.auMin) + shape.cvMin, tmaxX = (px + shape.auMax) + shape.cvMax;
            const double tminY = (py + shape.buMin) + shape.dvMin, tmaxY = (py + shape.buMax) + shape.dvMax;
            if (!(tminX > -FAR && tmaxX < FAR && tminY > -FAR && tmaxY < FAR)) continue;
        }
        lo = pos < lo ? pos : lo;
        hi = pos > hi ? pos : hi;

        const double x0 = px + shape.au[0], x1 = px + shape.au[1];
        const double y0 = py + shape.bu[0], y1 = py + shape.bu[1];
        TileVertex* v = next;
        next += 4;
        for (int k = 0; k < 4; ++k) v[k] = shape.corner[k];
        v[0].x = static_cast<float>(x0 + shape.cv[0]);
        v[0].y = static_cast<float>(y0 + shape.dv[0]);
        v[1].x = static_cast<float>(x1 + shape.cv[0]);
        v[1].y = static_cast<float>(y1 + shape.dv[0]);
        v[2].x = static_cast<float>(x1 + shape.cv[1]);
        v[2].y = static_cast<float>(y1 + shape.dv[1]);
        v[3].x = static_cast<float>(x0 + shape.cv[1]);
        v[3].y = static_cast<float>(y0 + shape.dv[1]);
    }
    fold();
    return static_cast<size_t>(next - out) / 4;
}

using DecodeFn = size_t (*)(const double*, size_t, const Context&, TileMesh&, Extent&);

template <size_t... K>
DecodeFn decoderFor(size_t key, std::index_sequence<K...>) {
    static constexpr DecodeFn table[] = {&decodeRecords<K + 1, 0>...};
    return table[key - 1];
}

// The engine's layouts (source rectangle, 2x2 matrix, colour and alpha switched on or off) get
// the record decoding compiled for them; every other layout reads its flags as it goes.
template <int LAYOUT>
constexpr DecodeFn fixedDecoder() {
    constexpr size_t KEY = 8 + ((LAYOUT & Tilesheet::TILE_RGB) ? 3 : 0) + ((LAYOUT & Tilesheet::TILE_ALPHA) ? 1 : 0);
    return &decodeRecords<KEY, LAYOUT>;
}

// Floats after the position: 1 (an id) up to 4 + 2 + 4 + 3 + 1.
constexpr size_t MAX_KEY = 14;

} // namespace

void decodeTiles(const Graphics& graphics, const TileBatch& batch, const Matrix& matrix, double alphaMultiplier,
                 TileMesh& mesh) {
    mesh.reset();
    mesh.smooth = batch.smooth;
    mesh.blendMode = Tilesheet::blendModeOf(batch.flags);
    const TileSource* source = batch.source.get();
    if (source == nullptr || !source->bitmap) return;
    BitmapData* bitmap = source->bitmap.get();
    const double texW = bitmap->get_width(), texH = bitmap->get_height();
    if (texW <= 0 || texH <= 0) return;

    const TileData floats = tileBatchData(graphics, batch);
    if (floats.data == nullptr) return;
    const size_t stride = static_cast<size_t>(Tilesheet::recordSize(batch.flags));
    const size_t records = floats.count / stride;
    if (stride < 3 || stride - 2 > MAX_KEY) return;

    if (mesh.vertices.size() < records * 4) mesh.vertices.resize(records * 4);
    if (mesh.indices.size() < records * 6) {
        size_t from = mesh.indices.size() / 6;
        mesh.indices.resize(records * 6);
        for (size_t i = from; i < records; ++i) {
            int32_t base = static_cast<int32_t>(i * 4);
            int32_t* idx = mesh.indices.data() + i * 6;
            idx[0] = base; idx[1] = base + 1; idx[2] = base + 2;
            idx[3] = base; idx[4] = base + 2; idx[5] = base + 3;
        }
    }

    const Context ctx{source, texW, texH, 1.0 / texW, 1.0 / texH, matrix, alphaMultiplier, batch.flags};
    Extent extent;
    constexpr int BASE = Tilesheet::TILE_RECT | Tilesheet::TILE_TRANS_2x2;
    constexpr int RGB = Tilesheet::TILE_RGB, ALPHA = Tilesheet::TILE_ALPHA;
    DecodeFn decode;
    switch (batch.flags & ~Tilesheet::TILE_BLEND_MASK & ~(Tilesheet::TILE_SCALE | Tilesheet::TILE_ROTATION)) {
    case BASE: decode = fixedDecoder<BASE>(); break;
    case BASE | RGB: decode = fixedDecoder<BASE | RGB>(); break;
    case BASE | ALPHA: decode = fixedDecoder<BASE | ALPHA>(); break;
    case BASE | RGB | ALPHA: decode = fixedDecoder<BASE | RGB | ALPHA>(); break;
    default: decode = decoderFor(stride - 2, std::make_index_sequence<MAX_KEY>()); break;
    }
    const size_t tiles = decode(floats.data, records, ctx, mesh, extent);
    mesh.tileCount = tiles;
    mesh.vertexCount = tiles * 4;
    mesh.indexCount = tiles * 6;
    if (tiles > 0) {
        mesh.texture = bitmap;
        mesh.bounds = Rectangle(extent.minX, extent.minY, extent.maxX - extent.minX, extent.maxY - extent.minY);
    }
}

} // namespace fw
