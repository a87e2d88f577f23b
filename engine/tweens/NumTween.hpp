#pragma once
// Drives a number it keeps itself, in `value`.
#include "engine/Tween.hpp"

namespace cg {

class NumTween : public Tween {
public:
    explicit NumTween(TweenCallback complete = nullptr, TweenType type = TweenType::Persist);

    double value = 0;

    // `value` is `from` at once; then starts.
    void tween(double from, double to, double duration, EaseFunction ease = nullptr);
    void update() override;

    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

protected:
    double _start = 0;
    double _range = 0;
};

} // namespace cg
