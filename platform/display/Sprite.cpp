/*
 * A Sprite's bounds and its hit test both come from the bounds of its graphics. Its property table
 * adds two read-write flags over the container's.
 */
#include "platform/display/Sprite.hpp"

namespace fw {

Sprite::~Sprite() = default;

Rectangle Sprite::getLocalBounds() const {
    return graphics.getBounds().unionWith(DisplayObjectContainer::getLocalBounds());
}

bool Sprite::hitTestLocal(const Point& local) const {
    // The test uses the rectangle around the drawing, stroke padding included. A point in an
    // unfilled gap inside that rectangle still hits.
    return graphics.getBounds().contains(local.x, local.y);
}

const PropertyTable& Sprite::staticTable() {
    static const PropertyTable table = [] {
        PropertyTable t("Sprite", &DisplayObjectContainer::staticTable());
        t.declare<Sprite>("buttonMode", [](const Sprite& s) { return s.buttonMode; },
                          [](Sprite& s, bool v) { s.buttonMode = v; });
        t.declare<Sprite>("useHandCursor", [](const Sprite& s) { return s.useHandCursor; },
                          [](Sprite& s, bool v) { s.useHandCursor = v; });
        return t;
    }();
    return table;
}

} // namespace fw
