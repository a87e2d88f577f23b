/*
 * Implements a region's construction, clipping, general drawing and teardown. The constructor
 * measures the parent's bitmap once and stores the region's clipped corners, which the quad path
 * in the header (drawScaled, drawTurned) reads for every tile. draw and drawMatrix first check
 * that a bitmap is there to draw from, fold in the quarter turn of a rotated region, then hand the
 * tile to the parent's prepareTile or prepareTileMatrix. destroy passes teardown up to the shared
 * atlas data.
 */
#include "engine/atlas/AtlasRegion.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/display/BitmapData.hpp"

namespace cg {

namespace {

// %.15g prints whole numbers without a decimal point (32 gives "32", 0.5 gives "0.5"), and 40
// bytes hold any output of that format.
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

} // namespace

AtlasRegion::AtlasRegion(AtlasData::Ptr parent, const fw::Rectangle& rect)
    : _parent(std::move(parent)), _rect(rect) {
    const fw::BitmapData* bitmap = _parent ? _parent->get_bitmap().get() : nullptr;
    // With no bitmap, or one of zero size, _cornersValid stays false and the quad path queues
    // nothing; this check also keeps the reciprocals below from dividing by zero.
    if (bitmap != nullptr && bitmap->get_width() > 0 && bitmap->get_height() > 0) {
        const double w = bitmap->get_width(), h = bitmap->get_height();
        _cornersValid = fw::tileCornersOf(_rect.x, _rect.y, _rect.width, _rect.height, 0, 0, w, h,
                                          1.0 / w, 1.0 / h, _corners);
    }
}

AtlasRegion::~AtlasRegion() = default;

std::shared_ptr<AtlasRegion> AtlasRegion::clip(const fw::Rectangle& clipRect, const fw::Point*) {
    fw::Rectangle r = clipRect;
    // Only the right and bottom edges are cut: in a 32-wide region, a clip at x=20 with width 20
    // gets width 12. The clip is then moved by this region's x and y into atlas pixels.
    if (r.x + r.width > _rect.width) r.width = _rect.width - r.x;
    if (r.y + r.height > _rect.height) r.height = _rect.height - r.y;
    if (r.width < 0) r.width = 0;
    if (r.height < 0) r.height = 0;
    r.x += _rect.x;
    r.y += _rect.y;
    return std::make_shared<AtlasRegion>(_parent, r);
}

void AtlasRegion::draw(double x, double y, int32_t layer, double scaleX, double scaleY,
                       double angle, double red, double green, double blue, double alpha,
                       std::optional<bool> smooth) {
    if (!drawable()) return;
    if (rotated) angle += 90;
    _parent->prepareTile(_rect, x, y, layer, scaleX, scaleY, angle, red, green, blue, alpha,
                         smooth);
}

void AtlasRegion::drawMatrix(double tx, double ty, double a, double b, double c, double d,
                             int32_t layer, double red, double green, double blue, double alpha,
                             std::optional<bool> smooth) {
    if (!drawable()) return;
    if (rotated) {
        // r is minus a quarter turn, so cs is nearly 0 and sn is -1: the identity matrix (1, 0, 0,
        // 1) becomes about (0, -1, 1, 0).
        const double r = (std::numbers::pi / -180.0) * 90;
        const double cs = std::cos(r), sn = std::sin(r);
        const double a2 = a * cs - b * sn, b2 = a * sn + b * cs;
        const double c2 = c * cs - d * sn, d2 = c * sn + d * cs;
        a = a2;
        b = b2;
        c = c2;
        d = d2;
    }
    _parent->prepareTileMatrix(_rect, layer, tx, ty, a, b, c, d, red, green, blue, alpha, smooth);
}

void AtlasRegion::destroy() {
    if (!_parent) return;
    // The parent is taken out before destroy runs, so a second call returns early. p keeps the
    // atlas alive until the call ends.
    AtlasData::Ptr p = std::move(_parent);
    _parent = nullptr;
    p->destroy();
}

std::string AtlasRegion::toString() const {
    return "[AtlasRegion (x=" + num(_rect.x) + ", y=" + num(_rect.y) + ", w=" + num(_rect.width) +
           ", h=" + num(_rect.height) + ")]";
}

} // namespace cg
