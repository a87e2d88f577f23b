#pragma once
// One particle of an Emitter: a plain record, linked into the emitter's live list or its free
// list. Owned by its emitter, which reuses it; a Particle* from emit() stays valid as long as the
// emitter does (it may then describe a later particle).
namespace cg {

class ParticleType;

class Particle {
public:
    ParticleType* _type = nullptr;
    double _time = 0;      // age in seconds
    double _duration = 0;  // life in seconds
    double _x = 0;         // emission point, relative to the emitter
    double _y = 0;
    double _moveX = 0;     // total travel in pixels
    double _moveY = 0;
    double _gravity = 0;
    Particle* _prev = nullptr;
    Particle* _next = nullptr;
};

} // namespace cg
