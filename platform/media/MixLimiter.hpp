#pragma once
// A look-ahead peak limiter for the mixed output: interleaved float frames go in and come out
// LOOKAHEAD frames later, never above the ceiling.
//
// The mixer sums its channels in float without bounds, so several loud sounds at once can add up
// past full scale; the device would clip them. Here one gain, shared by every side so the stereo
// image holds, ramps down over the look-ahead before such a peak arrives and recovers over about
// RELEASE_SECONDS after it. Below the ceiling the sound passes unchanged. process() runs on the
// audio thread: it neither allocates nor locks.
#include <array>

namespace fw {

class MixLimiter {
public:
    static constexpr int LOOKAHEAD = 64;  // frames: 1.5 ms at 44.1 kHz
    static constexpr int MAX_CHANNELS = 8;
    static constexpr double RELEASE_SECONDS = 0.08;

    // Channels beyond MAX_CHANNELS are not supported (the limiter then passes sound unchanged).
    MixLimiter(int rate, int channels, float ceiling);

    // Limits `frames` frames in place.
    void process(float* samples, int frames);
    // The gain applied to the last frame written out.
    double get_gain() const { return _gain; }
    float get_ceiling() const { return _ceiling; }
    int get_channels() const { return _channels; }

private:
    int _channels;
    float _ceiling;
    double _release;  // share of the way back to 1 the held gain recovers per frame
    bool _active;
    // Rings indexed by frame number modulo their size.
    std::array<float, LOOKAHEAD * MAX_CHANNELS> _delay{};  // the frames not yet written out
    std::array<float, LOOKAHEAD + 1> _needed{};            // gain each recent frame needs
    std::array<double, LOOKAHEAD> _held{};                  // the held gain, averaged for the ramp
    double _heldSum = LOOKAHEAD;
    double _hold = 1;
    double _gain = 1;
    unsigned long long _frame = 0;
};

} // namespace fw
