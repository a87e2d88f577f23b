/*
 * Implements the box mask: collision by strict rectangle overlap, setters that pass changes on,
 * and the box's projection and list bounds. A world box is the parent's position plus the stored
 * offset, measured from Entity::get_EMPTY() when no parent is attached. Every setter goes through
 * setField. It skips unchanged values; otherwise it refreshes the holding list or, outside a list,
 * copies the box into the parent through update.
 */
#include "engine/masks/Hitbox.hpp"

#include <limits>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/Masklist.hpp"
#include "platform/Num.hpp"
#include "platform/display/Graphics.hpp"

namespace cg {

namespace {

bool hitboxCheckHitbox(Mask& self, Mask& other) {
    auto* box = other.as<Hitbox>();
    return box != nullptr && static_cast<Hitbox&>(self).collideHitbox(*box);
}

// Strict overlap, tested in the documented order.
bool overlaps(double l1, double t1, double w1, double h1, double l2, double t2, double w2,
              double h2) {
    // Touching edges are no hit: two boxes 10 wide at x 0 and x 10 give 0 + 10 > 10, which is
    // false.
    return l1 + w1 > l2 && t1 + h1 > t2 && l2 + w2 > l1 && t2 + h2 > t1;
}

const Entity& parentBox(Entity* parent) { return parent ? *parent : *Entity::get_EMPTY(); }

} // namespace

Hitbox::Hitbox(int32_t width, int32_t height, int32_t x, int32_t y)
    : _width(width), _height(height), _x(x), _y(y) {
    _class = "Hitbox";
    _kindBits |= KIND;
    addCheck("Hitbox", &hitboxCheckHitbox);
}

bool Hitbox::collideMask(Mask& other) {
    const Entity& p = parentBox(_parent);
    Entity* q = other.get_parent();
    const Entity& o = q ? *q : *Entity::get_EMPTY();
    // The other mask's own shape is not used, only its parent's hit box, whose left edge is x -
    // originX.
    return overlaps(p.get_x() + _x, p.get_y() + _y, _width, _height, o.get_x() - o.originX,
                    o.get_y() - o.originY, o.width, o.height);
}

bool Hitbox::collideHitbox(Hitbox& other) {
    const Entity& p = parentBox(_parent);
    const Entity& o = parentBox(other._parent);
    return overlaps(p.get_x() + _x, p.get_y() + _y, _width, _height, o.get_x() + other._x,
                    o.get_y() + other._y, other._width, other._height);
}

int32_t Hitbox::get_x() const { return _x; }
int32_t Hitbox::set_x(int32_t value) { return setField(_x, value); }
int32_t Hitbox::get_y() const { return _y; }
int32_t Hitbox::set_y(int32_t value) { return setField(_y, value); }
int32_t Hitbox::get_width() const { return _width; }
int32_t Hitbox::set_width(int32_t value) { return setField(_width, value); }
int32_t Hitbox::get_height() const { return _height; }
int32_t Hitbox::set_height(int32_t value) { return setField(_height, value); }

int32_t Hitbox::setField(int32_t& field, int32_t value) {
    // An unchanged value returns early, so repeated writes trigger no update.
    if (value == field) return field;
    field = value;
    // Inside a list, only the list updates. Outside one, update() runs only when a parent is
    // attached, and since it is virtual, a subclass's own update runs.
    if (list) list->update();
    else if (get_parent()) update();
    return field;
}

void Hitbox::update() { hitboxUpdate(); }

void Hitbox::hitboxUpdate() {
    Entity* p = get_parent();
    if (!p) return;
    // Negating the offset puts the entity's box on the mask: a parent at x 100 with _x = -5 gets
    // originX 5, so its left edge is 100 - 5 = 95 = 100 + _x.
    p->originX = fw::wrapMul(_x, -1);
    p->originY = fw::wrapMul(_y, -1);
    p->width = _width;
    p->height = _height;
    if (list) list->update();
}

void Hitbox::debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) {
    Entity* p = get_parent();
    if (!list || !p || list->get_count() < 2) return;
    graphics.drawRect((p->get_x() - CGR::camera->x + get_x()) * scaleX,
                      (p->get_y() - CGR::camera->y + get_y()) * scaleY, get_width() * scaleX,
                      get_height() * scaleY);
}

void Hitbox::project(const fw::Point& axis, Projection& into) {
    // Each corner is dotted with the axis and the extremes are kept: axis (1, 0) with x 2 and
    // width 3 gives [2, 5].
    const int32_t xs[4] = {_x, fw::wrapAdd(_x, _width), _x, fw::wrapAdd(_x, _width)};
    const int32_t ys[4] = {_y, _y, fw::wrapAdd(_y, _height), fw::wrapAdd(_y, _height)};
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < 4; ++i) {
        double d = xs[i] * axis.x + ys[i] * axis.y;
        if (d < lo) lo = d;
        if (d > hi) hi = d;
    }
    into.min = lo;
    into.max = hi;
}

void Hitbox::listBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    // Reads through the virtual getters, so a subclass that overrides them changes these bounds as
    // well.
    left = get_x();
    top = get_y();
    right = fw::wrapAdd(get_x(), get_width());
    bottom = fw::wrapAdd(get_y(), get_height());
}

} // namespace cg
