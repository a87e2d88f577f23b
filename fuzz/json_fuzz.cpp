// Feeds arbitrary bytes to the JSON reader. What it accepts must be written and read back to the
// same value; refusals are fw::Error, anything else escaping is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Error.hpp"
#include "platform/Json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fw::JsonLimits limits;
    limits.maxBytes = 1 << 20;
    fw::Value value;
    try {
        value = fw::parseJson(std::string_view(reinterpret_cast<const char*>(data), size), limits);
    } catch (const fw::Error&) {
        return 0;
    }
    for (int indent : {-1, 2}) {
        fw::Value again = fw::parseJson(fw::stringifyJson(value, indent), limits);
        if (again != value) std::abort();
    }
    return 0;
}
