#pragma once
#include <cstdint>
#include <functional>

namespace fw {

class System {
public:
    // Memory the program holds in bytes (the resident size; in a browser, the WebAssembly memory),
    // saturated to the Int range; 0 when it cannot be read. A probe set with setMemoryProbe answers
    // instead.
    static int32_t totalMemory();

    // Seam for tests: replaces the memory reading and returns the previous probe. An empty probe
    // restores the resident size.
    using MemoryProbe = std::function<int32_t()>;
    static MemoryProbe setMemoryProbe(MemoryProbe probe);

    // An engine setting from the environment: the variable `name`, or else the older `formerName`
    // it replaced, which programs and scripts may still set. An empty value counts as unset.
    // nullptr when neither is set; the text stays valid until the environment changes.
    static const char* environment(const char* name, const char* formerName);
};

} // namespace fw
