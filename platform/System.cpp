/*
 * Answers process-wide memory and environment queries. The memory probe lives in a function-local
 * static shared by setMemoryProbe and totalMemory. totalMemory asks a non-empty probe first and
 * otherwise reads the host.
 */
#include "platform/System.hpp"

#include <algorithm>
#include <cstdlib>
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

const char* System::environment(const char* name, const char* formerName) {
    for (const char* n : {name, formerName}) {
        const char* value = n != nullptr ? std::getenv(n) : nullptr;
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

int32_t System::totalMemory() {
    if (const MemoryProbe& probe = memoryProbe()) return probe();
    const long long bytes = host::memoryBytes();
    // Only the host reading is capped, so 3 GiB of resident memory reports INT32_MAX; a probe's
    // answer is returned as it stands.
    return static_cast<int32_t>(std::min<long long>(bytes, std::numeric_limits<int32_t>::max()));
}

} // namespace fw
