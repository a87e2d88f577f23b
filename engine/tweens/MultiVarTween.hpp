#pragma once
// Drives several numeric properties of one object at once, from their current values to the
// targets given as a record of name/target pairs (in the record's field order).
#include <string>
#include <vector>

#include "engine/Tween.hpp"
#include "engine/tweens/PropertyTarget.hpp"
#include "platform/Value.hpp"

namespace cg {

class MultiVarTween : public Tween {
public:
    // `complete` is called at the end of each run; see TweenType for what follows it.
    explicit MultiVarTween(TweenCallback complete = nullptr, TweenType type = TweenType::Persist);

    // Reads every start value and starts. Throws "Unsupported MultiVar properties container -
    // use Object containing key/value pairs." when `properties` is null, a number or a bool,
    // "Invalid field:<name>" for a name that a class instance does not declare (a record gains the
    // field), and "The property \"<name>\" is not numeric." for a NaN start value (names taken
    // before the failing one stay recorded).
    void tween(const PropertyTarget& object, const fw::Value& properties, double duration,
               EaseFunction ease = nullptr);
    // Writes start + range * progress to every property, the last recorded first.
    void update() override;

    // The names of the properties driven, in the record's order.
    const std::vector<std::string>& get_vars() const { return _vars; }

protected:
    PropertyTarget _object;       // what it drives
    std::vector<std::string> _vars;  // the names driven
    std::vector<double> _start;   // their values when the run started, by index of _vars
    std::vector<double> _range;   // their targets minus their starts
};

} // namespace cg
