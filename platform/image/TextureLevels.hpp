#pragma once
// The chain of reduced copies a bitmap is drawn from when it is shown much smaller than its size.
// Single-tap sampling of a texture drawn at under half size aliases badly, so a draw picks the
// reduction that leaves at most 2x for the sampler. Level 0 is the full size, level l about
// 1/2^l of each side. Every level has its fully transparent texels filled with the colour of
// their neighbours, so smoothed white-on-transparent art shows no dark fringe.
//
// The functions work on straight ARGB32 pixels and are safe on any thread; prepare is how
// a loader makes a bitmap ready for drawing ahead of time, off the main thread.
#include <cstdint>
#include <memory>
#include <vector>

namespace fw {

class BandedBleed;
class BitmapData;

namespace levels {

constexpr int MAX_LEVELS = 8;

// Levels a w x h bitmap has: down to the last whose both sides stay at least 1.
int count(int width, int height);
// A side of `level`, rounded, at least 1.
int side(int side, int level);
// The level to draw with when one bitmap pixel covers `scale` output pixels (the larger of the
// two axes): the smallest copy that still leaves the sampler at most a 2x reduction.
int forScale(double scale);

// Level `level` of the w x h pixels, edges bled. Level 0 is a bled copy.
std::vector<uint32_t> make(const uint32_t* pixels, int width, int height, int level);
// Level 0 made of the w x h pixels themselves, as make gives it, with no copy.
void makeFullInPlace(uint32_t* pixels, int width, int height);
// The same in steps, a band of rows each: the pixels must outlive it.
std::unique_ptr<BandedBleed> makeFullInSteps(uint32_t* pixels, int width, int height);

// Makes `bitmap` ready to be drawn at `scale` output pixels per bitmap pixel. When that scale
// needs a reduced copy, that level alone is made now and kept in the bitmap with its coverage,
// and its full-size pixels are packed back into `png` (the data they were decoded from) until
// something reads them. Smaller levels are left for the few images drawn shrunk (see
// fromPng). For scale 0 (unknown) or when the full size is needed, the pixels are only told
// their PNG data (BitmapData::keepSource), to be packed once a texture holds them. Only for a
// bitmap no other thread uses yet.
void prepare(BitmapData& bitmap, double scale, std::shared_ptr<const std::vector<uint8_t>> png);

// prepare in steps, for a loader on the main thread: each step does a band of rows (of the
// coverage, the reduction or the edge bleeding), so one large picture never holds a frame long.
// The bitmap ends as prepare leaves it, byte for byte, but for one shown at full size (a known
// scale over 1/2): its pixels are bled here a band a step and kept as its prepared level 0, the
// texture's pixels as make gives them, and the bitmap holds only its PNG data, as a texture made
// of it would leave it (holdsPreparedLevel(0)). Until done, nothing else may use it.
class Preparation {
public:
    // `bandPixels`: about how many pixels a step works through.
    Preparation(std::shared_ptr<BitmapData> bitmap, double scale, std::shared_ptr<const std::vector<uint8_t>> png,
                int bandPixels = 1 << 16);
    ~Preparation();
    Preparation(Preparation&&) noexcept;
    // Does the next band; true once the bitmap is ready.
    bool step();

private:
    struct Work;
    std::unique_ptr<Work> _work;
};

// Levels first, first + 1, ... down to the smallest of the w x h image in `png`; empty when the
// data does not decode to that size. For making smaller levels of a packed bitmap off the main
// thread.
std::vector<std::vector<uint32_t>> fromPng(const std::vector<uint8_t>& png, int width, int height, int first);

} // namespace levels
} // namespace fw
