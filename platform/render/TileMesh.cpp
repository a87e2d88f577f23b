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

bool finite(std::initializer_list<double> values) {
    for (double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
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

    const std::vector<double>& all = graphics.get_tileData();
    if (batch.offset > all.size() || batch.count > all.size() - batch.offset) return;
    const double* data = all.data() + batch.offset;
    const int flags = batch.flags;
    const size_t stride = static_cast<size_t>(Tilesheet::recordSize(flags));
    const size_t records = batch.count / stride;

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

        if (!finite({x, y, rx, ry, rw, rh, ox, oy, a, b, c, d})) continue;
        // Clip the source rectangle to the bitmap; the quad shrinks with it.
        double cx0 = std::max(rx, 0.0), cy0 = std::max(ry, 0.0);
        double cx1 = std::min(rx + rw, texW), cy1 = std::min(ry + rh, texH);
        if (!(cx1 > cx0) || !(cy1 > cy0)) continue;

        const double us[4] = {cx0, cx1, cx1, cx0};
        const double vs[4] = {cy0, cy0, cy1, cy1};
        const uint8_t cr = colorByte(red), cg = colorByte(green), cb = colorByte(blue);
        const uint8_t ca = colorByte(alpha * alphaMultiplier);
        TileVertex* out = mesh.vertices.data() + tiles * 4;
        bool usable = true;
        for (int k = 0; k < 4; ++k) {
            double lu = us[k] - rx - ox, lv = vs[k] - ry - oy;
            double px = x + a * lu + c * lv, py = y + b * lu + d * lv;
            double tx = matrix.a * px + matrix.c * py + matrix.tx;
            double ty = matrix.b * px + matrix.d * py + matrix.ty;
            // Far beyond any target; also keeps the float conversion defined.
            if (!(std::abs(tx) < 1e9) || !(std::abs(ty) < 1e9)) usable = false;
            TileVertex& v = out[k];
            v.x = usable ? static_cast<float>(tx) : 0.f;
            v.y = usable ? static_cast<float>(ty) : 0.f;
            v.r = cr; v.g = cg; v.b = cb; v.a = ca;
            v.u = static_cast<float>(std::clamp(us[k] / texW, 0.0, 1.0));
            v.v = static_cast<float>(std::clamp(vs[k] / texH, 0.0, 1.0));
        }
        if (!usable) continue;
        for (int k = 0; k < 4; ++k) {
            minX = std::min(minX, static_cast<double>(out[k].x)); maxX = std::max(maxX, static_cast<double>(out[k].x));
            minY = std::min(minY, static_cast<double>(out[k].y)); maxY = std::max(maxY, static_cast<double>(out[k].y));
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
