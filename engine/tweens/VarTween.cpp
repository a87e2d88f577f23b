/*
 * Drives one named numeric property of a target, checking the target and the name when the run is
 * set up and writing the eased value to the property on every step.
 */
#include "engine/tweens/VarTween.hpp"

#include <cmath>

#include "platform/Error.hpp"

namespace cg {

VarTween::VarTween(TweenCallback complete, TweenType type)
    : Tween(0, type, std::move(complete), nullptr) {}

void VarTween::tween(const PropertyTarget& object, const std::string& property, double to,
                     double duration, EaseFunction ease) {
    // The target and ease are replaced before any check, so a call that throws still leaves them
    // changed.
    _object = object;
    _ease = std::move(ease);
    if (!object.isObject()) fw::throwError("A valid object was not passed.");
    _property = property;
    // Run before the read, since an unknown name on a class instance would otherwise read as 0 and
    // tween silently.
    object.requireField(property);
    double a = _object.read(property);
    // A NaN start would make every written value NaN, so it is refused.
    if (std::isnan(a)) fw::throwError("The property \"" + property + "\" is not numeric.");
    _start = a;
    // Alpha at 0.2 going to 1 gives a range of 0.8; progress 0.5 then writes 0.6.
    _range = to - a;
    _target = duration;
    start();
}

void VarTween::update() {
    Tween::update();
    // Written on every step, so a property set elsewhere during the run is overwritten on the next
    // step.
    _object.write(_property, _start + _range * _t);
}

const fw::PropertyTable& VarTween::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("VarTween", &Tween::staticTable());
        // The name, start and range are all writable by name, which lets a running tween be
        // pointed at another property or value.
        t.declare<VarTween>("_property", [](const VarTween& o) { return o._property; },
                            [](VarTween& o, const std::string& v) { o._property = v; });
        t.declare<VarTween>("_start", [](const VarTween& o) { return o._start; },
                            [](VarTween& o, double v) { o._start = v; });
        t.declare<VarTween>("_range", [](const VarTween& o) { return o._range; },
                            [](VarTween& o, double v) { o._range = v; });
        return t;
    }();
    return table;
}

} // namespace cg
