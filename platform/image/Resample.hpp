#pragma once
// Texture preparation helpers: high-quality reduction and edge bleeding. Both work on straight
// ARGB32 pixels, row-major, no padding.
#include <cstdint>
#include <memory>
#include <vector>

namespace fw {

class BitmapData;

// Reduces (or enlarges) src (sw x sh) into dst (dw x dh) with a filtered resampler that weighs
// colour by alpha, so transparent texels do not darken the edges. Returns false for empty or
// invalid sizes. dst is resized to dw * dh.
bool resamplePixels(const uint32_t* src, int sw, int sh, std::vector<uint32_t>& dst, int dw, int dh);

// resamplePixels in steps: each takes in a band of the source's rows, so a thread that must stay
// responsive can spread one large reduction over several turns. The result is byte for byte
// resamplePixels's (the same filter code, run row by row as it runs it). `src` must outlive it.
class BandedResample {
public:
    BandedResample(const uint32_t* src, int sw, int sh, int dw, int dh);
    ~BandedResample();
    BandedResample(const BandedResample&) = delete;
    BandedResample& operator=(const BandedResample&) = delete;
    // Takes in up to `rows` more source rows; true once the result is whole (or the sizes are
    // invalid, then it is empty).
    bool step(int rows);
    // The pixels, once step returned true: dw * dh of them, or empty for invalid sizes.
    std::vector<uint32_t> take();

private:
    struct State;
    std::unique_ptr<State> _s;
    const uint32_t* _src;
    int _sw, _sh, _dw, _dh;
    std::vector<uint32_t> _dst;
    bool _done = false;
};

// A new bitmap of width x height resampled from source; null when source is empty or disposed or
// a size is not positive.
std::shared_ptr<BitmapData> downscale(const BitmapData& source, int width, int height);

// Gives fully transparent texels the average colour of their opaque-ish neighbours, growing
// outwards `passes` texels. Alpha stays 0, so only filtered sampling sees the colour: smoothed
// white-on-transparent art keeps white edges instead of dark fringes. Use on the copy uploaded as
// a texture, never on a BitmapData's own pixels.
void bleedEdges(uint32_t* pixels, int width, int height, int passes = 2);

// bleedEdges in steps of a band of rows each, with the same result. `pixels` must outlive it and
// change only through it until it is done.
class BandedBleed {
public:
    BandedBleed(uint32_t* pixels, int width, int height, int passes);
    // Works through up to `rows` more rows of the current pass; true once done.
    bool step(int rows);

private:
    bool stepOneColour(int rows);
    bool stepPasses(int rows);

    uint32_t* _px;
    int _w, _h, _passes;
    std::vector<uint8_t> _known;
    enum class Stage { NearRows, FillRows, Passes, Done } _stage = Stage::Done;
    uint32_t _colour = 0;
    std::vector<uint8_t> _near;   // one colour: a known texel within the passes along the row
    std::vector<int> _band;       // one colour: near texels within the passes down the column
    std::vector<size_t> _fresh;   // texels coloured in the current pass
    int _pass = 0, _y = 0;
};

} // namespace fw
