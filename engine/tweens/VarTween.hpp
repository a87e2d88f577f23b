#pragma once
// Drives one numeric property of an object, named by text, from its current value to a target.
#include <string>

#include "engine/Tween.hpp"
#include "engine/tweens/PropertyTarget.hpp"

namespace cg {

class VarTween : public Tween {
public:
    // `complete` is called at the end of each run; see TweenType for what follows it.
    explicit VarTween(TweenCallback complete = nullptr, TweenType type = TweenType::Persist);

    // Reads the start value and starts. Throws "A valid object was not passed." for a null or
    // non-object target, "Invalid field:<name>" for a name that a class instance does not declare
    // (a record gains the field) and "The property \"<name>\" is not numeric." for a NaN start
    // value.
    void tween(const PropertyTarget& object, const std::string& property, double to,
               double duration, EaseFunction ease = nullptr);
    void update() override;

    // The properties by name: _property, _start, _range, and the tween's own.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

protected:
    PropertyTarget _object;   // what it drives
    std::string _property;    // the name of the property driven
    double _start = 0;        // its value when the run started
    double _range = 0;        // target minus start
};

} // namespace cg
