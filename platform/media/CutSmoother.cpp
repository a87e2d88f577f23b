#include "platform/media/CutSmoother.hpp"

#include <algorithm>
#include <cmath>

namespace fw {

CutSmoother::CutSmoother(int rate, int channels)
    : _channels(channels), _active(channels > 0 && channels <= MAX_CHANNELS) {
    const size_t n = size_t(std::max(1.0, std::round(RAMP_SECONDS * std::max(rate, 1))));
    _ramp.resize(n);
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < n; ++i) _ramp[i] = float(0.5 * (1 + std::cos(pi * double(i) / double(n))));
    _at = n;
}

void CutSmoother::process(float* samples, int frames) {
    if (!_active || !samples || frames <= 0) return;
    const size_t ch = size_t(_channels);
    if (_cut.exchange(false, std::memory_order_acq_rel)) {
        // The mix goes on from the last two frames given out (which already carry any ramp still
        // running) on their own course: a join held flat would bend the wave by its slope there,
        // a kink as large as the steps of a small volume change.
        for (size_t c = 0; c < ch; ++c) _offset[c] = 2 * _last[c] - _beforeLast[c] - samples[c];
        _at = 0;
    }
    for (size_t f = 0; f < size_t(frames) && _at < _ramp.size(); ++f, ++_at)
        for (size_t c = 0; c < ch; ++c) samples[f * ch + c] += _offset[c] * _ramp[_at];
    for (size_t c = 0; c < ch; ++c) {
        _beforeLast[c] = frames > 1 ? samples[size_t(frames - 2) * ch + c] : _last[c];
        _last[c] = samples[size_t(frames - 1) * ch + c];
    }
}

} // namespace fw
