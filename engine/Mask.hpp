#pragma once
// The base of every collision shape, and the dispatcher that picks the test for a pair of shapes.
//
// A base Mask stands for its parent entity's plain hit box (every entity owns one as HITBOX).
// Concrete masks (Hitbox, Masklist, ...) derive from it and register their pairwise tests in
// their own check table under the most-derived class name of the other mask ("Mask", "Hitbox",
// "Masklist", "Circle", ...). collide() looks the other mask's class up in this mask's table,
// then this mask's class in the other's table with the roles swapped, and otherwise answers
// false. Lookups are by exact name: a subclass sets its own `_class` and matches no entry of
// other classes unless it registers one. Every name is numbered when first seen, so a query
// compares numbers, not text; and each built-in class marks its instances with its own bit, so
// a test finds the other mask's type without RTTI (MaskKind, as<T>()).
//
// Ownership: an entity holds its mask by shared_ptr; the mask's parent is a raw back pointer that
// the entity clears when it lets the mask go. A detached mask's parent is Entity::get_EMPTY(),
// reported as null by get_parent().
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Fwd.hpp"
#include "engine/math/Projection.hpp"
#include "platform/geom/Point.hpp"

namespace cg {

class Hitbox;
class Masklist;
class Circle;
class Polygon;
class Grid;
class SlopedGrid;
class Pixelmask;

// A mask's class name with the number that stands for it in dispatch. Assigning a name looks its
// number up, adding one on first sight; the name reads back as a string.
class MaskClassName {
public:
    explicit MaskClassName(const std::string& name) : _name(name), _id(idOf(name)) {}  // the name and its number
    // Another name, and its number.
    MaskClassName& operator=(const std::string& name);
    MaskClassName& operator=(const char* name) { return *this = std::string(name); }  // the same
    operator const std::string&() const { return _name; }  // the name
    const std::string& str() const { return _name; }  // the name
    uint32_t id() const { return _id; }  // the name's number (idOf)

    // The number of a name; the same name always gets the same number.
    static uint32_t idOf(const std::string& name);

private:
    std::string _name;
    uint32_t _id;
};

// One bit per built-in mask class; a mask carries the bits of every built-in class it is an
// instance of.
namespace MaskKind {
constexpr uint32_t Hitbox = 1u << 0;      // cg::Hitbox, which every built-in mask but Mask derives from
constexpr uint32_t Masklist = 1u << 1;    // cg::Masklist
constexpr uint32_t Circle = 1u << 2;      // cg::Circle
constexpr uint32_t Polygon = 1u << 3;     // cg::Polygon
constexpr uint32_t Grid = 1u << 4;        // cg::Grid
constexpr uint32_t SlopedGrid = 1u << 5;  // cg::SlopedGrid
constexpr uint32_t Pixelmask = 1u << 6;   // cg::Pixelmask
} // namespace MaskKind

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
    // The number standing for get_class() in the check tables.
    uint32_t get_classId() const { return _class.id(); }
    // This mask as the built-in class T (Hitbox, Grid, ...), or null when it is not one; a cheap
    // replacement for dynamic_cast in the collision tests.
    template <class T>
    T* as() {
        return (_kindBits & T::KIND) != 0 ? static_cast<T*>(this) : nullptr;
    }
    template <class T>
    const T* as() const {
        return (_kindBits & T::KIND) != 0 ? static_cast<const T*>(this) : nullptr;
    }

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
    // The entry for a class number (get_classId()), or null.
    CheckFn findCheck(uint32_t classId) const {
        for (const CheckEntry& e : _check)
            if (e.id == classId) return e.fn;
        return nullptr;
    }

protected:
    // Adds or replaces the entry for a class name.
    void addCheck(const std::string& className, CheckFn fn);

    // One entry of the check table.
    struct CheckEntry {
        std::string name;  // the other mask's class name
        uint32_t id;  // MaskClassName::idOf(name)
        CheckFn fn;  // the test
    };

    MaskClassName _class{"Mask"};  // get_class: set it in a subclass's constructor
    std::vector<CheckEntry> _check;  // the pairwise tests, by the other mask's class
    Entity* _parent = nullptr;  // the owning entity, or Entity::get_EMPTY() while detached

private:
    // Only the built-in classes mark their instances.
    friend class Hitbox;
    friend class Masklist;
    friend class Circle;
    friend class Polygon;
    friend class Grid;
    friend class SlopedGrid;
    friend class Pixelmask;
    uint32_t _kindBits = 0;
};

} // namespace cg
