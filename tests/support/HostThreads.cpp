/*
 * Counts the threads of the current process: Windows walks a snapshot of every thread on the
 * system, Linux counts entries under /proc.
 */
#include "HostThreads.hpp"

#ifdef _WIN32
#include "platform/windows/WindowsApi.hpp"

#include <tlhelp32.h>
#else
#include <filesystem>
#endif

namespace testsupport {

#ifdef _WIN32

std::size_t threadCount() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    // Zero means the snapshot failed.
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    const DWORD self = ::GetCurrentProcessId();
    std::size_t n = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // The snapshot holds all processes' threads, so only those owned by this process are counted.
    for (bool more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        n += entry.th32OwnerProcessID == self;
    ::CloseHandle(snapshot);
    return n;
}

#else

std::size_t threadCount() {
    std::size_t n = 0;
    // Each entry in /proc/self/task is one thread.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

#endif

} // namespace testsupport
