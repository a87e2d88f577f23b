#pragma once
// Properties by name. Each reflective class has one static PropertyTable, chained to its base
// class's table; a name resolves in the most derived table first. Only declared accessors are
// reachable: reflection never touches raw memory.
//
//   const fw::PropertyTable& Foo::staticTable() {
//       static const fw::PropertyTable table = [] {
//           fw::PropertyTable t("Foo", &Base::staticTable());
//           t.declare<Foo>("x", &Foo::get_x, &Foo::set_x);          // number through accessors
//           t.declare<Foo>("name", [](const Foo& f) { return f.get_name(); });   // read-only
//           return t;
//       }();
//       return table;
//   }
//   const fw::PropertyTable& Foo::propertyTable() const { return staticTable(); }
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/Value.hpp"

namespace fw {

class PropertyTable;

// Base of every class whose properties can be read and written by name.
class Reflective {
public:
    virtual ~Reflective() = default;

    // The table of the object's dynamic class. Overridden by every class that declares properties.
    virtual const PropertyTable& propertyTable() const;
    // The empty root table.
    static const PropertyTable& staticTable();

    // Shorthands for propertyTable().get/set/...; they throw like those.
    Value getProperty(const std::string& name) const;
    void setProperty(const std::string& name, const Value& value);
    double getNumber(const std::string& name) const;
    void setNumber(const std::string& name, double value);
    bool hasProperty(const std::string& name) const;
};

class PropertyTable {
public:
    using Getter = std::function<Value(const Reflective&)>;
    using Setter = std::function<void(Reflective&, const Value&)>;

    struct Entry {
        Getter get;
        Setter set;       // empty for read-only properties
        bool numeric = false;
    };

    explicit PropertyTable(std::string className, const PropertyTable* base = nullptr)
        : _className(std::move(className)), _base(base) {}

    // Declares a property of class C. `getter` is a const member function or callable taking
    // const C&; `setter` (optional) a member function or callable taking C& and the value. The
    // value type is the getter's result: a number, bool, string or Value. Declaring a name again
    // in the same table replaces it.
    template <class C, class G>
    PropertyTable& declare(const std::string& name, G getter);
    template <class C, class G, class S>
    PropertyTable& declare(const std::string& name, G getter, S setter);

    const std::string& className() const { return _className; }
    const PropertyTable* base() const { return _base; }

    // The entry for a name in this table or a base table, or null.
    const Entry* find(const std::string& name) const;
    bool has(const std::string& name) const { return find(name) != nullptr; }
    bool isWritable(const std::string& name) const;
    // Every reachable name, the most derived first, each once.
    std::vector<std::string> names() const;

    // Reads a property. Throws fw::Error "Invalid field:<name>" for an unknown name.
    Value get(const Reflective& object, const std::string& name) const;
    // Writes a property. Throws fw::Error "Invalid field:<name>" for an unknown name,
    // "Read-only field:<name>" when it has no setter, and "Invalid value for field:<name>" when the
    // value cannot convert to the property's type (numbers accept null, bools and numeric text by
    // the standard conversion).
    void set(Reflective& object, const std::string& name, const Value& value) const;
    // The property read by the standard number conversion (see toNumber).
    double getNumber(const Reflective& object, const std::string& name) const;
    void setNumber(Reflective& object, const std::string& name, double value) const;

private:
    template <class T>
    static Value toValue(const T& v);
    template <class T>
    static T fromValue(const Value& v, const std::string& name);
    template <class C>
    static const C& cast(const Reflective& object, const std::string& name);
    template <class C>
    static C& cast(Reflective& object, const std::string& name);

    std::string _className;
    const PropertyTable* _base;
    std::map<std::string, Entry> _entries;
};

// ---- template implementation ----

template <class C>
const C& PropertyTable::cast(const Reflective& object, const std::string& name) {
    auto* c = dynamic_cast<const C*>(&object);
    if (!c) throwError("Invalid field:" + name);
    return *c;
}

template <class C>
C& PropertyTable::cast(Reflective& object, const std::string& name) {
    auto* c = dynamic_cast<C*>(&object);
    if (!c) throwError("Invalid field:" + name);
    return *c;
}

template <class T>
Value PropertyTable::toValue(const T& v) {
    if constexpr (std::is_same_v<T, Value>) return v;
    else return Value(v);
}

template <class T>
T PropertyTable::fromValue(const Value& v, const std::string& name) {
    if constexpr (std::is_same_v<T, Value>) {
        return v;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.is_boolean()) return v.get<bool>();
        if (v.is_null() || v.is_number()) return toNumber(v) != 0;
        throwError("Invalid value for field:" + name);
    } else if constexpr (std::is_arithmetic_v<T>) {
        if (!(v.is_null() || v.is_boolean() || v.is_number() || v.is_string()))
            throwError("Invalid value for field:" + name);
        double d = toNumber(v);
        if constexpr (std::is_floating_point_v<T>) return static_cast<T>(d);
        else return static_cast<T>(toInt(d));
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) throwError("Invalid value for field:" + name);
        return v.get<std::string>();
    } else {
        static_assert(std::is_same_v<T, Value>, "property type must be a number, bool, string or Value");
    }
}

template <class C, class G>
PropertyTable& PropertyTable::declare(const std::string& name, G getter) {
    using T = std::decay_t<std::invoke_result_t<G, const C&>>;
    Entry e;
    e.numeric = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;
    e.get = [getter, name](const Reflective& o) { return toValue<T>(std::invoke(getter, cast<C>(o, name))); };
    _entries[name] = std::move(e);
    return *this;
}

template <class C, class G, class S>
PropertyTable& PropertyTable::declare(const std::string& name, G getter, S setter) {
    using T = std::decay_t<std::invoke_result_t<G, const C&>>;
    declare<C>(name, getter);
    _entries[name].set = [setter, name](Reflective& o, const Value& v) {
        std::invoke(setter, cast<C>(o, name), fromValue<T>(v, name));
    };
    return *this;
}

} // namespace fw
