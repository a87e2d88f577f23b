/*
 * Forwards every constructor argument to Main unchanged and takes its stage from the current
 * display root, giving null while there is no root.
 */
#include "game/DocumentClass.hpp"

#include "platform/Lib.hpp"
#include "platform/display/MovieClip.hpp"

namespace nb {

DocumentClass::DocumentClass(int width, int height, double frameRate, bool fixed,
                             std::optional<cg::RenderMode> renderMode)
    : Main(width, height, frameRate, fixed, renderMode) {}

fw::Stage* DocumentClass::get_stage() const {
    auto root = fw::Lib::current();
    return root ? root->get_stage() : nullptr;
}

} // namespace nb
