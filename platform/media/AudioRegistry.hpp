#pragma once
// Internal to platform/media: which device a clip belongs to.
#include <cstdint>

namespace fw {

// Changes each time the process-wide audio device is closed or replaced.
uint64_t audioGeneration();

} // namespace fw
