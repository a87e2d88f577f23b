/*
 * Implements the base mask: its link to a parent entity, and the per-mask table of collision
 * handlers that collide() dispatches through. Each mask keeps a list of entries holding a class
 * name, an id and a handler. The constructor registers handlers for "Mask" and "Masklist", and
 * addCheck lets a subclass add or replace one. collide first asks this mask's table about the
 * other mask's class, then asks the other's table about this class, with the arguments swapped.
 * The base handler treats both masks as their parents' origin-adjusted boxes, and a missing parent
 * is replaced by the shared empty entity.
 */
#include "engine/Mask.hpp"

#include <limits>
#include <mutex>
#include <unordered_map>

#include "engine/Entity.hpp"
#include "engine/masks/Masklist.hpp"

namespace cg {

namespace {

bool checkMask(Mask& self, Mask& other) { return self.collideMask(other); }

bool checkMasklist(Mask& self, Mask& other) {
    // as<Masklist> gives null when other is not a Masklist, which counts as no collision.
    auto* list = other.as<Masklist>();
    return list != nullptr && self.collideMasklist(*list);
}

// The parent of a mask as the tests see it: the empty entity stands for none.
const Entity& box(const Mask& m, Entity* parent) {
    // Putting the empty entity in place of a null parent lets the box tests read fields without
    // null checks.
    return parent ? *parent : *Entity::get_EMPTY();
}

} // namespace

uint32_t MaskClassName::idOf(const std::string& name) {
    // Masks are made on the main thread, but nothing stops a loader from making one elsewhere.
    static std::mutex lock;
    static std::unordered_map<std::string, uint32_t> ids;
    const std::lock_guard<std::mutex> hold(lock);
    // ids.size() is read before the insertion, so names get 0, 1, 2, ... in the order first seen;
    // try_emplace leaves an existing name's id unchanged.
    return ids.try_emplace(name, static_cast<uint32_t>(ids.size())).first->second;
}

MaskClassName& MaskClassName::operator=(const std::string& name) {
    // Skips the locked lookup when the name is unchanged.
    if (name != _name) {
        _name = name;
        _id = idOf(name);
    }
    return *this;
}

Mask::Mask() : _parent(Entity::get_EMPTY()) {
    // Every mask starts able to answer base masks and mask lists; subclass constructors add their
    // own classes through addCheck.
    addCheck("Mask", &checkMask);
    addCheck("Masklist", &checkMasklist);
}

Mask::~Mask() = default;

Entity* Mask::get_parent() const {
    // Callers get nullptr both for an unset parent and for the empty entity, never the empty
    // entity itself.
    return (_parent == nullptr || _parent == Entity::get_EMPTY()) ? nullptr : _parent;
}

Entity* Mask::set_parent(Entity* value) {
    if (value) {
        _parent = value;
        // Lets a subclass recompute whatever depends on its parent. Clearing stores the empty
        // entity without calling update.
        update();
    } else {
        _parent = Entity::get_EMPTY();
    }
    return value;
}

Mask::CheckFn Mask::findCheck(const std::string& className) const {
    for (const CheckEntry& e : _check)
        if (e.name == className) return e.fn;
    return nullptr;
}

void Mask::addCheck(const std::string& className, CheckFn fn) {
    for (CheckEntry& e : _check) {
        if (e.name == className) {
            // A repeated name replaces the handler in place, keeping its position and id.
            e.fn = fn;
            return;
        }
    }
    _check.push_back({className, MaskClassName::idOf(className), fn});
}

bool Mask::collide(Mask& other) {
    if (CheckFn fn = findCheck(other._class.id())) return fn(*this, other);
    // The arguments are swapped so the handler receives the mask that registered it first.
    // Example: if A has no entry for B's class but B has one for A's, B's handler runs as fn(B,
    // A).
    if (CheckFn fn = other.findCheck(_class.id())) return fn(other, *this);
    return false;
}

bool Mask::collideMask(Mask& other) {
    const Entity& p = box(*this, _parent);
    const Entity& q = box(other, other._parent);
    double px = p.get_x() - p.originX, py = p.get_y() - p.originY;
    double qx = q.get_x() - q.originX, qy = q.get_y() - q.originY;
    // The comparisons are strict, so boxes that only share an edge do not collide. Example: p at x
    // 0 with width 10 and q at x 10 gives 10 > 10, which is false.
    return px + p.width > qx && py + p.height > qy && px < qx + q.width && py < qy + q.height;
}

bool Mask::collideMasklist(Masklist& other) { return other.collide(*this); }

void Mask::debugDraw(fw::Graphics&, double, double) {}

void Mask::update() {}

void Mask::project(const fw::Point& axis, Projection& into) {
    const Entity& p = box(*this, _parent);
    // The corners are relative to the entity's position, offset by its origin; the entity's x and
    // y are not added.
    double left = -static_cast<double>(p.originX), top = -static_cast<double>(p.originY);
    double right = static_cast<double>(p.width) - p.originX;
    double bottom = static_cast<double>(p.height) - p.originY;
    const double xs[4] = {left, right, left, right};
    const double ys[4] = {top, top, bottom, bottom};
    // Starting at +infinity and -infinity lets the first corner set both bounds. Example: width
    // 10, height 4, origin 0 and axis (1, 0) give min 0 and max 10. The axis is not normalized, so
    // a longer axis scales both bounds.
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
