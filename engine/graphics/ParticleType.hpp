#pragma once
// A particle template registered in an Emitter under a name: the frames shown over a particle's
// life, its motion (angle, distance, duration, each with a random range, an ease and a backwards
// flag), gravity, and alpha and colour from start to finish with their own eases.
// Angles are stored in radians (given in degrees, counter-clockwise on the y-down screen),
// distances in pixels, durations in seconds. The fields are the emitter's working record.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Fwd.hpp"
#include "engine/graphics/Anim.hpp"
#include "platform/geom/Rectangle.hpp"

namespace cg {

class ParticleType {
public:
    // frames null or empty shows frame 0 (an empty list given by the caller gets the entry 0 in
    // place). sourceWidth plays no part.
    ParticleType(const std::string& name, const FrameList& frames, int32_t sourceWidth,
                 int32_t frameWidth, int32_t frameHeight);
    virtual ~ParticleType();

    virtual ParticleType& setMotion(double angle, double distance, double duration,
                                    double angleRange = 0, double distanceRange = 0,
                                    double durationRange = 0, EaseFunction ease = nullptr,
                                    bool backwards = false);
    // Travel exactly (x, y) in screen axes over the duration.
    virtual ParticleType& setMotionVector(double x, double y, double duration,
                                          double durationRange = 0, EaseFunction ease = nullptr);
    virtual ParticleType& setGravity(double gravity = 0, double gravityRange = 0);
    // Start and finish are clamped to [0, 1].
    virtual ParticleType& setAlpha(double start = 1, double finish = 0, EaseFunction ease = nullptr);
    // Colours 0xRRGGBB (masked to 24 bits).
    virtual ParticleType& setColor(int32_t start = 0xFFFFFF, int32_t finish = 0,
                                   EaseFunction ease = nullptr);
    // The frame-sized scratch bitmap of the software path, made once.
    virtual void createBuffer();

    std::string _name;
    fw::Rectangle _frame;
    FrameList _frames;
    double _angle = 0, _angleRange = 0;
    double _distance = 0, _distanceRange = 0;
    double _duration = 0, _durationRange = 0;
    EaseFunction _ease;
    bool _backwards = false;
    double _gravity = 0, _gravityRange = 0;
    double _alpha = 1, _alphaRange = 0;
    EaseFunction _alphaEase;
    double _red = 1, _redRange = 0, _green = 1, _greenRange = 0, _blue = 1, _blueRange = 0;
    EaseFunction _colorEase;
    std::shared_ptr<fw::BitmapData> _buffer;
    fw::Rectangle _bufferRect;
};

using ParticleTypePtr = std::shared_ptr<ParticleType>;

} // namespace cg
