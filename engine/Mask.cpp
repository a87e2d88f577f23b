#include "engine/Mask.hpp"

#include <limits>

#include "engine/Entity.hpp"
#include "engine/masks/Masklist.hpp"

namespace cg {

namespace {

bool checkMask(Mask& self, Mask& other) { return self.collideMask(other); }

bool checkMasklist(Mask& self, Mask& other) {
    auto* list = dynamic_cast<Masklist*>(&other);
    return list != nullptr && self.collideMasklist(*list);
}

// The parent of a mask as the tests see it: the empty entity stands for none.
const Entity& box(const Mask& m, Entity* parent) {
    return parent ? *parent : *Entity::get_EMPTY();
}

} // namespace

Mask::Mask() : _parent(Entity::get_EMPTY()) {
    addCheck("Mask", &checkMask);
    addCheck("Masklist", &checkMasklist);
}

Mask::~Mask() = default;

Entity* Mask::get_parent() const {
    return (_parent == nullptr || _parent == Entity::get_EMPTY()) ? nullptr : _parent;
}

Entity* Mask::set_parent(Entity* value) {
    if (value) {
        _parent = value;
        update();
    } else {
        _parent = Entity::get_EMPTY();
    }
    return value;
}

Mask::CheckFn Mask::findCheck(const std::string& className) const {
    for (const auto& [key, fn] : _check)
        if (key == className) return fn;
    return nullptr;
}

void Mask::addCheck(const std::string& className, CheckFn fn) {
    for (auto& entry : _check) {
        if (entry.first == className) {
            entry.second = fn;
            return;
        }
    }
    _check.emplace_back(className, fn);
}

bool Mask::collide(Mask& other) {
    if (CheckFn fn = findCheck(other._class)) return fn(*this, other);
    if (CheckFn fn = other.findCheck(_class)) return fn(other, *this);
    return false;
}

bool Mask::collideMask(Mask& other) {
    const Entity& p = box(*this, _parent);
    const Entity& q = box(other, other._parent);
    double px = p.get_x() - p.originX, py = p.get_y() - p.originY;
    double qx = q.get_x() - q.originX, qy = q.get_y() - q.originY;
    return px + p.width > qx && py + p.height > qy && px < qx + q.width && py < qy + q.height;
}

bool Mask::collideMasklist(Masklist& other) { return other.collide(*this); }

void Mask::debugDraw(fw::Graphics&, double, double) {}

void Mask::update() {}

void Mask::project(const fw::Point& axis, Projection& into) {
    const Entity& p = box(*this, _parent);
    double left = -static_cast<double>(p.originX), top = -static_cast<double>(p.originY);
    double right = static_cast<double>(p.width) - p.originX;
    double bottom = static_cast<double>(p.height) - p.originY;
    const double xs[4] = {left, right, left, right};
    const double ys[4] = {top, top, bottom, bottom};
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < 4; ++i) {
        double d = xs[i] * axis.x + ys[i] * axis.y;
        if (d < lo) lo = d;
        if (d > hi) hi = d;
    }
    into.min = lo;
    into.max = hi;
}

} // namespace cg
