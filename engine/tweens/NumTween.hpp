#pragma once
// Drives a number it keeps itself, in `value`.
#include "engine/Tween.hpp"

namespace cg {

class NumTween : public Tween {
public:
    // `complete` is called at the end of each run; see TweenType for what follows it.
    explicit NumTween(TweenCallback complete = nullptr, TweenType type = TweenType::Persist);

    // The number driven: read it from an "update" listener or in your update.
    double value = 0;

    // `value` is `from` at once; then starts.
    void tween(double from, double to, double duration, EaseFunction ease = nullptr);
    void update() override;

    // The properties by name: value, _start, _range, and the tween's own.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

protected:
    double _start = 0;  // `from`
    double _range = 0;  // `to` minus `from`
};

} // namespace cg
