/*
 * Drives several named properties of one target, recording for each its start and its distance to
 * the target when tween is called, then writing start plus distance times progress on every step.
 */
#include "engine/tweens/MultiVarTween.hpp"

#include <cmath>

#include "platform/Error.hpp"

namespace cg {

MultiVarTween::MultiVarTween(TweenCallback complete, TweenType type)
    : Tween(0, type, std::move(complete), nullptr) {}

void MultiVarTween::tween(const PropertyTarget& object, const fw::Value& properties,
                          double duration, EaseFunction ease) {
    // Everything from any earlier run is cleared and the new duration and ease are stored before
    // validation, so a throw below still leaves the old run's state gone.
    _object = object;
    _vars.clear();
    _start.clear();
    _range.clear();
    _target = duration;
    _ease = std::move(ease);
    if (properties.is_null() || properties.is_number() || properties.is_boolean())
        fw::throwError(
            "Unsupported MultiVar properties container - use Object containing key/value pairs.");
    // A kind that is neither rejected above nor an object adds no properties, and the tween still
    // starts.
    if (properties.is_object()) {
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const std::string& name = it.key();
            // Checked before reading, because an unknown name would otherwise read as 0.
            _object.requireField(name);
            double a = _object.read(name);
            if (std::isnan(a)) fw::throwError("The property \"" + name + "\" is not numeric.");
            _vars.push_back(name);
            _start.push_back(a);
            // With x at 10 and a target of 30 the range is 20, so progress 0.5 writes 20.
            _range.push_back(fw::toNumber(it.value()) - a);
        }
    }
    start();
}

void MultiVarTween::update() {
    Tween::update();
    for (size_t i = _vars.size(); i-- > 0;) _object.write(_vars[i], _start[i] + _range[i] * _t);
}

} // namespace cg
