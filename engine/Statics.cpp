/*
 * Resets the engine's static state in one fixed order, CGR first and the console's hooks last, so
 * a repeated call restores the start-up state for input, atlases, drawing, sound and storage.
 */
#include "engine/Statics.hpp"

#include "engine/CGR.hpp"
#include "engine/ParcelryInfo.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "engine/audio/Sfx.hpp"
#include "engine/debug/Console.hpp"
#include "engine/graphics/Draw.hpp"
#include "engine/input/Gesture.hpp"
#include "engine/input/Input.hpp"
#include "engine/storage/Data.hpp"

namespace cg {

void initStatics() {
    CGR::staticInit();
    Input::resetStatics();
    Gesture::resetStatics();
    AtlasData::resetStatics();
    Draw::resetStatics();
    Sfx::resetStatics();
    Data::staticInit();
    ParcelryInfo::staticInit();
    Console::installHooks();
}

} // namespace cg
