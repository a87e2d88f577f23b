#pragma once
// One finger on a touch screen, as Input keeps it from the framework's touch events. Positions are
// in the engine's logical pixels: stage pixels divided by the screen's full scale, without
// subtracting the screen's offset. Input owns the touches; a touch kept after Input dropped it
// stays valid but is no longer updated.
#include "platform/Properties.hpp"

namespace cg {

class Touch : public fw::Reflective {
public:
    // Starts at (x, y), with time 0 and not released.
    Touch(double x, double y, int id);

    int id;            // the framework's touch point id
    double x, y;       // current position
    double startX, startY;  // where the touch began
    double time = 0;   // game seconds the touch has existed, counted by update
    bool released = false;  // the finger has lifted

    // The position in world coordinates: plus the current scene's camera.
    virtual double get_sceneX() const;
    virtual double get_sceneY() const;
    // True until an Input step with a non-zero elapsed time has aged the touch.
    virtual bool get_pressed() const { return time == 0; }
    // Ages the touch by the current step's elapsed game time.
    virtual void update();

    // The properties by name (for the console and tweens).
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }
};

} // namespace cg
