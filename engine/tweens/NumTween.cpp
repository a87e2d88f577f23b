/*
 * Tweens a number held in the tween itself, so there is nothing to look up or write back and the
 * caller reads value.
 */
#include "engine/tweens/NumTween.hpp"

namespace cg {

NumTween::NumTween(TweenCallback complete, TweenType type)
    : Tween(0, type, std::move(complete), nullptr) {}

void NumTween::tween(double from, double to, double duration, EaseFunction ease) {
    // Set at once so anyone reading value before the first step sees from.
    value = from;
    _start = from;
    _range = to - from;
    _target = duration;
    _ease = std::move(ease);
    start();
}

void NumTween::update() {
    Tween::update();
    // From 5 to 15 the range is 10; progress 0.3 gives 5 + 10 * 0.3 = 8.
    value = _start + _range * _t;
}

const fw::PropertyTable& NumTween::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("NumTween", &Tween::staticTable());
        // The start and range are writable by name, so setting them redirects a run already under
        // way.
        t.declare<NumTween>("value", [](const NumTween& o) { return o.value; },
                            [](NumTween& o, double v) { o.value = v; });
        t.declare<NumTween>("_start", [](const NumTween& o) { return o._start; },
                            [](NumTween& o, double v) { o._start = v; });
        t.declare<NumTween>("_range", [](const NumTween& o) { return o._range; },
                            [](NumTween& o, double v) { o._range = v; });
        return t;
    }();
    return table;
}

} // namespace cg
