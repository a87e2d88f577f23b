#pragma once
// The engine's static initialisation, run explicitly from main in one fixed order before the
// window exists. No initialiser creates the engine or touches the window.

namespace cg {

// CGR, Input, the atlas pool, the drawing helpers, the key/value store, the engine information
// record, the debug console's hooks. Safe to call again (tests do) to return to the state at
// process start.
void initStatics();

} // namespace cg
