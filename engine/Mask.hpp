#pragma once
// The base of every collision shape, and the dispatcher that picks the test for a pair of shapes.
//
// A base Mask stands for its parent entity's plain hit box (every entity owns one as HITBOX).
// Concrete masks (Hitbox, Masklist, ...) derive from it and register their pairwise tests in
// their own check table under the most-derived class name of the other mask ("Mask", "Hitbox",
// "Masklist", "Circle", ...). collide() looks the other mask's class up in this mask's table,
// then this mask's class in the other's table with the roles swapped, and otherwise answers
// false. Lookups are by exact name: a subclass sets its own `_class` and matches no entry of
// other classes unless it registers one.
//
// Ownership: an entity holds its mask by shared_ptr; the mask's parent is a raw back pointer that
// the entity clears when it lets the mask go. A detached mask's parent is Entity::get_EMPTY(),
// reported as null by get_parent().
#include <string>
#include <utility>
#include <vector>

#include "engine/Fwd.hpp"
#include "engine/math/Projection.hpp"
#include "platform/geom/Point.hpp"

namespace cg {

class Mask {
public:
    Mask();
    virtual ~Mask();

    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;

    // The mask list that holds this mask, set and cleared by the list; not owned.
    Masklist* list = nullptr;

    // The dispatch key: the most-derived class name.
    const std::string& get_class() const { return _class; }

    // The owning entity, or null while detached.
    virtual Entity* get_parent() const;
    // A non-null entity becomes the parent and update() runs; null detaches without update().
    // The entity must outlive the attachment (Entity clears it when it drops the mask).
    virtual Entity* set_parent(Entity* value);
    // The dispatch described above; false when neither table has an entry for the pair.
    virtual bool collide(Mask& other);
    // Whether the two parents' hit boxes overlap (strict: touching boxes do not).
    virtual bool collideMask(Mask& other);
    // The list's collide() with this mask: true when any member collides.
    virtual bool collideMasklist(Masklist& other);
    // Draws the outline into vector graphics for the debug view; empty here.
    virtual void debugDraw(fw::Graphics& graphics, double scaleX, double scaleY);
    // Recomputes derived data after the mask or its parent changed; empty here.
    virtual void update();
    // The parent's hit box relative to the parent's position, projected on the axis.
    virtual void project(const fw::Point& axis, Projection& into);

    // A test bound to a mask of this table: self is the table's owner.
    using CheckFn = bool (*)(Mask& self, Mask& other);
    // The entry for a class name, or null.
    CheckFn findCheck(const std::string& className) const;

protected:
    // Adds or replaces the entry for a class name.
    void addCheck(const std::string& className, CheckFn fn);

    std::string _class = "Mask";
    std::vector<std::pair<std::string, CheckFn>> _check;
    Entity* _parent = nullptr;
};

} // namespace cg
