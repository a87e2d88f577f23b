/*
 * Builds a bitmap-shaped mask and tests it pixel by pixel against other pixel masks. Both
 * constructors share init, which copies the bitmap's size into the box, stores the offset and
 * registers one check function per other mask kind. Each check function casts the other mask and
 * forwards to the matching collide method. Positions are the parent's position plus the mask
 * offset, and Entity::get_EMPTY() is used when there is no parent.
 */
#include "engine/masks/Pixelmask.hpp"

#include <cmath>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/geom/Rectangle.hpp"

namespace cg {

namespace {

// Reached only through the checks registered in init, so self is a Pixelmask here.
bool pixelCheckMask(Mask& self, Mask& other) { return static_cast<Pixelmask&>(self).collideMask(other); }

// A failed cast gives no collision rather than an error.
bool pixelCheckHitbox(Mask& self, Mask& other) {
    auto* box = other.as<Hitbox>();
    return box && static_cast<Pixelmask&>(self).collideHitbox(*box);
}

bool pixelCheckPixelmask(Mask& self, Mask& other) {
    auto* pm = other.as<Pixelmask>();
    return pm && static_cast<Pixelmask&>(self).collidePixelmask(*pm);
}

// The world x of the mask's frame; an unparented mask uses the EMPTY entity's position.
double parentX(const Mask& m) {
    Entity* p = m.get_parent();
    return (p ? *p : *Entity::get_EMPTY()).get_x();
}

double parentY(const Mask& m) {
    Entity* p = m.get_parent();
    return (p ? *p : *Entity::get_EMPTY()).get_y();
}

// Reads outside the bitmap are transparent.
uint32_t pixelAt(const fw::BitmapData& b, double x, double y) {
    // The negated test also rejects NaN coordinates, so truncation to int runs only for in-range
    // values.
    if (!(x >= 0 && y >= 0 && x < b.get_width() && y < b.get_height())) return 0;
    return b.getPixel32(static_cast<int>(x), static_cast<int>(y));
}

} // namespace

Pixelmask::Pixelmask(const std::shared_ptr<fw::BitmapData>& source, int32_t x, int32_t y) {
    if (!source) fw::throwError("Invalid Pixelmask source image.");
    _data = source;
    init(x, y);
}

Pixelmask::Pixelmask(const std::string& source, int32_t x, int32_t y) {
    _data = CGR::getBitmap(source);
    if (!_data) fw::throwError("Invalid Pixelmask source image.");
    init(x, y);
}

// Runs only after _data is known to be non-null, since the size is read from it.
void Pixelmask::init(int32_t x, int32_t y) {
    _class = "Pixelmask";
    _kindBits |= KIND;
    _width = _data->get_width();
    _height = _data->get_height();
    _x = x;
    _y = y;
    addCheck("Mask", &pixelCheckMask);
    addCheck("Pixelmask", &pixelCheckPixelmask);
    addCheck("Hitbox", &pixelCheckHitbox);
}

const std::shared_ptr<fw::BitmapData>& Pixelmask::set_data(
    const std::shared_ptr<fw::BitmapData>& value) {
    _data = value;
    // A null bitmap leaves a 0 x 0 box.
    _width = value ? value->get_width() : 0;
    _height = value ? value->get_height() : 0;
    update();
    return _data;
}

bool Pixelmask::collidePixelmask(Pixelmask& other) {
    if (!_data || !other._data) return false;
    const fw::BitmapData& p = *_data;
    const fw::BitmapData& q = *other._data;
    fw::Point& o = CGR::point;
    // o is the other bitmap's corner in this bitmap's pixel space, kept in the shared CGR::point.
    // For example, this mask at world (10, 0) and the other at (13, 2) give o = (3, 2).
    o.x = (parentX(other) + other._x) - (parentX(*this) + _x);
    o.y = (parentY(other) + other._y) - (parentY(*this) + _y);
    // Only the overlap of the two bitmap rectangles is scanned; an empty overlap returns false at
    // once.
    const fw::Rectangle mine(0, 0, p.get_width(), p.get_height());
    const fw::Rectangle theirs(o.x, o.y, q.get_width(), q.get_height());
    const fw::Rectangle in = mine.intersection(theirs);
    if (in.isEmpty()) return false;
    // One column and one row past the far edges are sampled too; they read as transparent.
    const double x0 = std::floor(in.x), x1 = std::floor(in.x + in.width + 1);
    const double y0 = std::floor(in.y), y1 = std::floor(in.y + in.height + 1);
    for (double x = x0; x < x1; ++x) {
        for (double y = y0; y < y1; ++y) {
            // The value reaches 0x1000000 only when the top byte, alpha, is non-zero. With o = (3,
            // 2), this bitmap's pixel (5, 4) is compared with the other's pixel (2, 2).
            if (pixelAt(p, x, y) >= 0x1000000u &&
                pixelAt(q, std::floor(x - o.x), std::floor(y - o.y)) >= 0x1000000u)
                return true;
        }
    }
    return false;
}

// Pixel masks report no collision against plain masks or boxes.
bool Pixelmask::collideMask(Mask&) { return false; }

bool Pixelmask::collideHitbox(Hitbox&) { return false; }

} // namespace cg
