#pragma once
// A compound mask: an ordered list of member masks that collides when any member does. Its own box
// (inherited from Hitbox) is the bounding box of its members, so the owning entity's hit box
// covers every member.
//
// Ownership: the list holds its members by shared_ptr and sets their `list` back pointer; every
// member's parent is the list's parent. A member must be a Hitbox (or derived): adding a plain
// Mask throws "Invalid Cast" and leaves the list unchanged.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/masks/Hitbox.hpp"

namespace cg {

class Masklist : public Hitbox {
public:
    // This class's bit in MaskKind.
    static constexpr uint32_t KIND = MaskKind::Masklist;

    // A list of the masks, added in order (see add).
    explicit Masklist(const std::vector<MaskPtr>& masks = {});
    ~Masklist() override;

    // True as soon as one member collides with the other mask; false for an empty list.
    bool collide(Mask& other) override;
    // Every own member against every member of the other list.
    bool collideMasklist(Masklist& other) override;

    // Appends the mask (null is ignored), sets its list and parent, and recomputes the box.
    // Throws "Invalid Cast" for a mask that is not a Hitbox, and "Illegal Masklist, a list
    // cannot contain itself." for this list or a list that holds it (at any depth).
    MaskPtr add(const MaskPtr& mask);
    // Removes the mask (by identity), detaching it; returns the argument.
    MaskPtr remove(const MaskPtr& mask);
    // Removes the member at index % count (a negative remainder removes nothing), detaching it.
    void removeAt(int32_t index = 0);
    // Removes every member, detaching each.
    void removeAll();
    // Whether the list is this one or one of its members at any depth.
    bool holds(const Masklist& list) const;
    // The member at index % count; null for a negative remainder or an empty list.
    MaskPtr getMask(int32_t index = 0) const;
    // The number of members.
    int32_t get_count() const { return _count; }

    // Passes the entity to every member, then attaches the list itself.
    Entity* set_parent(Entity* value) override;
    // The members' bounding box; an empty list has the box 0 x 0 at (0, 0).
    void update() override;
    void debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) override;

private:
    std::vector<MaskPtr> _masks;
    std::vector<MaskPtr> _temp;
    int32_t _count = 0;
};

} // namespace cg
