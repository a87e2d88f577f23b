// Feeds arbitrary bytes to the sprite-sheet reader. Refusals are fw::Error; anything else escaping
// is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/atlas/TextureAtlas.hpp"
#include "platform/Error.hpp"
#include "platform/Trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        fw::setTraceHook([](const std::string&, int, const std::string&) {});
        return true;
    }();
    (void)quiet;
    try {
        auto atlas = cg::TextureAtlas::parseTexturePacker(std::string(reinterpret_cast<const char*>(data), size),
                                                          "fuzz.xml");
        for (const auto& [name, region] : atlas->get_regions()) {
            if (!region) __builtin_trap();
        }
    } catch (const fw::Error&) {
    }
    return 0;
}
