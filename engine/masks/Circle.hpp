#pragma once
// A circle of whole-pixel radius. It keeps the offset of its centre from its parent's position.
// The constructor's x and y name the top-left of the circle's box instead (the centre lies one
// radius further). The x and y getters report that top-left (centre offset minus radius), which
// is what a mask list's bounds read, while the setters store the centre offset.
//
// Touching: a circle that touches a box (a hit box, another entity's box) collides with it. A
// grid tests only the tiles that the circle's box overlaps, so touching a tile's side is no hit
// (reaching exactly to its corner is). Two circles must overlap.
#include <cstdint>

#include "engine/masks/Hitbox.hpp"

namespace cg {

struct SlopeTile;

class Circle : public Hitbox {
public:
    // This class's bit in MaskKind.
    static constexpr uint32_t KIND = MaskKind::Circle;

    // (x, y) names the top-left of the circle's box; the centre lies one radius further.
    explicit Circle(int32_t radius = 1, int32_t x = 0, int32_t y = 0);

    bool collideMask(Mask& other) override;
    bool collideHitbox(Hitbox& other) override;
    // Whether the circles overlap (touching is no hit).
    virtual bool collideCircle(Circle& other);
    // The box test for one tile given by its centre and half size, against this radius placed at
    // (px, py).
    virtual bool collideGridTile(double mx, double my, double hw, double hh, double px, double py);
    // Whether the circle reaches into a solid tile (touching a tile's side is no hit).
    virtual bool collideGrid(Grid& grid);
    // Solid cells count whole; a slope cell counts only where the circle reaches its solid part.
    virtual bool collideSlopedGrid(SlopedGrid& grid);

    int32_t get_x() const override;
    int32_t get_y() const override;
    // The radius in pixels; the box is 2 radius square.
    virtual int32_t get_radius() const { return _radius; }
    virtual int32_t set_radius(int32_t value);

    // [-radius, radius] on every axis.
    void project(const fw::Point& axis, Projection& into) override;
    void debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) override;
    void update() override;

    // The world centre.
    double centerX() const;
    double centerY() const;

private:
    bool hitsBox(double left, double top, double width, double height) const;
    bool hitsSlopeCell(double cx, double cy, double cellX, double cellY, double tw, double th,
                       const SlopeTile& tile, double run) const;

    int32_t _radius = 0;
    int32_t _squaredRadius = 0;
};

} // namespace cg
