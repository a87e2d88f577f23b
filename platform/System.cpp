#include "platform/System.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/Host.hpp"

namespace fw {

namespace {
System::MemoryProbe& memoryProbe() {
    static System::MemoryProbe probe;
    return probe;
}
} // namespace

System::MemoryProbe System::setMemoryProbe(MemoryProbe probe) {
    MemoryProbe old = std::move(memoryProbe());
    memoryProbe() = std::move(probe);
    return old;
}

int32_t System::totalMemory() {
    if (const MemoryProbe& probe = memoryProbe()) return probe();
    const long long bytes = host::memoryBytes();
    return static_cast<int32_t>(std::min<long long>(bytes, std::numeric_limits<int32_t>::max()));
}

} // namespace fw
