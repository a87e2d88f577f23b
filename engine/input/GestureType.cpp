/*
 * Implements the record Gesture keeps for each gesture kind. start opens it, each recogniser step
 * calls update to move its one-step flags on and age it, and reset clears it once a release has
 * been seen. Its fields and derived values are also published by name through a property table.
 */
#include "engine/input/GestureType.hpp"

#include <cmath>

#include "engine/CGR.hpp"

namespace cg {

void GestureType::reset() {
    x = y = x2 = y2 = time = 0;
    active = pressed = released = false;
}

// Leaves released as it was, so when a record is restarted before its reset, the second update
// after this still resets it.
void GestureType::start(double x, double y) {
    active = pressed = true;
    this->x = x;
    this->y = y;
    x2 = y2 = magnitude = time = 0;
}

double GestureType::get_distance() const { return std::sqrt((x2 - x) * (x2 - x) + (y2 - y) * (y2 - y)); }

// Guards the first steps, while time is still 0, against dividing by zero.
double GestureType::get_velocity() const { return time == 0 ? 0 : get_distance() / time; }

// One flag is handled per step. A record started and released in the same step loses pressed on
// one update and is reset on the next. Time only grows in steps with neither flag set.
void GestureType::update() {
    if (pressed) pressed = false;
    else if (released) reset();
    else if (active) time += CGR::elapsed;
}

const fw::PropertyTable& GestureType::staticTable() {
    // Built once, on the first call. Fields become read/write properties through member pointers,
    // while distance, velocity and angle come from getters only.
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("GestureType", &fw::Reflective::staticTable());
        auto number = [&t](const char* name, double GestureType::*field) {
            t.declare<GestureType>(
                name, [field](const GestureType& o) { return o.*field; },
                [field](GestureType& o, double v) { o.*field = v; });
        };
        auto flag = [&t](const char* name, bool GestureType::*field) {
            t.declare<GestureType>(
                name, [field](const GestureType& o) { return o.*field; },
                [field](GestureType& o, bool v) { o.*field = v; });
        };
        number("x", &GestureType::x);
        number("y", &GestureType::y);
        number("x2", &GestureType::x2);
        number("y2", &GestureType::y2);
        number("magnitude", &GestureType::magnitude);
        number("time", &GestureType::time);
        flag("active", &GestureType::active);
        flag("pressed", &GestureType::pressed);
        flag("released", &GestureType::released);
        t.declare<GestureType>("distance", &GestureType::get_distance);
        t.declare<GestureType>("velocity", &GestureType::get_velocity);
        t.declare<GestureType>("angle", &GestureType::get_angle);
        return t;
    }();
    return table;
}

} // namespace cg
