/*
 * Clamps the stored volume and pan to what a device can apply, and splits the clamped pan into
 * per-side gains.
 */
#include "platform/media/SoundTransform.hpp"

#include <cmath>

namespace fw {

double SoundTransform::deviceVolume() const {
    if (!(_volume > 0)) return 0;  // also NaN
    return _volume > 1 ? 1 : _volume;
}

double SoundTransform::devicePan() const {
    if (std::isnan(_pan)) return 0;
    return _pan < -1 ? -1 : (_pan > 1 ? 1 : _pan);
}

double SoundTransform::leftGain() const {
    double p = devicePan();
    // Pan 0.25 gives left 0.75 and right 1.
    return p > 0 ? 1 - p : 1;
}

double SoundTransform::rightGain() const {
    double p = devicePan();
    return p < 0 ? 1 + p : 1;
}

} // namespace fw
