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

// A new bitmap of width x height resampled from source; null when source is empty or disposed or
// a size is not positive.
std::shared_ptr<BitmapData> downscale(const BitmapData& source, int width, int height);

// Gives fully transparent texels the average colour of their opaque-ish neighbours, growing
// outwards `passes` texels. Alpha stays 0, so only filtered sampling sees the colour: smoothed
// white-on-transparent art keeps white edges instead of dark fringes. Use on the copy uploaded as
// a texture, never on a BitmapData's own pixels.
void bleedEdges(uint32_t* pixels, int width, int height, int passes = 2);

} // namespace fw
