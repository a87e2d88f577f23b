#include "platform/Host.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace fw {

namespace host {

void printStack() {
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

void exitNow(int status, const std::string&) { std::_Exit(status); }

int64_t memoryBytes() {
    std::ifstream in("/proc/self/statm");
    long long pages = 0, resident = 0;
    if (!(in >> pages >> resident) || resident < 0) return 0;
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return 0;
    return resident * static_cast<long long>(pageSize);
}

void storeChanged() {}

} // namespace host
} // namespace fw
