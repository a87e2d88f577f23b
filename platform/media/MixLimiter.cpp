#include "platform/media/MixLimiter.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace fw {

namespace {

// The running sum of held gains is summed afresh this often, so rounding cannot build up.
constexpr unsigned long long RESUM_FRAMES = 1u << 20;

} // namespace

MixLimiter::MixLimiter(int rate, int channels, float ceiling)
    : _channels(channels),
      _ceiling(ceiling),
      _release(1 - std::exp(-1.0 / (RELEASE_SECONDS * std::max(rate, 1)))),
      _active(channels > 0 && channels <= MAX_CHANNELS && ceiling > 0) {
    _needed.fill(1);
    _held.fill(1);
}

void MixLimiter::process(float* samples, int frames) {
    if (!_active || !samples) return;
    const size_t ch = size_t(_channels);
    for (int f = 0; f < frames; ++f) {
        float* frame = samples + size_t(f) * ch;
        float peak = 0;
        for (size_t c = 0; c < ch; ++c) peak = std::max(peak, std::fabs(frame[c]));
        _needed[_frame % _needed.size()] = peak > _ceiling ? _ceiling / peak : 1.0f;

        // The least gain any frame in the look-ahead needs, or the last one on its way back up.
        double least = *std::min_element(_needed.begin(), _needed.end());
        _hold = std::min(least, _hold + (1 - _hold) * _release);
        if (_hold > 1 - 1e-7) _hold = 1;

        // Averaged over the look-ahead, the held gain falls in a ramp that ends on the peak.
        double& slot = _held[_frame % LOOKAHEAD];
        _heldSum += _hold - slot;
        slot = _hold;
        if (_frame % RESUM_FRAMES == 0) _heldSum = std::accumulate(_held.begin(), _held.end(), 0.0);
        _gain = _heldSum / LOOKAHEAD;

        // Out goes the frame that came in LOOKAHEAD frames ago; this one takes its place.
        float* delayed = &_delay[(_frame % LOOKAHEAD) * ch];
        const float gain = _gain >= 1 ? 1.0f : float(_gain);
        for (size_t c = 0; c < ch; ++c) {
            float out = std::clamp(delayed[c] * gain, -_ceiling, _ceiling);
            delayed[c] = frame[c];
            frame[c] = out;
        }
        ++_frame;
    }
}

} // namespace fw
