#pragma once
// Drives one numeric property of an object, named by text, from its current value to a target.
#include <string>

#include "engine/Tween.hpp"
#include "engine/tweens/PropertyTarget.hpp"

namespace cg {

class VarTween : public Tween {
public:
    explicit VarTween(TweenCallback complete = nullptr, TweenType type = TweenType::Persist);

    // Reads the start value and starts. Throws "A valid object was not passed." for a null or
    // non-object target, "Invalid field:<name>" for a name that a class instance does not declare
    // (a record gains the field) and "The property \"<name>\" is not numeric." for a NaN start
    // value.
    void tween(const PropertyTarget& object, const std::string& property, double to,
               double duration, EaseFunction ease = nullptr);
    void update() override;

    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

protected:
    PropertyTarget _object;
    std::string _property;
    double _start = 0;
    double _range = 0;
};

} // namespace cg
