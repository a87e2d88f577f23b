#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/MixLimiter.hpp"

using fw::MixLimiter;

namespace {

constexpr int LIMIT_RATE = 44100;
constexpr float CEILING = 0.891f;
constexpr double TAU = 6.28318530717958647692;

// Interleaved stereo: left from f, right from g, over n frames.
std::vector<float> stereo(int n, const std::function<float(int)>& f, const std::function<float(int)>& g) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(f(i)), v.push_back(g(i));
    return v;
}

// White noise in [-1, 1], the same for the same index.
float noise(uint32_t i) {
    i = i * 1664525u + 1013904223u;
    i ^= i >> 16;
    return float(i % 2001) / 1000.0f - 1.0f;
}

float sine(double amplitude, double hz, int i) { return float(amplitude * std::sin(TAU * hz * i / LIMIT_RATE)); }

TEST(MixLimiter, QuietSoundPassesUnchangedOneLookAheadLater) {
    std::vector<float> in = stereo(4000, [](int i) { return sine(0.85, 440, i); },
                                   [](int i) { return sine(-0.5, 660, i); });
    std::vector<float> out = in;
    MixLimiter limiter(LIMIT_RATE, 2, CEILING);
    limiter.process(out.data(), 1000);  // in uneven blocks, as the mixer hands them over
    limiter.process(out.data() + 2000, 3000);
    for (size_t i = 0; i < size_t(2 * MixLimiter::LOOKAHEAD); ++i) ASSERT_EQ(out[i], 0.0f);
    for (size_t i = 2 * MixLimiter::LOOKAHEAD; i < out.size(); ++i)
        ASSERT_EQ(out[i], in[i - 2 * MixLimiter::LOOKAHEAD]) << i;
    EXPECT_EQ(limiter.get_gain(), 1.0);
}

// Whatever adds up past full scale comes out under the ceiling, with a gain that glides (no
// click) and comes back to 1 once the loud part has passed.
TEST(MixLimiter, LoudMixesStayUnderTheCeiling) {
    struct Case {
        std::string name;
        std::function<float(int)> left, right;
    };
    constexpr int loudUntil = 6000;
    auto loud = [&](std::function<float(int)> f) {
        return [f](int i) { return i < loudUntil ? f(i) : 0.2f * f(i); };
    };
    std::vector<Case> cases = {
        {"three sounds in phase", loud([](int i) { return sine(1.6, 220, i); }), loud([](int i) { return sine(1.6, 220, i); })},
        {"one side only", loud([](int i) { return sine(2.5, 1000, i); }), [](int i) { return sine(0.3, 300, i); }},
        {"a lone spike", [](int i) { return i == 3000 ? 12.0f : sine(0.4, 500, i); }, [](int) { return 0.0f; }},
        {"a step to a loud level", loud([](int i) { return i < 2000 ? 0.1f : -1.4f; }), loud([](int) { return 0.0f; })},
        {"noise far past full scale", loud([](int i) { return noise(uint32_t(i)) * 4; }),
         loud([](int i) { return noise(uint32_t(i) + 7) * 3; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = loudUntil + LIMIT_RATE * 6 / 10;
        std::vector<float> buf = stereo(n, c.left, c.right);
        MixLimiter limiter(LIMIT_RATE, 2, CEILING);
        double gain = 1, steepest = 0, lowest = 1;
        for (int f = 0; f < n; ++f) {  // one frame at a time, to watch the gain
            limiter.process(&buf[size_t(2 * f)], 1);
            steepest = std::max(steepest, std::fabs(limiter.get_gain() - gain));
            gain = limiter.get_gain();
            lowest = std::min(lowest, gain);
        }
        float peak = 0;
        for (float v : buf) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, CEILING);
        EXPECT_LT(lowest, 1.0);
        EXPECT_LE(steepest, 1.0 / MixLimiter::LOOKAHEAD + 1e-9);
        EXPECT_GT(gain, 0.999) << "the gain did not recover";
    }
}

} // namespace
