// Feeds arbitrary bytes to the store's reader. Whatever it accepts must be written back and read
// again to the same value, and every number in it must convert to an Int without undefined
// behaviour. Refusals are fw::Error; anything else escaping is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/Value.hpp"
#include "platform/storage/StoreFormat.hpp"

namespace {

volatile int32_t sink;

void touchNumbers(const fw::Value& v) {
    if (v.is_structured()) {
        for (const auto& item : v) touchNumbers(item);
    } else {
        sink = fw::toInt(fw::toNumber(v));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fw::Value value;
    try {
        value = fw::StoreFormat::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const fw::Error&) {
        return 0;
    }
    touchNumbers(value);
    fw::Value again = fw::StoreFormat::parse(fw::StoreFormat::serialise(value));
    if (again != value) std::abort();
    return 0;
}
