/*
 * Records every drawing call as a GraphicsCommand appended to one list, and each append bumps the
 * version counter. The shape helpers expand into moveTo/lineTo/curveTo commands, and arcTo
 * approximates arcs with quadratic curves. A tile call stores a TileBatch and pushes a TILES
 * command that refers to it by index. getBounds replays the list in order, tracking the pen
 * position and the current stroke padding.
 */
#include "platform/display/Graphics.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/display/Tilesheet.hpp"
#include "platform/render/TileMesh.hpp"

namespace fw {

namespace {

// NaN becomes fully opaque; other values are clamped, so 1.5 gives 1 and -0.2 gives 0.
double clampAlpha(double alpha) {
    if (std::isnan(alpha)) return 1;
    return std::clamp(alpha, 0.0, 1.0);
}

} // namespace

// The version is bumped even when the list was already empty, so any renderer cache keyed on it is
// rebuilt after a clear.
void Graphics::clear() {
    _commands.clear();
    _tileBatches.clear();
    _tileData.clear();
    ++_version;
}

void Graphics::beginFill(uint32_t rgb, double alpha) {
    GraphicsCommand c;
    c.kind = GraphicsCommand::BEGIN_FILL;
    c.color = rgb & 0xFFFFFFu;
    c.alpha = clampAlpha(alpha);
    push(c);
}

void Graphics::endFill() {
    GraphicsCommand c;
    c.kind = GraphicsCommand::END_FILL;
    push(c);
}

void Graphics::lineStyle(double thickness, uint32_t rgb, double alpha, bool, LineScaleMode, CapsStyle caps,
                         JointStyle joints, double miterLimit) {
    GraphicsCommand c;
    c.kind = GraphicsCommand::LINE_STYLE;
    // NaN or negative becomes -1, meaning no line. 0 stays 0, a hairline. Large values are capped,
    // so 300 gives 255.
    c.thickness = (std::isnan(thickness) || thickness < 0) ? -1 : std::min(thickness, 255.0);
    c.color = rgb & 0xFFFFFFu;
    c.alpha = clampAlpha(alpha);
    c.caps = caps;
    c.joints = joints;
    // NaN or infinite falls back to 3. Finite values are clamped, so 0.5 gives 1.
    c.miterLimit = std::isfinite(miterLimit) ? std::clamp(miterLimit, 1.0, 255.0) : 3.0;
    push(c);
}

void Graphics::moveTo(double x, double y) {
    GraphicsCommand c;
    c.kind = GraphicsCommand::MOVE_TO;
    c.x = x;
    c.y = y;
    push(c);
}

void Graphics::lineTo(double x, double y) {
    GraphicsCommand c;
    c.kind = GraphicsCommand::LINE_TO;
    c.x = x;
    c.y = y;
    push(c);
}

void Graphics::curveTo(double cx, double cy, double ax, double ay) {
    GraphicsCommand c;
    c.kind = GraphicsCommand::CURVE_TO;
    c.cx = cx;
    c.cy = cy;
    c.x = ax;
    c.y = ay;
    push(c);
}

// The fifth point returns to the start, so a stroke closes the outline. A negative width or height
// draws the rectangle to the left or upward.
void Graphics::drawRect(double x, double y, double width, double height) {
    moveTo(x, y);
    lineTo(x + width, y);
    lineTo(x + width, y + height);
    lineTo(x, y + height);
    lineTo(x, y);
}

namespace {

// Quadratic segments along an elliptical arc from angle a0 to a1 (radians, y down); the pen must
// already be at the arc's start.
void arcTo(Graphics& g, double cx, double cy, double rx, double ry, double a0, double a1, int segments) {
    // Each segment's control point lies on the segment's middle angle, at the radius scaled by
    // 1/cos(step/2). That is where the tangents at the segment's two ends meet. With two segments
    // per quarter turn, step is pi/4 and k = 1/cos(pi/8), about 1.082. segments must be positive.
    double step = (a1 - a0) / segments;
    double k = 1.0 / std::cos(step / 2);
    for (int i = 0; i < segments; ++i) {
        double s = a0 + step * i, mid = s + step / 2, e = s + step;
        g.curveTo(cx + std::cos(mid) * rx * k, cy + std::sin(mid) * ry * k, cx + std::cos(e) * rx,
                  cy + std::sin(e) * ry);
    }
}

} // namespace

void Graphics::drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                             double ellipseHeight) {
    if (std::isnan(ellipseHeight)) ellipseHeight = ellipseWidth;
    // Radii are half the corner ellipse, capped at half the rectangle's size; abs keeps them
    // positive for negative sizes. Example: width 100, height 40, ellipseWidth 60 gives rx 30, ry
    // 20.
    double rx = std::min(std::abs(ellipseWidth) / 2, std::abs(width) / 2);
    double ry = std::min(std::abs(ellipseHeight) / 2, std::abs(height) / 2);
    // The negated test also sends NaN radii to the plain rectangle.
    if (!(rx > 0) || !(ry > 0)) {
        drawRect(x, y, width, height);
        return;
    }
    double r = x + width, b = y + height;
    // The path goes clockwise on screen, starting just right of the top-left corner. The last arc
    // ends at (x + rx, y), the start point, so the contour closes.
    moveTo(x + rx, y);
    lineTo(r - rx, y);
    arcTo(*this, r - rx, y + ry, rx, ry, -std::numbers::pi / 2, 0, 2);
    lineTo(r, b - ry);
    arcTo(*this, r - rx, b - ry, rx, ry, 0, std::numbers::pi / 2, 2);
    lineTo(x + rx, b);
    arcTo(*this, x + rx, b - ry, rx, ry, std::numbers::pi / 2, std::numbers::pi, 2);
    lineTo(x, y + ry);
    arcTo(*this, x + rx, y + ry, rx, ry, std::numbers::pi, 3 * std::numbers::pi / 2, 2);
}

void Graphics::drawCircle(double x, double y, double radius) {
    drawEllipse(x - radius, y - radius, radius * 2, radius * 2);
}

void Graphics::drawEllipse(double x, double y, double width, double height) {
    double rx = width / 2, ry = height / 2;
    double cx = x + rx, cy = y + ry;
    // The pen starts at angle 0, the rightmost point, as arcTo requires. Eight segments of pi/4
    // complete the full turn back to this point.
    moveTo(cx + rx, cy);
    arcTo(*this, cx, cy, rx, ry, 0, 2 * std::numbers::pi, 8);
}

void Graphics::appendTiles(const std::shared_ptr<const TileSource>& source, const double* data, size_t count,
                           bool smooth, int flags) {
    // Null or empty data adds nothing, not even an empty batch.
    if (data == nullptr || count == 0) return;
    // The offset is taken before the insert, so the batch points at the floats just copied.
    const size_t offset = _tileData.size();
    _tileData.insert(_tileData.end(), data, data + count);
    pushTileBatch(source, offset, count, smooth, flags);
}

void Graphics::appendOwnedTiles(const std::shared_ptr<const TileSource>& source, size_t count, bool smooth,
                                int flags) {
    if (count == 0) return;
    // No floats are copied here; the offset is recorded but the records stay with the source.
    pushTileBatch(source, _tileData.size(), count, smooth, flags);
}

void Graphics::appendOwnedQuads(const std::shared_ptr<const TileSource>& source, bool smooth, int flags) {
    // count is the source's tile count, not a number of floats.
    if (!source || source->quads.empty()) return;
    pushTileBatch(source, _tileData.size(), source->quads.tileCount, smooth, flags, true);
}

void Graphics::pushTileBatch(const std::shared_ptr<const TileSource>& source, size_t offset, size_t count,
                             bool smooth, int flags, bool quads) {
    TileBatch batch;
    batch.quads = quads;
    batch.source = source;
    batch.smooth = smooth;
    batch.flags = flags;
    batch.offset = offset;
    batch.count = count;
    _tileBatches.push_back(std::move(batch));
    GraphicsCommand c;
    c.kind = GraphicsCommand::TILES;
    // The command stores an index rather than a pointer, which stays valid when _tileBatches
    // grows.
    c.tileBatch = _tileBatches.size() - 1;
    push(c);
}

Rectangle Graphics::getBounds() const {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    auto add = [&](double x, double y, double pad) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        x0 = std::min(x0, x - pad); y0 = std::min(y0, y - pad);
        x1 = std::max(x1, x + pad); y1 = std::max(y1, y + pad);
    };
    double pad = -1;  // half the line width, or -1 without a line
    // The pen starts at the origin, so a lineTo with no moveTo before it extends the bounds from
    // (0, 0).
    double penX = 0, penY = 0;
    TileMesh mesh;
    for (const GraphicsCommand& c : _commands) {
        switch (c.kind) {
            case GraphicsCommand::LINE_STYLE:
                // Thickness below 1 still pads half a pixel: thickness 4 pads 2, and a hairline
                // (0) pads 0.5.
                pad = c.thickness < 0 ? -1 : std::max(c.thickness, 1.0) / 2;
                break;
            case GraphicsCommand::MOVE_TO:
                penX = c.x; penY = c.y;
                break;
            case GraphicsCommand::LINE_TO:
            case GraphicsCommand::CURVE_TO: {
                double p = std::max(pad, 0.0);
                add(penX, penY, p);
                // A quadratic curve lies inside the triangle of its three points. Adding the
                // control point can make the box larger than the curve, but never smaller.
                if (c.kind == GraphicsCommand::CURVE_TO) add(c.cx, c.cy, p);
                add(c.x, c.y, p);
                penX = c.x; penY = c.y;
                break;
            }
            case GraphicsCommand::TILES:
                // Each batch is decoded with an identity matrix, so its mesh bounds are in local
                // pixels.
                decodeTiles(*this, _tileBatches[c.tileBatch], Matrix(), 1, mesh);
                if (mesh.tileCount > 0) {
                    add(mesh.bounds.x, mesh.bounds.y, 0);
                    add(mesh.bounds.get_right(), mesh.bounds.get_bottom(), 0);
                }
                break;
            default:
                break;
        }
    }
    if (x1 < x0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace fw
