#pragma once
// An entity that owns one particle emitter and emits bursts of one kind: "sparkle" (the game's
// clears) or "explosion". It sits at (0, 0), so particle coordinates are scene coordinates.
#include <memory>
#include <string>

#include "engine/Entity.hpp"

namespace cg {
class Emitter;
}

namespace nb {

class ParticleManager : public cg::Entity {
public:
    explicit ParticleManager(const std::string& kind);

    // `count` sparkles whose centres fill the rectangle. Only a "sparkle" manager emits.
    virtual void makeSparkles(double x, double y, double width, double height, int count);
    // 20 explosion particles from the point. Only an "explosion" manager emits.
    virtual void explode(double x, double y);
    // Removes every live particle at once.
    virtual void clear();

    std::shared_ptr<cg::Emitter> sparkle;
    std::shared_ptr<cg::Emitter> explosion;
    int sparkleWidth = 17;
    int sparkleHeight = 16;
    std::string pType;
};

} // namespace nb
