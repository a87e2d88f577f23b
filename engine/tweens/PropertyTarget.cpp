#include "engine/tweens/PropertyTarget.hpp"

#include "engine/Tweener.hpp"

namespace cg {

bool PropertyTarget::isObject() const {
    if (_object) return true;
    if (!_record) return false;
    return !(_record->is_null() || _record->is_number() || _record->is_boolean());
}

Tweener* PropertyTarget::asTweener() const { return dynamic_cast<Tweener*>(_object); }

double PropertyTarget::read(const std::string& name) const {
    if (_object) return _object->hasProperty(name) ? fw::toNumber(_object->getProperty(name)) : 0.0;
    if (_record && _record->is_object()) {
        auto it = _record->find(name);
        return it == _record->end() ? 0.0 : fw::toNumber(*it);
    }
    return 0.0;
}

void PropertyTarget::write(const std::string& name, double value) const {
    if (_object) {
        _object->setNumber(name, value);
    } else if (_record && _record->is_object()) {
        (*_record)[name] = value;
    }
}

} // namespace cg
