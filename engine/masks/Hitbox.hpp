#pragma once
// An axis-aligned box of whole pixels at an offset from its parent entity's position; the base of
// every concrete mask. Attached to an entity, it writes its box into the entity's hit box
// (originX = -x, originY = -y, width, height), and inside a mask list it makes the list
// recompute its bounds whenever the box changes.
#include <cstdint>

#include "engine/Mask.hpp"

namespace cg {

class Hitbox : public Mask {
public:
    // This class's bit in MaskKind.
    static constexpr uint32_t KIND = MaskKind::Hitbox;

    // width x height pixels at offset (x, y) from the parent's position. Nothing is attached and
    // no update runs here.
    explicit Hitbox(int32_t width = 1, int32_t height = 1, int32_t x = 0, int32_t y = 0);

    // This box against the other mask's parent's hit box (strict).
    bool collideMask(Mask& other) override;
    // This box against the other box (strict).
    virtual bool collideHitbox(Hitbox& other);

    // The box's offset from the parent's position. The setters here and below return the stored
    // value; a changed value makes the list (or, outside a list, the attached parent) update.
    virtual int32_t get_x() const;
    virtual int32_t set_x(int32_t value);
    virtual int32_t get_y() const;
    virtual int32_t set_y(int32_t value);
    // The box's size.
    virtual int32_t get_width() const;
    virtual int32_t set_width(int32_t value);
    virtual int32_t get_height() const;
    virtual int32_t set_height(int32_t value);

    // Writes the box into the attached parent, then updates the holding list, if any.
    void update() override;
    // Draws the box only inside a list of at least two masks.
    void debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) override;
    void project(const fw::Point& axis, Projection& into) override;
    // The box this mask adds to a mask list's bounds, relative to the parent's position:
    // (x, y) to (x + width, y + height) through the getters. Shapes with their own bounds
    // override it.
    virtual void listBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;

protected:
    // update() of this class alone, for subclasses that must not dispatch virtually.
    void hitboxUpdate();
    // Changes a box field, then updates the list or the attached parent.
    int32_t setField(int32_t& field, int32_t value);

    int32_t _width = 1;   // get_width
    int32_t _height = 1;  // get_height
    int32_t _x = 0;       // get_x
    int32_t _y = 0;       // get_y
};

} // namespace cg
