#pragma once
// A non-owning handle on anything with a numeric x and y read and written as plain fields: a
// framework Point, an entity (its stored position, without the camera offset that get_x adds
// for camera-following entities), or a value record with "x" and "y" fields.
// The handle is valid only while the object it names lives; do not keep it across frames.
#include <memory>
#include <type_traits>

#include "platform/Value.hpp"
#include "platform/geom/Point.hpp"

namespace cg {

class Position {
public:
    // Any object with public Float fields `x` and `y` (fw::Point, Entity, ...).
    template <class T>
        requires(std::is_same_v<std::remove_cv_t<decltype(std::declval<T&>().x)>, double> &&
                 std::is_same_v<std::remove_cv_t<decltype(std::declval<T&>().y)>, double>)
    Position(T& object) : _x(&object.x), _y(&object.y) {}

    template <class T>
    Position(const std::shared_ptr<T>& object) : Position(*object) {}

    // A value record (fw::Value); a missing or non-numeric field reads as 0, a write creates it.
    Position(fw::Value& record) : _record(&record) {}

    template <class T>
    static Position fromObject(T&& object) { return Position(object); }
    template <class T>
    static Position fromEntity(T&& entity) { return Position(entity); }

    double get_x() const { return _x ? *_x : readField("x"); }
    double get_y() const { return _y ? *_y : readField("y"); }
    double set_x(double v) {
        if (_x) *_x = v; else writeField("x", v);
        return v;
    }
    double set_y(double v) {
        if (_y) *_y = v; else writeField("y", v);
        return v;
    }

private:
    double readField(const char* name) const;
    void writeField(const char* name, double v) const;

    double* _x = nullptr;
    double* _y = nullptr;
    fw::Value* _record = nullptr;
};

} // namespace cg
