/*
 * Resolves property names for reflective objects. Each Reflective shorthand goes through the
 * object's virtual propertyTable(). Each table search then walks the _base chain from the most
 * derived table upward, so a name declared in a derived table hides the same name in a base table.
 * The root table, named "Object", declares no entries.
 */
#include "platform/Properties.hpp"

#include <set>

namespace fw {

const PropertyTable& Reflective::staticTable() {
    // A function-local static, so every call returns the same table, and derived tables can point
    // to it as their base.
    static const PropertyTable table("Object");
    return table;
}

const PropertyTable& Reflective::propertyTable() const { return staticTable(); }

Value Reflective::getProperty(const std::string& name) const { return propertyTable().get(*this, name); }
void Reflective::setProperty(const std::string& name, const Value& value) {
    propertyTable().set(*this, name, value);
}
double Reflective::getNumber(const std::string& name) const { return propertyTable().getNumber(*this, name); }
void Reflective::setNumber(const std::string& name, double value) { propertyTable().setNumber(*this, name, value); }
bool Reflective::hasProperty(const std::string& name) const { return propertyTable().has(name); }

const PropertyTable::Entry* PropertyTable::find(const std::string& name) const {
    // The first match wins: a name in both Foo's table and its base's table gives Foo's entry.
    for (const PropertyTable* t = this; t; t = t->_base) {
        auto it = t->_entries.find(name);
        if (it != t->_entries.end()) return &it->second;
    }
    return nullptr;
}

bool PropertyTable::isWritable(const std::string& name) const {
    const Entry* e = find(name);
    return e && e->set;
}

std::vector<std::string> PropertyTable::names() const {
    std::vector<std::string> out;
    // seen keeps a name hidden by a derived table from being listed twice; within one table, names
    // come in the map's sorted order.
    std::set<std::string> seen;
    for (const PropertyTable* t = this; t; t = t->_base)
        for (const auto& [name, entry] : t->_entries)
            if (seen.insert(name).second) out.push_back(name);
    return out;
}

Value PropertyTable::get(const Reflective& object, const std::string& name) const {
    const Entry* e = find(name);
    if (!e) throwError("Invalid field:" + name);
    return e->get(object);
}

void PropertyTable::set(Reflective& object, const std::string& name, const Value& value) const {
    const Entry* e = find(name);
    if (!e) throwError("Invalid field:" + name);
    // Checked before any setter runs, so a read-only property is never written.
    if (!e->set) throwError("Read-only field:" + name);
    e->set(object, value);
}

double PropertyTable::getNumber(const Reflective& object, const std::string& name) const {
    // Reads the property whatever its type, then applies toNumber, so bool and string properties
    // also give a number.
    return toNumber(get(object, name));
}

void PropertyTable::setNumber(Reflective& object, const std::string& name, double value) const {
    set(object, name, Value(value));
}

} // namespace fw
