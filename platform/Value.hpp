#pragma once
// The one dynamic value type: null, bool, integer, float, string, array and record with ordered
// fields. Used for saved records, manifest records, options objects and properties read by name.
#include <string>

#include <nlohmann/json.hpp>

namespace fw {

using Value = nlohmann::ordered_json;

// The standard conversion of a value to a number: null 0, a number itself, a bool 1 or 0, a string
// the decimal number at its start (0 when there is none), anything else 0.
double toNumber(const Value& value);

} // namespace fw

#include "platform/Json.hpp"
