#pragma once
// Joins the mix where a play was cut off mid-wave or changed its level: the first block after
// such a cut goes on from the course the last one ended on, and the jump fades out over
// RAMP_SECONDS.
//
// The mixer halts a channel or its music stream between two blocks, so a play stopped mid-wave
// leaves a step in the mix: a click. A volume or pan changes a block at a time too, which steps
// as well, and the music stream cannot be reached sample by sample, so the jump is smoothed in the
// summed mix instead: the offset between where the mix was heading (its last frame and its slope
// there) and the first frame after the cut is added back and eased to nothing on a half cosine.
// Whatever keeps playing across the cut keeps its own shape; a mix with no cut passes unchanged.
//
// markCut() is called under the mixer's lock, between the block before the cut and the block
// after it; process() runs on the audio thread, neither allocating nor locking.
#include <array>
#include <atomic>
#include <vector>

namespace fw {

class CutSmoother {
public:
    static constexpr double RAMP_SECONDS = 0.005;
    static constexpr int MAX_CHANNELS = 8;

    // Channels beyond MAX_CHANNELS are not supported (the smoother then passes sound unchanged).
    CutSmoother(int rate, int channels);

    // Something was cut off: the next block processed is joined to the last one.
    void markCut() { _cut.store(true, std::memory_order_release); }
    // Joins and eases `frames` interleaved frames in place.
    void process(float* samples, int frames);

private:
    int _channels;
    bool _active;
    std::vector<float> _ramp;                  // the share of the jump left at each frame after a cut
    std::array<float, MAX_CHANNELS> _last{};   // the last frame given out
    std::array<float, MAX_CHANNELS> _beforeLast{};  // and the one before it
    std::array<float, MAX_CHANNELS> _offset{}; // the jump being eased out
    size_t _at = 0;                            // frames of the ramp done; its size when none runs
    std::atomic<bool> _cut{false};
};

} // namespace fw
