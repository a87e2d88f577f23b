#pragma once
#include <cstdint>

namespace fw {

class System {
public:
    // Resident memory of the process in bytes (from /proc/self/statm), saturated to the Int range;
    // 0 when it cannot be read.
    static int32_t totalMemory();
};

} // namespace fw
