#pragma once
// Every benchmark program (and the frame tests) links Allocations.cpp, which replaces the global
// allocation functions with malloc-backed ones that count; a caller reads the count before and
// after a frame.

namespace benchsupport {

// Allocations through any form of operator new since the program started.
long allocationCount();

} // namespace benchsupport
