#pragma once
// A plain timer: the tween base's timing and completion ("finish" calls the listener).
#include "engine/Tween.hpp"

namespace cg {

class Alarm : public Tween {
public:
    // Not started: add it to a tweener with start = true, or call reset.
    explicit Alarm(double duration, TweenCallback complete = nullptr,
                   TweenType type = TweenType::Persist);

    // Restarts from 0 with a new duration (0 finishes at once).
    void reset(double duration);
    // Time since the run started: seconds, or steps in fixed-step mode.
    double get_elapsed() const { return _time; }
    // The length of a run, in the same unit.
    double get_duration() const { return _target; }
    // Time left before it goes off, in the same unit.
    double get_remaining() const { return _target - _time; }

    // The properties by name: elapsed, duration, remaining (read only), and the tween's own.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }
};

} // namespace cg
