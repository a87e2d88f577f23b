#include "platform/render/TileMesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Tilesheet.hpp"

namespace fw {

namespace {

// What a batch decodes against: the bitmap, its tile rectangles and the caller's matrix.
struct Context {
    const TileSource* source;
    double texW, texH, invW, invH;
    Matrix matrix;
    double alphaMultiplier;
    int flags;
};

typedef TilePair Pair;

// N floats of an earlier record, read where they lie (a batch's records do not change while it
// decodes), to compare records against by their bits.
template <size_t N>
struct KeyBits {
    typedef uint64_t Bits __attribute__((vector_size(16)));
    static constexpr size_t PAIRS = N / 2;
    const double* at = nullptr;

    // Whether floats compared hold the same bits (NaNs included): all N of them, and the first
    // four (the engine's layouts' source rectangle).
    struct Same {
        bool all, lead;
    };

    void load(const double* a) { at = a; }
    // Compares a's floats with the key's, without a branch per float.
    Same compare(const double* a) const {
        Bits lead = {0, 0}, diff = {0, 0};
#pragma GCC unroll 8
        for (size_t i = 0; i < PAIRS; ++i) {
            Bits x, y;
            std::memcpy(&x, a + 2 * i, sizeof x);
            std::memcpy(&y, at + 2 * i, sizeof y);
            (i < 2 ? lead : diff) |= x ^ y;
        }
        uint64_t rest = diff[0] | diff[1];
        if constexpr (N % 2 == 1) {
            uint64_t x, y;
            std::memcpy(&x, a + N - 1, sizeof x);
            std::memcpy(&y, at + N - 1, sizeof y);
            rest |= x ^ y;
        }
        const bool leadSame = (lead[0] | lead[1]) == 0;
        return {leadSame && rest == 0, leadSame};
    }
};

// Everything a record turns into apart from its position. Batches repeat it from tile to tile
// (same rectangle, matrix and colour), so it is worked out once per change.
struct Shape {
    // Corner (i, j) lands at (position + ab[i]) + cd[j], x and y side by side, the order of
    // additions fixed so that every path gives the same floats. All four offsets are finite.
    Pair ab[2], cd[2];
    double scaleSquared;
    // The source rectangle's part: local corner offsets after clipping, and the vertices'
    // texture coordinates. The engine's layouts keep it while records repeat the rectangle's bits.
    TileCorners rect;
    // The four vertices as written, but for their positions: the rectangle's texture coordinates
    // and the record's colour.
    TileVertex corner[4];
};

// The rectangle part of `out` for a source rectangle and origin; false when they are not finite
// or nothing is left after clipping to the bitmap. Always inlined: records whose rectangle changes
// every time call it per tile, and a call there costs more than its body.
__attribute__((always_inline)) inline bool placeRect(double rx, double ry, double rw, double rh, double ox, double oy, const Context& ctx, Shape& out) {
    if (!tileCornersOf(rx, ry, rw, rh, ox, oy, ctx.texW, ctx.texH, ctx.invW, ctx.invH, out.rect)) return false;
    for (int k = 0; k < 4; ++k) std::memcpy(&out.corner[k].u, out.rect.uv[k], sizeof out.rect.uv[k]);
    return true;
}

// Shape of the record whose floats after the position start at p; false when it draws nothing
// (an unknown id, a non-finite rectangle, origin or matrix, or nothing left after clipping).
// LAYOUT, when not 0, is the batch's flags known at compile time (the common layouts); then
// `sameRect` says that out's rectangle part is already this record's.
template <int LAYOUT>
bool shapeOf(const double* p, const Context& ctx, Shape& out, bool sameRect) {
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

    if constexpr (LAYOUT != 0) {
        static_assert((LAYOUT & Tilesheet::TILE_RECT) && !(LAYOUT & Tilesheet::TILE_ORIGIN));
        if (!sameRect && !placeRect(rx, ry, rw, rh, 0, 0, ctx, out)) return false;
    } else {
        if (!placeRect(rx, ry, rw, rh, ox, oy, ctx, out)) return false;
    }

    // Tile matrix followed by the caller's.
    const Matrix& m = ctx.matrix;
    const double A = m.a * a + m.c * b, B = m.b * a + m.d * b;
    const double C = m.a * c + m.c * d, D = m.b * c + m.d * d;
    for (int i = 0; i < 2; ++i) {
        out.ab[i] = Pair{A * out.rect.lu[i], B * out.rect.lu[i]};
        out.cd[i] = Pair{C * out.rect.lv[i], D * out.rect.lv[i]};
    }
    // A matrix that is not finite, or offsets that overflowed, would place the corners nowhere (or
    // at NaN): nothing to draw. An infinity or a NaN in any of a, b, c, d or the caller's matrix
    // leaves one in every offset it reaches, and the sum of zero products is then NaN.
    const Pair zero = (out.ab[0] * 0 + out.ab[1] * 0) + (out.cd[0] * 0 + out.cd[1] * 0);
    if (!(zero[0] + zero[1] == 0)) return false;
    out.scaleSquared = std::max(A * A + B * B, C * C + D * D);

    const uint32_t rgba = packTileColor(red, green, blue, alpha * ctx.alphaMultiplier);
    for (int k = 0; k < 4; ++k) std::memcpy(&out.corner[k].r, &rgba, sizeof rgba);
    return true;
}

// The records of one batch, KEY floats after each position. A record whose KEY floats have the
// bits of the last usable record's reuses that record's shape: only its position is placed. In the
// engine's layouts one that repeats only the rectangle (the key's first four floats) reuses its
// rectangle part.
template <size_t KEY, int LAYOUT>
size_t decodeRecords(const double* data, size_t records, const Context& ctx, TileMesh& mesh, Pair& lo, Pair& hi) {
    constexpr size_t STRIDE = KEY + 2;
    const Matrix& m = ctx.matrix;
    TileVertex* const out = mesh.vertices.data();
    TileVertex* next = out;
    KeyBits<KEY> key;
    using Same = typename KeyBits<KEY>::Same;
    bool haveKey = false;
    Shape shape{};
    TileScaleBand band;
    // Kept in registers: the vertex stores below could otherwise be taken to change them.
    const Pair mx0 = {m.a, m.b}, my0 = {m.c, m.d}, mt = {m.tx, m.ty};
    Pair low = lo, high = hi;
    const double* p = data;
    for (const double* end = data + records * STRIDE; p != end; p += STRIDE) {
        const Same same = haveKey ? key.compare(p + 2) : Same{false, false};
        if (!same.all) {
            haveKey = shapeOf<LAYOUT>(p + 2, ctx, shape, same.lead);
            if (!haveKey) continue;
            if (shape.corner[0].a == 0) mesh.clearTiles = true;
            key.load(p + 2);
            if (!band.holds(shape.scaleSquared)) {
                startScaleRun(mesh.scaleRuns, band, static_cast<size_t>(next - out) / 4, shape.scaleSquared);
            }
        }
        const Pair pos = (mx0 * p[0] + my0 * p[1]) + mt;
        const Pair p0 = pos + shape.ab[0], p1 = pos + shape.ab[1];
        const Pair c0 = p0 + shape.cd[0], c1 = p1 + shape.cd[0], c2 = p1 + shape.cd[1], c3 = p0 + shape.cd[1];
        // Far beyond any target (or not finite); also keeps the float conversion defined.
        if (!tileWithinReach(c0, c1, c2, c3, low, high)) continue;

        TileVertex* v = next;
        next += 4;
        for (int k = 0; k < 4; ++k) v[k] = shape.corner[k];
        v[0].x = static_cast<float>(c0[0]);
        v[0].y = static_cast<float>(c0[1]);
        v[1].x = static_cast<float>(c1[0]);
        v[1].y = static_cast<float>(c1[1]);
        v[2].x = static_cast<float>(c2[0]);
        v[2].y = static_cast<float>(c2[1]);
        v[3].x = static_cast<float>(c3[0]);
        v[3].y = static_cast<float>(c3[1]);
    }
    lo = low;
    hi = high;
    return static_cast<size_t>(next - out) / 4;
}

using DecodeFn = size_t (*)(const double*, size_t, const Context&, TileMesh&, Pair&, Pair&);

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

// Room for `tiles` tiles' indices, and their vertices unless they are borrowed, in the mesh's own
// buffers.
void ensureRoom(TileMesh& mesh, size_t tiles, bool vertices = true) {
    if (vertices && mesh.vertices.size() < tiles * 4) mesh.vertices.resize(tiles * 4);
    if (mesh.indices.size() < tiles * 6) {
        size_t from = mesh.indices.size() / 6;
        mesh.indices.resize(tiles * 6);
        for (size_t i = from; i < tiles; ++i) {
            int32_t base = static_cast<int32_t>(i * 4);
            int32_t* idx = mesh.indices.data() + i * 6;
            idx[0] = base; idx[1] = base + 1; idx[2] = base + 2;
            idx[3] = base; idx[4] = base + 2; idx[5] = base + 3;
        }
    }
}

// A batch that is already quads: positions through the matrix, alpha times the multiplier, the far
// cut again (the matrix may carry a tile away), bounds and scale runs of the mapped vertices.
void decodeQuads(const TileQuads& quads, size_t tiles, const Matrix& m, double alphaMultiplier, double texW,
                 double texH, TileMesh& mesh) {
    const bool linearIdentity = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1;
    if (linearIdentity && m.tx == 0 && m.ty == 0 && alphaMultiplier == 1) {
        ensureRoom(mesh, tiles, false);  // borrowed vertices: indices only
        mesh.borrowed = quads.vertices.data();
        mesh.tileCount = tiles;
        mesh.scaleRuns = quads.scaleRuns;
        mesh.bounds = quads.bounds();
        mesh.clearTiles = quads.clearTiles;
        return;
    }
    ensureRoom(mesh, tiles);
    const Pair mx0 = {m.a, m.b}, my0 = {m.c, m.d}, mt = {m.tx, m.ty};
    Pair low = {INFINITY, INFINITY}, high = {-INFINITY, -INFINITY};
    const bool fade = alphaMultiplier != 1;
    mesh.clearTiles = quads.clearTiles || fade;  // a fade may take a tile's alpha to 0
    const TileVertex* in = quads.vertices.data();
    TileVertex* const out = mesh.vertices.data();
    TileVertex* next = out;
    for (size_t t = 0; t < tiles; ++t, in += 4) {
        Pair c[4];
        for (int k = 0; k < 4; ++k) c[k] = (mx0 * double(in[k].x) + my0 * double(in[k].y)) + mt;
        if (!tileWithinReach(c[0], c[1], c[2], c[3], low, high)) continue;
        TileVertex* v = next;
        next += 4;
        for (int k = 0; k < 4; ++k) {
            v[k] = in[k];
            v[k].x = static_cast<float>(c[k][0]);
            v[k].y = static_cast<float>(c[k][1]);
        }
        if (fade) {
            const uint8_t a = tileColorByte(in[0].a / 255.0 * alphaMultiplier);
            for (int k = 0; k < 4; ++k) v[k].a = a;
        }
    }
    mesh.tileCount = static_cast<size_t>(next - out) / 4;
    if (mesh.tileCount == 0) return;
    mesh.bounds = Rectangle(low[0], low[1], high[0] - low[0], high[1] - low[1]);
    if (linearIdentity && mesh.tileCount == tiles) {
        mesh.scaleRuns = quads.scaleRuns;  // a move changes no scale
        return;
    }
    // The texel scale of each mapped tile, from its edges against the source pixels they span.
    TileScaleBand band;
    for (size_t t = 0; t < mesh.tileCount; ++t) {
        const TileVertex* v = out + 4 * t;
        const double ex = double(v[1].x) - v[0].x, ey = double(v[1].y) - v[0].y;
        const double fx = double(v[3].x) - v[0].x, fy = double(v[3].y) - v[0].y;
        const double su = (double(v[1].u) - v[0].u) * texW, sv = (double(v[3].v) - v[0].v) * texH;
        const double s2 = std::max((ex * ex + ey * ey) / (su * su), (fx * fx + fy * fy) / (sv * sv));
        if (!band.holds(s2)) startScaleRun(mesh.scaleRuns, band, t, s2);
    }
}

} // namespace

TileVertex* TileMesh::ownVertices() {
    if (borrowed != nullptr) {
        if (vertices.size() < vertexCount) vertices.resize(vertexCount);
        std::memcpy(vertices.data(), borrowed, vertexCount * sizeof(TileVertex));
        borrowed = nullptr;
    }
    return vertices.data();
}

bool sameScaleBand(double scaleSquared, double otherSquared) {
    if (scaleSquared == otherSquared) return true;
    return TileScaleBand::of(scaleSquared).holds(otherSquared);
}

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

    if (batch.quads) {
        const TileQuads& quads = source->quads;
        const size_t tiles = std::min(batch.count, quads.tileCount);
        if (tiles == 0 || quads.vertices.size() < 4 * tiles) return;
        decodeQuads(quads, tiles, matrix, alphaMultiplier, texW, texH, mesh);
        if (mesh.tileCount > 0) mesh.texture = bitmap;
        mesh.vertexCount = mesh.tileCount * 4;
        mesh.indexCount = mesh.tileCount * 6;
        return;
    }

    const TileData floats = tileBatchData(graphics, batch);
    if (floats.data == nullptr) return;
    const size_t stride = static_cast<size_t>(Tilesheet::recordSize(batch.flags));
    const size_t records = floats.count / stride;
    if (stride < 3 || stride - 2 > MAX_KEY) return;

    ensureRoom(mesh, records);

    const Context ctx{source, texW, texH, 1.0 / texW, 1.0 / texH, matrix, alphaMultiplier, batch.flags};
    Pair lo = {INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY};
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
    const size_t tiles = decode(floats.data, records, ctx, mesh, lo, hi);
    mesh.tileCount = tiles;
    mesh.vertexCount = tiles * 4;
    mesh.indexCount = tiles * 6;
    if (tiles > 0) {
        mesh.texture = bitmap;
        mesh.bounds = Rectangle(lo[0], lo[1], hi[0] - lo[0], hi[1] - lo[1]);
    }
}

} // namespace fw
