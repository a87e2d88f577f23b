#pragma once
// A container with its own vector drawing list, drawn behind its children.
#include "platform/display/DisplayObjectContainer.hpp"
#include "platform/display/Graphics.hpp"

namespace fw {

class Sprite : public DisplayObjectContainer {
public:
    Sprite() = default;
    ~Sprite() override;

    // The drawing list; owned by the sprite, lives as long as it does.
    Graphics graphics;
    Graphics& get_graphics() { return graphics; }
    const Graphics& get_graphics() const { return graphics; }

    // Stored only (no pointer cursor handling).
    bool buttonMode = false;
    bool useHandCursor = true;

    // Graphics bounds united with the children's.
    Rectangle getLocalBounds() const override;
    // Hit by the bounds of its graphics.
    bool hitTestLocal(const Point& local) const override;

    static const PropertyTable& staticTable();
    const PropertyTable& propertyTable() const override { return staticTable(); }
};

} // namespace fw
