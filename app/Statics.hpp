#pragma once
// Explicit static initialisation. Runs once, from main, before the window exists, in a fixed
// order, so no static depends on the order in which the linker runs initialisers. Nothing here
// may create the engine or touch the window.

namespace nb {

void initStatics();

} // namespace nb
