/*
 * Setters that fill a particle template's working record for its emitter; every setter returns the
 * template, so calls can be chained. Angles given in degrees are stored as radians with the sign
 * flipped, so a positive angle points up on the y-down screen. Alpha and colour are kept as a
 * start value plus a range to the finish. Setting either of them also makes the frame-sized
 * scratch bitmap, once.
 */
#include "engine/graphics/ParticleType.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/CGR.hpp"
#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"

namespace cg {

ParticleType::ParticleType(const std::string& name, const FrameList& frames, int32_t,
                           int32_t frameWidth, int32_t frameHeight)
    : _name(name), _frame(0, 0, frameWidth, frameHeight), _frames(frames) {
    // A null list is replaced by a new empty one, and an empty list gets the entry 0, so there is
    // always a frame to show. A caller's empty list gets this entry in place.
    if (!_frames) _frames = std::make_shared<std::vector<int32_t>>();
    if (_frames->empty()) _frames->push_back(0);
}

ParticleType::~ParticleType() = default;

ParticleType& ParticleType::setMotion(double angle, double distance, double duration,
                                      double angleRange, double distanceRange,
                                      double durationRange, EaseFunction ease, bool backwards) {
    // Dividing by -180 flips the sign: 90 degrees becomes -pi/2, which points up on the y-down
    // screen.
    _angle = angle * std::numbers::pi / -180;
    _angleRange = angleRange * std::numbers::pi / -180;
    _distance = distance;
    _distanceRange = distanceRange;
    _duration = duration;
    _durationRange = durationRange;
    _ease = std::move(ease);
    _backwards = backwards;
    return *this;
}

ParticleType& ParticleType::setMotionVector(double x, double y, double duration,
                                            double durationRange, EaseFunction ease) {
    // atan2 on screen axes needs no flip: (0, -10) gives -pi/2 and a distance of 10. _backwards
    // keeps its earlier value.
    _angle = std::atan2(y, x);
    _angleRange = 0;
    _distance = std::sqrt(x * x + y * y);
    _distanceRange = 0;
    _duration = duration;
    _durationRange = durationRange;
    _ease = std::move(ease);
    return *this;
}

ParticleType& ParticleType::setGravity(double gravity, double gravityRange) {
    _gravity = gravity;
    _gravityRange = gravityRange;
    return *this;
}

ParticleType& ParticleType::setAlpha(double start, double finish, EaseFunction ease) {
    start = std::clamp(start, 0.0, 1.0);
    finish = std::clamp(finish, 0.0, 1.0);
    _alpha = start;
    // The range is finish minus start: setAlpha(1, 0) stores 1 and -1.
    _alphaRange = finish - start;
    _alphaEase = std::move(ease);
    createBuffer();
    return *this;
}

ParticleType& ParticleType::setColor(int32_t start, int32_t finish, EaseFunction ease) {
    start &= 0xFFFFFF;
    finish &= 0xFFFFFF;
    // After masking, the shift leaves the red byte: 0xFF8000 gives red 1, green 128/255 and blue
    // 0.
    _red = (start >> 16) / 255.0;
    _redRange = (finish >> 16) / 255.0 - _red;
    _green = ((start >> 8) & 0xFF) / 255.0;
    _greenRange = ((finish >> 8) & 0xFF) / 255.0 - _green;
    _blue = (start & 0xFF) / 255.0;
    _blueRange = (finish & 0xFF) / 255.0 - _blue;
    _colorEase = std::move(ease);
    createBuffer();
    return *this;
}

void ParticleType::createBuffer() {
    // The buffer is made only once; later calls keep the existing one.
    if (_buffer) return;
    _buffer = CGR::createBitmap(fw::toInt(_frame.width), fw::toInt(_frame.height), true);
    _bufferRect = _buffer->get_rect();
}

} // namespace cg
