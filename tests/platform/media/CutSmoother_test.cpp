#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/media/CutSmoother.hpp"

using fw::CutSmoother;

namespace {

constexpr int CUT_RATE = 44100;
constexpr double CUT_TAU = 6.28318530718;

// The mix before the first cut, then after each: a loud low tone, a quieter higher one, silence.
float content(int segment, int frame, int side) {
    const double t = double(frame) / CUT_RATE;
    switch (segment) {
    case 0: return side == 0 ? float(0.8 * std::cos(CUT_TAU * 43 * t)) : -0.6f;
    case 1: return float((side == 0 ? 0.3 : -0.3) * std::sin(CUT_TAU * 440 * t));
    default: return 0;
    }
}

// Blocks of the given sizes run through the smoother, with a cut marked before the blocks listed;
// the mix after each cut is the next segment's. The output must never step more than a quiet
// sine does, and must equal the input before the first cut and once the last cut's ramp is done.
TEST(CutSmoother, ACutIsJoinedAndEasedOutAndTheRestPassesUnchanged) {
    const int ramp = int(std::lround(CutSmoother::RAMP_SECONDS * CUT_RATE));
    struct Case {
        std::string name;
        std::vector<int> blocks;
        std::vector<size_t> cutBefore;
    };
    const std::vector<Case> cases = {
        {"no cut", {1024, 1024, 1024}, {}},
        {"one cut", {1024, 1024, 1024}, {1}},
        {"a ramp longer than the blocks", {64, 64, 64, 64, 64, 64, 1024}, {1}},
        {"a cut during a ramp", {1024, 100, 1024, 1024}, {1, 2}},
    };
    for (const Case& c : cases) {
        CutSmoother smoother(CUT_RATE, 2);
        std::vector<float> in, out;
        int frame = 0, segment = 0, firstCut = -1, lastCut = -1;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            if (std::find(c.cutBefore.begin(), c.cutBefore.end(), b) != c.cutBefore.end()) {
                smoother.markCut();
                ++segment;
                if (firstCut < 0) firstCut = frame;
                lastCut = frame;
            }
            std::vector<float> block;
            for (int f = 0; f < c.blocks[b]; ++f, ++frame)
                for (int side = 0; side < 2; ++side) block.push_back(content(segment, frame, side));
            in.insert(in.end(), block.begin(), block.end());
            smoother.process(block.data(), c.blocks[b]);
            out.insert(out.end(), block.begin(), block.end());
        }
        float step = 0;
        for (size_t i = 2; i < out.size(); ++i) step = std::max(step, std::fabs(out[i] - out[i - 2]));
        EXPECT_LT(step, 0.05f) << c.name;
        for (size_t i = 0; i < out.size(); ++i) {
            bool untouched = firstCut < 0 || i < 2 * size_t(firstCut) || i >= 2 * size_t(lastCut + ramp);
            if (untouched) {
                ASSERT_EQ(out[i], in[i]) << c.name << " at " << i;
            }
        }
    }
}

// A fade moves a sound's volume a little each frame, and the mixer takes each new volume a block
// at a time. Marked there, such a small change must carry the wave on along its course even where
// it is steepest: a join held flat would bend it there by its whole slope.
TEST(CutSmoother, ASmallLevelChangeGoesOnAlongTheWave) {
    const int block = 441;  // five cycles of 500 Hz: every block starts where the sine is steepest
    const double before = 0.5, after = 0.45;
    CutSmoother smoother(CUT_RATE, 1);
    std::vector<float> out;
    for (int b = 0; b < 4; ++b) {
        if (b == 2) smoother.markCut();
        std::vector<float> samples;
        for (int f = 0; f < block; ++f)
            samples.push_back(float((b < 2 ? before : after) * std::sin(CUT_TAU * 500 * f / CUT_RATE)));
        smoother.process(samples.data(), block);
        out.insert(out.end(), samples.begin(), samples.end());
    }
    // The sine's own curve bends it by 0.0025 at most; its slope where the level changes is 0.036.
    float departure = 0;
    for (size_t i = 2; i < out.size(); ++i)
        departure = std::max(departure, std::fabs(out[i] - 2 * out[i - 1] + out[i - 2]));
    EXPECT_LT(departure, 0.01f);
}

} // namespace
