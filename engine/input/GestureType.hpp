#pragma once
// The record of one gesture kind: where it began, where it is now, how far it went and for how
// long, and its one-step pressed and released flags. Positions are in touch coordinates (logical
// pixels). Gesture owns one record per kind.
#include "platform/Properties.hpp"

namespace cg {

class GestureType : public fw::Reflective {
public:
    double x = 0, y = 0;    // where the gesture began
    double x2 = 0, y2 = 0;  // where it is now (set only by the move gesture)
    // Move: distance from the touch's start point. Pinch: start distance of the two touches over
    // their current distance.
    double magnitude = 0;
    double time = 0;        // game seconds the record has been active
    bool active = false;    // under way, or just ended
    bool pressed = false;   // began in the latest recogniser step
    bool released = false;  // has ended

    // Clears everything but magnitude, which stays until the next start.
    virtual void reset();
    // Active and pressed at (x, y); x2, y2, magnitude and time back to 0; released unchanged.
    virtual void start(double x = 0, double y = 0);
    // Distance from (x, y) to (x2, y2).
    virtual double get_distance() const;
    // distance / time, or 0 while time is 0.
    virtual double get_velocity() const;
    // Always 0.
    virtual int get_angle() const { return 0; }
    virtual void release() { released = true; }
    // One recogniser step: a pressed record only loses pressed; else a released one resets; else an
    // active one ages by the step's elapsed game time.
    virtual void update();

    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }
};

} // namespace cg
