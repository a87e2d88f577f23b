/*
 * Draws display trees, bitmaps, tile meshes and vector fills into the ARGB pixels of a BitmapData
 * on the CPU. renderDisplayObject walks the tree and folds each object's matrix and alpha into a
 * RenderState. Bitmaps go to renderBitmap, and Sprite graphics go to renderGraphics, which
 * flattens them with buildVectorPaths and sends each item to fillItem or, for tile batches,
 * through decodeTiles to renderTileMesh. Each drawing routine limits its work to a PixelBox cut by
 * the clip and target, evaluates pixel centres, and writes through put. Pixels are written through
 * beginWrite, and only renderDisplayObject calls notifyChanged, once after the whole walk.
 */
#include "platform/render/Rasterizer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/display/Bitmap.hpp"
#include "platform/display/DisplayObject.hpp"
#include "platform/display/DisplayObjectContainer.hpp"
#include "platform/display/Graphics.hpp"
#include "platform/Num.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/render/PathTessellator.hpp"
#include "platform/render/PixelOps.hpp"
#include "platform/render/TileMesh.hpp"

namespace fw {

namespace {

// Half-open range of pixel indices [x0, x1) x [y0, y1); it is empty when either span is zero or
// negative.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Pixels whose centres lie inside [x0, x1) x [y0, y1), the clip and the target.
PixelBox pixelBox(const BitmapData& target, const Rectangle& clip, double x0, double y0, double x1, double y1) {
    // Intersect the requested area with the clip before converting to pixel indices.
    double l = std::max(x0, clip.x), t = std::max(y0, clip.y);
    double r = std::min(x1, clip.get_right()), b = std::min(y1, clip.get_bottom());
    PixelBox box;
    // Pixel i has its centre at i + 0.5, so the first centre at or past l is ceil(l - 0.5): l =
    // 2.5 gives 2, l = 2.6 gives 3. The same formula on the right and bottom gives exclusive ends,
    // so r = 5.5 gives 5, and pixel 5 (centre 5.5) is left out.
    box.x0 = clampInt(std::ceil(l - 0.5), 0, target.get_width());
    box.y0 = clampInt(std::ceil(t - 0.5), 0, target.get_height());
    box.x1 = clampInt(std::ceil(r - 0.5), 0, target.get_width());
    box.y1 = clampInt(std::ceil(b - 0.5), 0, target.get_height());
    return box;
}

// Unlike pixel::unpack, returns premultiplied components, which bilinear filtering needs.
pixel::Rgba premul(uint32_t p) {
    double a = (p >> 24) * pixel::INV255;
    return {((p >> 16) & 0xFF) * pixel::INV255 * a, ((p >> 8) & 0xFF) * pixel::INV255 * a, (p & 0xFF) * pixel::INV255 * a, a};
}

// Samples pixels (w x h) at texel coordinates (fx, fy): nearest or bilinear with clamped edges.
// Bilinear filtering weighs colours by alpha, so transparent texels add no dark fringe.
pixel::Rgba sample(const uint32_t* px, int w, int h, double fx, double fy, bool smooth) {
    // Nearest sampling takes the texel containing the coordinate, clamped into the image.
    if (!smooth) {
        int x = clampInt(std::floor(fx), 0, w - 1), y = clampInt(std::floor(fy), 0, h - 1);
        return pixel::unpack(px[static_cast<size_t>(y) * w + x]);
    }
    // Shifting by half a texel makes a coordinate at a texel centre hit that texel alone: fx = 3.5
    // gives gx = 3 and tx = 0, so texel 3 takes the full weight.
    double gx = fx - 0.5, gy = fy - 0.5;
    double flx = std::floor(gx), fly = std::floor(gy);
    double tx = gx - flx, ty = gy - fly;
    // Neighbours outside the image are clamped to the edge texel: fx = 0.2 gives flx = -1, so x0
    // and x1 are both 0.
    int x0 = clampInt(flx, 0, w - 1), y0 = clampInt(fly, 0, h - 1);
    int x1 = clampInt(flx + 1, 0, w - 1), y1 = clampInt(fly + 1, 0, h - 1);
    pixel::Rgba c00 = premul(px[static_cast<size_t>(y0) * w + x0]);
    pixel::Rgba c10 = premul(px[static_cast<size_t>(y0) * w + x1]);
    pixel::Rgba c01 = premul(px[static_cast<size_t>(y1) * w + x0]);
    pixel::Rgba c11 = premul(px[static_cast<size_t>(y1) * w + x1]);
    auto mix = [&](double a, double b, double c, double d) {
        return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
    };
    pixel::Rgba out;
    out.a = mix(c00.a, c10.a, c01.a, c11.a);
    // A fully transparent result returns zero colour, which avoids dividing by zero below.
    if (out.a <= 0) return {};
    // Divide by alpha to go back to the straight colour that put and pixel::blend expect.
    out.r = mix(c00.r, c10.r, c01.r, c11.r) / out.a;
    out.g = mix(c00.g, c10.g, c01.g, c11.g) / out.a;
    out.b = mix(c00.b, c10.b, c01.b, c11.b) / out.a;
    return out;
}

// Applies the colour transform unless it is the identity, then blends onto row[x] with the state's
// mode. On a non-transparent target the stored alpha is forced to 255.
void put(BitmapData& target, uint32_t* row, int x, const pixel::Rgba& c, const RenderState& state, bool identityCt) {
    pixel::Rgba s = identityCt ? c : pixel::transform(c, state.colorTransform);
    uint32_t out = pixel::blend(row[x], s, state.blendMode);
    row[x] = target.get_transparent() ? out : (out | 0xFF000000u);
}

// A non-horizontal polygon edge stored top to bottom. dir is +1 when the original edge ran
// downward and -1 otherwise, so winding numbers keep the contour's direction.
struct FillEdge {
    double x0, y0, x1, y1;  // y0 < y1
    int dir;
};

// Where one sub-scanline meets one edge, with that edge's direction.
struct Crossing {
    double x;
    int dir;
};

// With applyOwn false, the root's own visibility, matrix and alpha are not applied and the
// caller's state is used as is.
void walkTree(BitmapData& target, DisplayObject& object, const RenderState& parent, bool applyOwn) {
    RenderState state = parent;
    if (applyOwn) {
        // An invisible object, or an alpha that is not above zero (NaN included), prunes its whole
        // subtree.
        if (!object.get_visible()) return;
        Matrix m = object.get_matrix();
        m.concat(parent.matrix);
        state.matrix = m;
        double alpha = object.get_alpha();
        if (!(alpha > 0)) return;
        // Alpha is capped at 1 and multiplied into the alpha multiplier, so it compounds down
        // through descendants.
        state.colorTransform.alphaMultiplier *= std::min(alpha, 1.0);
    }
    // A Bitmap is drawn and then returned from, so its subtree walk ends here.
    if (auto* bitmap = dynamic_cast<Bitmap*>(&object)) {
        if (const auto& data = bitmap->get_bitmapData()) {
            RenderState s = state;
            // Smoothing stays on once any ancestor's state or this bitmap asks for it.
            s.smoothing = state.smoothing || bitmap->get_smoothing();
            if (data.get() == &target) {
                // Showing the bitmap being drawn into: read from a snapshot, not the changing pixels.
                Rasterizer::renderBitmap(target, *data->clone(), s);
            } else {
                Rasterizer::renderBitmap(target, *data, s);
            }
        }
        return;
    }
    // A Sprite's own graphics are drawn before its children, so the children paint over them. This
    // is not an else branch, so a Sprite that is also a container gets both.
    if (auto* sprite = dynamic_cast<Sprite*>(&object)) {
        Rasterizer::renderGraphics(target, sprite->get_graphics(), state);
    }
    if (auto* container = dynamic_cast<DisplayObjectContainer*>(&object)) {
        for (const auto& child : container->children()) {
            if (child) walkTree(target, *child, state, true);
        }
    }
}

} // namespace

void Rasterizer::renderDisplayObject(BitmapData& target, DisplayObject& root, const RenderState& state,
                                     bool applyRootTransform) {
    // A target without a pixel buffer is left untouched and not notified.
    if (target.get_pixels() == nullptr) return;
    walkTree(target, root, state, applyRootTransform);
    target.notifyChanged();
}

// Fresh path and mesh buffers are built on every call. The mesh is reused across the tile items of
// one call.
void Rasterizer::renderGraphics(BitmapData& target, const Graphics& graphics, const RenderState& state) {
    if (graphics.isEmpty() || target.get_pixels() == nullptr) return;
    VectorPaths paths;
    TileMesh mesh;
    // The tolerance of 0.05 device pixels is finer than the default 0.25, because these polygons
    // are filled with exact horizontal coverage.
    buildVectorPaths(graphics, state.matrix, paths, 0.05);
    // Items are drawn in the order buildVectorPaths produced them, so later fills and tiles cover
    // earlier ones.
    for (const VectorItem& item : paths.items) {
        if (item.kind == VectorItem::TILES) {
            decodeTiles(graphics, graphics.get_tileBatches()[item.tileBatch], state.matrix, 1, mesh);
            renderTileMesh(target, mesh, state);
        } else {
            fillItem(target, paths, item, state);
        }
    }
}

// Inverse mapping: each target pixel centre is mapped back into the source, so there are no gaps
// at any scale or rotation.
void Rasterizer::renderBitmap(BitmapData& target, const BitmapData& source, const RenderState& state) {
    const uint32_t* src = source.get_pixels();
    if (src == nullptr || target.get_pixels() == nullptr) return;
    const int sw = source.get_width(), sh = source.get_height();
    Matrix inv = state.matrix;
    // A singular matrix has no inverse, so nothing is drawn.
    if (!inv.invert()) return;
    double xs[4], ys[4];
    // The four source corners are transformed to find the device bounding box. Pixels inside the
    // box but outside the transformed rectangle are rejected by the bounds test below.
    const double cx[4] = {0, static_cast<double>(sw), static_cast<double>(sw), 0};
    const double cy[4] = {0, 0, static_cast<double>(sh), static_cast<double>(sh)};
    for (int i = 0; i < 4; ++i) {
        Point p = state.matrix.transformPoint({cx[i], cy[i]});
        xs[i] = p.x;
        ys[i] = p.y;
    }
    PixelBox box = pixelBox(target, state.clip, *std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                            *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
    if (box.empty()) return;
    const bool identityCt = state.colorTransform.isIdentity();
    const bool opaqueSource = !source.get_transparent();
    uint32_t* dst = target.beginWrite();
    const int tw = target.get_width();
    for (int y = box.y0; y < box.y1; ++y) {
        uint32_t* row = dst + static_cast<size_t>(y) * tw;
        for (int x = box.x0; x < box.x1; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double sx = inv.a * px + inv.c * py + inv.tx, sy = inv.b * px + inv.d * py + inv.ty;
            if (!(sx >= 0 && sy >= 0 && sx < sw && sy < sh)) continue;
            pixel::Rgba c = sample(src, sw, sh, sx, sy, state.smoothing);
            // A non-transparent source is treated as fully opaque whatever its stored alpha bytes
            // hold.
            if (opaqueSource) c.a = 1;
            put(target, row, x, c, state, identityCt);
        }
    }
}

// Draws each tile of the mesh as a textured parallelogram tinted by its first vertex colour.
void Rasterizer::renderTileMesh(BitmapData& target, const TileMesh& mesh, const RenderState& state) {
    if (mesh.texture == nullptr || mesh.tileCount == 0 || target.get_pixels() == nullptr) return;
    const uint32_t* tex = mesh.texture->get_pixels();
    if (tex == nullptr) return;
    const int texW = mesh.texture->get_width(), texH = mesh.texture->get_height();
    const bool opaqueTexture = !mesh.texture->get_transparent();
    RenderState tileState = state;
    // The mesh's own blend mode replaces the state's mode for every tile.
    tileState.blendMode = effectiveBlendMode(mesh.blendMode);
    const bool identityCt = state.colorTransform.isIdentity();
    // The integer fast path is only used for nearest sampling, NORMAL blending and an identity
    // colour transform, where it matches the full path up to byte rounding.
    const bool fast = identityCt && tileState.blendMode == BlendMode::NORMAL && !mesh.smooth;
    uint32_t* dst = target.beginWrite();
    const int tw = target.get_width();
    for (size_t i = 0; i < mesh.tileCount; ++i) {
        const TileVertex* v = mesh.vertexData() + i * 4;
        // Tiles are parallelograms: corner 0 plus s * (1 - 0) plus t * (3 - 0), s and t in [0, 1).
        double ox = v[0].x, oy = v[0].y;
        double ex = v[1].x - ox, ey = v[1].y - oy, fx = v[3].x - ox, fy = v[3].y - oy;
        double det = ex * fy - ey * fx;
        // Degenerate (zero-area) or non-finite tiles are skipped, since s and t cannot be solved
        // for them.
        if (det == 0 || !std::isfinite(det)) continue;
        double minX = std::min({ox, ox + ex, ox + fx, ox + ex + fx}), maxX = std::max({ox, ox + ex, ox + fx, ox + ex + fx});
        double minY = std::min({oy, oy + ey, oy + fy, oy + ey + fy}), maxY = std::max({oy, oy + ey, oy + fy, oy + ey + fy});
        PixelBox box = pixelBox(target, state.clip, minX, minY, maxX, maxY);
        if (box.empty()) continue;
        // Texture coordinates are normalised, so they are scaled by the texture size to get texel
        // positions.
        const double u0 = v[0].u * texW, v0 = v[0].v * texH;
        const double du_s = (v[1].u - v[0].u) * texW, dv_s = (v[1].v - v[0].v) * texH;
        const double du_t = (v[3].u - v[0].u) * texW, dv_t = (v[3].v - v[0].v) * texH;
        const double cr = v[0].r / 255.0, cg = v[0].g / 255.0, cb = v[0].b / 255.0, ca = v[0].a / 255.0;
        const uint32_t ir = v[0].r, ig = v[0].g, ib = v[0].b, ia = v[0].a;
        if (ca <= 0 && tileState.blendMode != BlendMode::MULTIPLY) continue;
        for (int y = box.y0; y < box.y1; ++y) {
            uint32_t* row = dst + static_cast<size_t>(y) * tw;
            double py = y + 0.5 - oy;
            for (int x = box.x0; x < box.x1; ++x) {
                double px = x + 0.5 - ox;
                // Solves offset = s * e + t * f by Cramer's rule. For e = (10, 0), f = (0, 10) and
                // det = 100, the offset (2.5, 7.5) gives s = 0.25 and t = 0.75.
                double s = (px * fy - py * fx) / det;
                double t = (ex * py - ey * px) / det;
                // The half-open range means a pixel centre on an edge shared by two adjacent tiles
                // is drawn by only one of them.
                if (!(s >= 0 && s < 1 && t >= 0 && t < 1)) continue;
                if (fast) {
                    // Nearest, normal blending, no colour transform: integer tint, plain store
                    // when the result is opaque (the common case), full blend otherwise.
                    int sx = clampInt(std::floor(u0 + s * du_s + t * du_t), 0, texW - 1);
                    int sy = clampInt(std::floor(v0 + s * dv_s + t * dv_t), 0, texH - 1);
                    uint32_t p = tex[static_cast<size_t>(sy) * texW + sx];
                    uint32_t ta = opaqueTexture ? 255 : p >> 24;
                    // (x * y + 127) / 255 is a rounded byte product: 255 * 128 gives 32767 / 255 =
                    // 128.
                    uint32_t a = (ta * ia + 127) / 255;
                    if (a == 0) continue;
                    uint32_t r = (((p >> 16) & 0xFF) * ir + 127) / 255;
                    uint32_t g = (((p >> 8) & 0xFF) * ig + 127) / 255;
                    uint32_t b = ((p & 0xFF) * ib + 127) / 255;
                    // An opaque result is stored directly with no blend, which is exact for NORMAL
                    // blending.
                    if (a == 255) {
                        row[x] = pixel::pack(255, r, g, b);
                    } else {
                        uint32_t out = pixel::blend(row[x], pixel::unpack(pixel::pack(a, r, g, b)), BlendMode::NORMAL);
                        row[x] = target.get_transparent() ? out : (out | 0xFF000000u);
                    }
                    continue;
                }
                pixel::Rgba c = sample(tex, texW, texH, u0 + s * du_s + t * du_t, v0 + s * dv_s + t * dv_t,
                                       mesh.smooth);
                if (opaqueTexture) c.a = 1;
                c.r *= cr; c.g *= cg; c.b *= cb; c.a *= ca;
                put(target, row, x, c, tileState, identityCt);
            }
        }
    }
}

// Scanline polygon fill. Each pixel row is split into SUB sub-scanlines, and each sub-scanline
// adds its exact horizontal span overlap, weighted 1/SUB, to per-pixel coverage.
void Rasterizer::fillItem(BitmapData& target, const VectorPaths& paths, const VectorItem& item,
                          const RenderState& state) {
    if (item.kind == VectorItem::TILES || target.get_pixels() == nullptr || !(item.alpha > 0)) return;
    constexpr int SUB = 8;  // sub-scanlines per pixel row; horizontal coverage is exact
    std::vector<FillEdge> edges;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    // Contour indices past the end of the contour list are ignored.
    for (size_t c = item.contourBegin; c < item.contourEnd && c < paths.contours.size(); ++c) {
        const PathContour& pc = paths.contours[c];
        size_t n = pc.end - pc.begin;
        for (size_t i = 0; i < n; ++i) {
            const PathPoint& a = paths.points[pc.begin + i];
            // The modulo wraps the last point back to the first, closing the contour.
            const PathPoint& b = paths.points[pc.begin + (i + 1) % n];
            // An edge with a non-finite end is dropped, and its points do not widen the bounds.
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
            minX = std::min(minX, a.x); maxX = std::max(maxX, a.x);
            minY = std::min(minY, a.y); maxY = std::max(maxY, a.y);
            // Horizontal edges never cross a sub-scanline, so they only count towards the bounds.
            if (a.y == b.y) continue;
            if (a.y < b.y) edges.push_back({a.x, a.y, b.x, b.y, 1});
            else edges.push_back({b.x, b.y, a.x, a.y, -1});
        }
    }
    if (edges.empty()) return;
    // Coverage reaches half a pixel beyond the box of pixel centres.
    PixelBox box = pixelBox(target, state.clip, std::floor(minX), std::floor(minY), std::ceil(maxX) + 1,
                            std::ceil(maxY) + 1);
    if (box.empty()) return;
    // Sorting by top lets the per-row search stop at the first edge that starts below the row.
    std::sort(edges.begin(), edges.end(), [](const FillEdge& a, const FillEdge& b) { return a.y0 < b.y0; });

    const int width = box.x1 - box.x0;
    // One extra slot, because a span clamped to the right edge gives ib == width and adds zero
    // there.
    std::vector<double> coverage(static_cast<size_t>(width) + 1);
    std::vector<Crossing> crossings;
    std::vector<size_t> rowEdges;
    const double left = box.x0, right = box.x1;
    const double weight = 1.0 / SUB;
    // The item colour is made opaque; the drawn alpha comes from coverage times item.alpha.
    const pixel::Rgba color = pixel::unpack(0xFF000000u | item.color);
    const bool identityCt = state.colorTransform.isIdentity();
    uint32_t* dst = target.beginWrite();
    const int tw = target.get_width();
    for (int y = box.y0; y < box.y1; ++y) {
        // Edges that reach this row.
        rowEdges.clear();
        for (size_t e = 0; e < edges.size() && edges[e].y0 < y + 1; ++e) {
            if (edges[e].y1 > y) rowEdges.push_back(e);
        }
        if (rowEdges.empty()) continue;
        std::fill(coverage.begin(), coverage.end(), 0.0);
        bool any = false;
        for (int s = 0; s < SUB; ++s) {
            // Sub-scanlines sample at y + 1/16, y + 3/16 and so on, up to y + 15/16.
            double sy = y + (s + 0.5) / SUB;
            crossings.clear();
            for (size_t e : rowEdges) {
                const FillEdge& ed = edges[e];
                // The half-open test [y0, y1) counts a vertex shared by consecutive edges only
                // once.
                if (sy < ed.y0 || sy >= ed.y1) continue;
                crossings.push_back({ed.x0 + (sy - ed.y0) * (ed.x1 - ed.x0) / (ed.y1 - ed.y0), ed.dir});
            }
            if (crossings.size() < 2) continue;
            std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
            int winding = 0;
            // Winding builds up left to right, and the span from crossing i to i + 1 is filled
            // when the rule says it is inside.
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].dir;
                bool inside = item.rule == FillRule::EVEN_ODD ? (winding & 1) != 0 : winding != 0;
                if (!inside) continue;
                double xa = std::clamp(crossings[i].x, left, right), xb = std::clamp(crossings[i + 1].x, left, right);
                if (!(xb > xa)) continue;
                any = true;
                double ra = xa - left, rb = xb - left;
                // Integer parts are pixel indices within the box. For ra = 1.25 and rb = 3.5,
                // pixel 1 gains 0.75/8, pixel 2 gains 1/8 and pixel 3 gains 0.5/8.
                int ia = static_cast<int>(ra), ib = static_cast<int>(rb);
                if (ia == ib) {
                    coverage[static_cast<size_t>(ia)] += (rb - ra) * weight;
                } else {
                    coverage[static_cast<size_t>(ia)] += (ia + 1 - ra) * weight;
                    for (int k = ia + 1; k < ib; ++k) coverage[static_cast<size_t>(k)] += weight;
                    coverage[static_cast<size_t>(ib)] += (rb - ib) * weight;
                }
            }
        }
        if (!any) continue;
        uint32_t* row = dst + static_cast<size_t>(y) * tw;
        for (int i = 0; i < width; ++i) {
            double cov = coverage[static_cast<size_t>(i)];
            // Near-zero coverage from rounding is skipped, so untouched pixels are not blended.
            if (cov <= 1e-9) continue;
            pixel::Rgba c = color;
            // Spans on one sub-scanline never overlap, so coverage exceeds 1 only through
            // floating-point excess, which the cap removes.
            c.a = std::min(cov, 1.0) * item.alpha;
            put(target, row, box.x0 + i, c, state, identityCt);
        }
    }
}

} // namespace fw
