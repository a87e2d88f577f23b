#pragma once
// A small save of awkward floats, as the engine's store writes it: each value as a number, and as
// the text Data::readString gives for it. Every build must write exactly the bytes of
// tests/golden/storage/floats.json; writeFloatSave() needs nothing but the platform layer, so
// any build's tests can call it and compare.
#include <cfloat>
#include <string>

#include "platform/NumberText.hpp"
#include "platform/Value.hpp"
#include "platform/storage/StoreFormat.hpp"

namespace testsupport {

inline constexpr double FLOAT_SAVE_VALUES[] = {
    0.0, -0.0, 5e-324, 2.225073858507201e-308, DBL_MIN, DBL_MAX, -DBL_MAX,
    0.1, 0.1 + 0.2, 1.0 / 3, -1.5, 1.0, 100.0,
    1e4, 1e5, 1e-3, 1e-4, 1.2e-4, 1e-7, 1e16,
    9007199254740994.0, 1180591620717411303424.0, 999999999999999868928.0, 1e21, 1e22, 1e23,
    1125899906842624.25, 1e100, 1.5e-100,
};

// The save's record: "values" holds the floats, "texts" their texts, in the same order.
inline fw::Value floatSaveRecord() {
    fw::Value values = fw::Value::array(), texts = fw::Value::array();
    for (double v : FLOAT_SAVE_VALUES) {
        values.push_back(v);
        texts.push_back(fw::numberText(v));
    }
    return fw::Value{{"values", values}, {"texts", texts}};
}

inline std::string writeFloatSave() { return fw::StoreFormat::serialise(floatSaveRecord()); }

} // namespace testsupport
