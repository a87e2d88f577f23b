#include "platform/render/TileMesh.hpp"

#include <algorithm>
#include <cmath>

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
    const double invW = 1.0 / texW, invH = 1.0 / texH;

    const TileData floats = tileBatchData(graphics, batch);
    if (floats.data == nullptr) return;
    const double* data = floats.data;
    const int flags = batch.flags;
    const size_t stride = static_cast<size_t>(Tilesheet::recordSize(flags));
    const size_t records = floats.count / stride;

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

    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    size_t tiles = 0;
    for (size_t r = 0; r < records; ++r) {
        const double* p = data + r * stride;
        double x = *p++, y = *p++;
        double rx, ry, rw, rh, ox = 0, oy = 0;
        if (flags & Tilesheet::TILE_RECT) {
            rx = *p++; ry = *p++; rw = *p++; rh = *p++;
            if (flags & Tilesheet::TILE_ORIGIN) { ox = *p++; oy = *p++; }
        } else {
            double id = *p++;
            if (!std::isfinite(id) || id < 0 || id >= static_cast<double>(source->rects.size())) {
                continue;
            }
            size_t index = static_cast<size_t>(toInt(id));
            const Rectangle& rect = source->rects[index];
            rx = rect.x; ry = rect.y; rw = rect.width; rh = rect.height;
            ox = source->centers[index].x; oy = source->centers[index].y;
        }
        double a = 1, b = 0, c = 0, d = 1;
        if (flags & Tilesheet::TILE_TRANS_2x2) {
            a = *p++; b = *p++; c = *p++; d = *p++;
        } else {
            double scale = 1, turn = 0;
            if (flags & Tilesheet::TILE_SCALE) scale = *p++;
            if (flags & Tilesheet::TILE_ROTATION) turn = *p++;
            if (turn != 0) {
                double cs = std::cos(turn), sn = std::sin(turn);
                a = cs * scale; b = -sn * scale; c = sn * scale; d = cs * scale;
            } else {
                a = d = scale;
            }
        }
        double red = 1, green = 1, blue = 1, alpha = 1;
        if (flags & Tilesheet::TILE_RGB) { red = *p++; green = *p++; blue = *p++; }
        if (flags & Tilesheet::TILE_ALPHA) alpha = *p++;

        // NaN or an infinity in any value makes the sum of zero products NaN.
        if (!(x * 0 + y * 0 + rx * 0 + ry * 0 + rw * 0 + rh * 0 + ox * 0 + oy * 0 + a * 0 + b * 0 + c * 0 + d * 0 == 0)) {
            continue;
        }
        // Clip the source rectangle to the bitmap; the quad shrinks with it.
        double cx0 = std::max(rx, 0.0), cy0 = std::max(ry, 0.0);
        double cx1 = std::min(rx + rw, texW), cy1 = std::min(ry + rh, texH);
        if (!(cx1 > cx0) || !(cy1 > cy0)) continue;

        // Tile matrix followed by the caller's: corner (lu, lv) lands at (px + A*lu + C*lv, py + B*lu + D*lv).
        const double A = matrix.a * a + matrix.c * b, B = matrix.b * a + matrix.d * b;
        const double C = matrix.a * c + matrix.c * d, D = matrix.b * c + matrix.d * d;
        const double px = matrix.a * x + matrix.c * y + matrix.tx, py = matrix.b * x + matrix.d * y + matrix.ty;
        const double lu0 = cx0 - rx - ox, lv0 = cy0 - ry - oy, lu1 = cx1 - rx - ox, lv1 = cy1 - ry - oy;
        const double xs[4] = {px + A * lu0 + C * lv0, px + A * lu1 + C * lv0, px + A * lu1 + C * lv1, px + A * lu0 + C * lv1};
        const double ys[4] = {py + B * lu0 + D * lv0, py + B * lu1 + D * lv0, py + B * lu1 + D * lv1, py + B * lu0 + D * lv1};
        double tminX = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
        double tmaxX = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
        double tminY = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
        double tmaxY = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
        // Far beyond any target (or not finite after the caller's matrix); also keeps the float
        // conversion defined.
        if (!(tminX > -1e9 && tmaxX < 1e9 && tminY > -1e9 && tmaxY < 1e9)) continue;
        minX = std::min(minX, tminX); maxX = std::max(maxX, tmaxX);
        minY = std::min(minY, tminY); maxY = std::max(maxY, tmaxY);

        const float u0 = static_cast<float>(cx0 * invW), u1 = static_cast<float>(cx1 * invW);
        const float v0 = static_cast<float>(cy0 * invH), v1 = static_cast<float>(cy1 * invH);
        const float us[4] = {u0, std::min(u1, 1.f), std::min(u1, 1.f), u0};
        const float vs[4] = {v0, v0, std::min(v1, 1.f), std::min(v1, 1.f)};
        const uint8_t cr = colorByte(red), cg = colorByte(green), cb = colorByte(blue);
        const uint8_t ca = colorByte(alpha * alphaMultiplier);
        TileVertex* out = mesh.vertices.data() + tiles * 4;
        for (int k = 0; k < 4; ++k) {
            TileVertex& v = out[k];
            v.x = static_cast<float>(xs[k]);
            v.y = static_cast<float>(ys[k]);
            v.r = cr; v.g = cg; v.b = cb; v.a = ca;
            v.u = us[k];
            v.v = vs[k];
        }
        ++tiles;
    }
    mesh.tileCount = tiles;
    mesh.vertexCount = tiles * 4;
    mesh.indexCount = tiles * 6;
    if (tiles > 0) {
        mesh.texture = bitmap;
        mesh.bounds = Rectangle(minX, minY, maxX - minX, maxY - minY);
    }
}

} // namespace fw
