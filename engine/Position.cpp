/*
 * Record-backed field access: a read gives 0 unless the record is an object holding the field, and
 * a write goes only into an object or null value.
 */
#include "engine/Position.hpp"

namespace cg {

double Position::readField(const char* name) const {
    if (!_record || !_record->is_object()) return 0;
    auto it = _record->find(name);
    return it == _record->end() ? 0 : fw::toNumber(*it);
}

void Position::writeField(const char* name, double v) const {
    if (_record && (_record->is_object() || _record->is_null())) (*_record)[name] = v;
}

} // namespace cg
