#include "app/Statics.hpp"

#include "engine/Statics.hpp"
#include "game/Main.hpp"

namespace nb {

void initStatics() {
    // Lowest layer first: the engine's statics (CGR, Input), then the game's.
    cg::initStatics();
    Main::initStatics();
}

} // namespace nb
