#pragma once
// A named (or unnamed) animation of a sprite map: a list of cell numbers played at a frame rate,
// looping or not. The cell list is a shared object: a sprite map's `add` normalises the caller's
// list in place, and `playFrames` recognises the current animation by the list's identity.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cg {

class Spritemap;
class Anim;
using AnimPtr = std::shared_ptr<Anim>;
// Cell numbers in play order, shared between the caller and the animation.
using FrameList = std::shared_ptr<std::vector<int32_t>>;

class Anim : public std::enable_shared_from_this<Anim> {
public:
    // A frame rate of 0 takes CGR::assignedFrameRate at this moment (one entry per step at the
    // nominal rate). frames must not be null.
    Anim(std::optional<std::string> name, FrameList frames, double frameRate = 0, bool loop = true,
         Spritemap* parent = nullptr);
    virtual ~Anim();

    // Key in the owner's animations; nullopt for the unnamed animations of playFrames.
    std::optional<std::string> name;
    FrameList frames;
    // Entries per second.
    double frameRate;
    // Length of `frames` when the animation was made.
    int32_t frameCount;
    bool loop;

    // Plays this animation on its owner (by name when named); null without an owner.
    virtual AnimPtr play(bool reset = false, bool reverse = false);
    // The owning sprite map (a back pointer: the sprite map outlives its animations' use).
    virtual Spritemap* set_parent(Spritemap* value) { return _parent = value; }
    Spritemap* get_parent() const { return _parent; }

private:
    Spritemap* _parent = nullptr;
};

// The engine's other name for an animation.
using Animation = Anim;

} // namespace cg
