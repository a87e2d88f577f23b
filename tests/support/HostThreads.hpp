#pragma once
// The threads of this process, counted the host's way: Linux lists them in /proc, Windows in a
// snapshot of the system's threads.
#include <cstddef>

namespace testsupport {

std::size_t threadCount();

} // namespace testsupport
