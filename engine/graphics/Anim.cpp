/*
 * Builds an animation with an empty cell list when given none and the engine's assigned rate for a
 * rate of 0, and forwards play to the owning sprite map.
 */
#include "engine/graphics/Anim.hpp"

#include "engine/CGR.hpp"
#include "engine/graphics/Spritemap.hpp"

namespace cg {

Anim::Anim(std::optional<std::string> name_, FrameList frames_, double frameRate_, bool loop_,
           Spritemap* parent)
    : name(std::move(name_)),
      frames(frames_ ? std::move(frames_) : std::make_shared<std::vector<int32_t>>()),
      frameRate(frameRate_ == 0 ? CGR::assignedFrameRate : frameRate_),
      frameCount(static_cast<int32_t>(frames->size())),
      loop(loop_),
      _parent(parent) {}

Anim::~Anim() = default;

AnimPtr Anim::play(bool reset, bool reverse) {
    if (!_parent) return nullptr;
    // A named animation plays by key so the owner finds its stored entry; an unnamed one passes
    // itself, which needs this object to be held by a shared_ptr.
    if (name) return _parent->play(*name, reset, reverse);
    return _parent->playAnimation(shared_from_this(), reset, reverse);
}

} // namespace cg
