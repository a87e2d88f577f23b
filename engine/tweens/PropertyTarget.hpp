#pragma once
// The object a property tween drives: a class instance with properties by name (any
// fw::Reflective: entities, scenes, graphics, display objects), a value record (an anonymous
// object, fw::Value), or nothing.
//
// Reads go through the property's getter and use the standard number conversion; a name the
// object lacks reads as 0. Writes go through the setter; a class instance refuses an unknown name
// with "Invalid field:<name>", a record gains the field, and nothing is written to a null target.
//
// A target made from a shared_ptr keeps the object alive; one made from a raw pointer does not
// (use it for an object that owns the tween, such as an entity tweening itself).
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
        : _owner(object), _object(object.get()) {}
    PropertyTarget(fw::Reflective* object) : _object(object) {}
    PropertyTarget(const std::shared_ptr<fw::Value>& record) : _owner(record), _record(record.get()) {}

    bool isNull() const { return !_object && !_record; }
    // False for nothing, and for a value that is a number, a bool or null.
    bool isObject() const;
    fw::Reflective* get_object() const { return _object; }
    fw::Value* get_record() const { return _record; }
    // The object when it is a Tweener (an entity or a scene), else null.
    Tweener* asTweener() const;

    double read(const std::string& name) const;
    void write(const std::string& name, double value) const;

private:
    std::shared_ptr<const void> _owner;
    fw::Reflective* _object = nullptr;
    fw::Value* _record = nullptr;
};

} // namespace cg
