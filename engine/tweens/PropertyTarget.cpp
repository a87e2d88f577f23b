/*
 * Routes reads, writes and field checks to either a reflective class instance or a value record,
 * locking a weakly held instance for the length of each call.
 */
#include "engine/tweens/PropertyTarget.hpp"

#include "engine/Tweener.hpp"
#include "platform/Error.hpp"

namespace cg {

bool PropertyTarget::isObject() const {
    // A live class instance always counts; a record counts unless it holds null, a number or a
    // bool.
    if (object()) return true;
    if (!_recordPtr) return false;
    return !(_recordPtr->is_null() || _recordPtr->is_number() || _recordPtr->is_boolean());
}

Tweener* PropertyTarget::asTweener() const { return dynamic_cast<Tweener*>(object()); }

double PropertyTarget::read(const std::string& name) const {
    // Keep a weakly held instance alive for the length of the call.
    std::shared_ptr<const void> keep = _weak.lock();
    if (fw::Reflective* o = object())
        return o->hasProperty(name) ? fw::toNumber(o->getProperty(name)) : 0.0;
    if (_recordPtr && _recordPtr->is_object()) {
        auto it = _recordPtr->find(name);
        return it == _recordPtr->end() ? 0.0 : fw::toNumber(*it);
    }
    return 0.0;
}

void PropertyTarget::requireField(const std::string& name) const {
    std::shared_ptr<const void> keep = _weak.lock();
    // A record or a null target passes, because a record gains any field it is written.
    if (fw::Reflective* o = object(); o && !o->hasProperty(name)) fw::throwError("Invalid field:" + name);
}

void PropertyTarget::write(const std::string& name, double value) const {
    std::shared_ptr<const void> keep = _weak.lock();
    // The instance is tried first; when neither an instance nor a record object is held, the write
    // does nothing.
    if (fw::Reflective* o = object()) {
        o->setNumber(name, value);
    } else if (_recordPtr && _recordPtr->is_object()) {
        (*_recordPtr)[name] = value;
    }
}

} // namespace cg
