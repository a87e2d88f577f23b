#pragma once
// The object a property tween drives: a class instance with properties by name (any
// fw::Reflective: entities, scenes, graphics, display objects), a value record (an anonymous
// object, fw::Value), or nothing.
//
// Reads go through the property's getter and use the standard number conversion; a name the
// object lacks reads as 0. Writes go through the setter; a class instance refuses an unknown name
// with "Invalid field:<name>", a record gains the field, and nothing is written to a null target.
// The tweens call requireField when they start, so a misspelt name fails at the call that made
// the tween rather than at its first step.
//
// A class instance is held weakly: entities and scenes own their tweens, and a tween that kept its
// own owner alive would never be freed. Once the instance is gone, reads give 0 and writes do
// nothing. One made from a raw pointer is not tracked at all: it must outlive the tween. A value
// record is held strongly (it cannot own tweens).
#include <memory>
#include <string>
#include <type_traits>

#include "engine/Fwd.hpp"
#include "platform/Properties.hpp"
#include "platform/Value.hpp"

namespace cg {

class PropertyTarget {
public:
    PropertyTarget() = default;
    PropertyTarget(std::nullptr_t) {}
    template <class T>
        requires std::is_base_of_v<fw::Reflective, T>
    PropertyTarget(const std::shared_ptr<T>& object)
        : _weak(object), _object(object.get()), _tracked(object != nullptr) {}
    PropertyTarget(fw::Reflective* object) : _object(object) {}
    PropertyTarget(const std::shared_ptr<fw::Value>& record) : _record(record), _recordPtr(record.get()) {}

    bool isNull() const { return !object() && !_recordPtr; }
    // False for nothing, and for a value that is a number, a bool or null.
    bool isObject() const;
    // The class instance, or null (also once a weakly held instance is gone).
    fw::Reflective* get_object() const { return object(); }
    fw::Value* get_record() const { return _recordPtr; }
    // The object when it is a Tweener (an entity or a scene), else null.
    Tweener* asTweener() const;

    double read(const std::string& name) const;
    // Throws "Invalid field:<name>" when the target is a class instance that does not declare the
    // name; a record (which gains the field) and a null target pass.
    void requireField(const std::string& name) const;
    void write(const std::string& name, double value) const;

private:
    fw::Reflective* object() const { return _tracked && _weak.expired() ? nullptr : _object; }

    std::weak_ptr<const void> _weak;
    fw::Reflective* _object = nullptr;
    bool _tracked = false;
    std::shared_ptr<fw::Value> _record;
    fw::Value* _recordPtr = nullptr;
};

} // namespace cg
