#include "platform/image/TextureLevels.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/image/Png.hpp"
#include "platform/image/Resample.hpp"

namespace fw::levels {

namespace {

// Bleeding reaches this far from the art, so even the reduced levels' edges are covered.
constexpr int BLEED_PASSES = 4;

// One colour throughout (the engine's rectangles): every reduction is the same colour.
bool uniform(const uint32_t* pixels, size_t n) {
    const uint32_t first = pixels[0];
    return std::all_of(pixels, pixels + n, [first](uint32_t p) { return p == first; });
}

// src (sw x sh) reduced to dw x dh, edges bled.
std::vector<uint32_t> reduce(const uint32_t* src, int sw, int sh, int dw, int dh) {
    std::vector<uint32_t> out;
    if (uniform(src, size_t(sw) * sh)) {
        out.assign(size_t(dw) * dh, src[0]);
        return out;
    }
    // Colour is weighted by alpha, so transparent texels do not darken the edges.
    if (!resamplePixels(src, sw, sh, out, dw, dh)) out.assign(size_t(dw) * dh, 0);
    bleedEdges(out.data(), dw, dh, BLEED_PASSES);
    return out;
}

} // namespace

int count(int w, int h) {
    int n = 1;
    while (n < MAX_LEVELS && (w >> n) >= 1 && (h >> n) >= 1) ++n;
    return n;
}

int side(int s, int level) { return std::max(1, int(std::lround(double(s) / double(1 << level)))); }

int forScale(double scale) {
    if (!(scale > 0.0) || scale > 0.5) return 0;
    const int level = floorInt(std::log2(1.0 / scale));
    return std::clamp(level, 0, MAX_LEVELS - 1);
}

std::vector<uint32_t> make(const uint32_t* pixels, int w, int h, int level) {
    if (level == 0) {
        std::vector<uint32_t> copy(pixels, pixels + size_t(w) * h);
        bleedEdges(copy.data(), w, h, BLEED_PASSES);
        return copy;
    }
    return reduce(pixels, w, h, side(w, level), side(h, level));
}

void prepare(BitmapData& bitmap, double scale, std::shared_ptr<const std::vector<uint8_t>> png) {
    const int w = bitmap.get_width(), h = bitmap.get_height();
    const int first = std::min(forScale(scale), count(w, h) - 1);
    if (first == 0 || !png) return;
    const uint32_t* full = bitmap.get_pixels();
    if (full == nullptr) return;
    auto coverage = std::make_shared<BitmapData::Coverage>();
    constexpr int CELL = BitmapData::COVERAGE_CELL;
    coverage->columns = (w + CELL - 1) / CELL;
    coverage->rows = (h + CELL - 1) / CELL;
    coverage->cells.assign(size_t(coverage->columns) * coverage->rows, 0);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = full + size_t(y) * w;
        uint8_t* cells = coverage->cells.data() + size_t(y / CELL) * coverage->columns;
        for (int x = 0; x < w; ++x)
            if (row[x] >> 24) cells[x / CELL] = 1;
    }
    bitmap.setCoverage(std::move(coverage));
    bitmap.setPreparedLevel(first, side(w, first), side(h, first), make(full, w, h, first));
    bitmap.packPixels(std::move(png));
}

std::vector<std::vector<uint32_t>> fromPng(const std::vector<uint8_t>& png, int w, int h, int first) {
    std::vector<std::vector<uint32_t>> out;
    png::Image image;
    std::string error;
    const int n = count(w, h);
    if (first < 1 || first >= n || !png::decode(png.data(), png.size(), image, error, BitmapData::MAX_SIZE) ||
        image.width != w || image.height != h)
        return out;
    // The first level from the full size; each smaller one from the level above it, which costs a
    // quarter as much and looks the same at these sizes.
    out.reserve(size_t(n - first));
    out.push_back(make(image.pixels.data(), w, h, first));
    std::vector<uint32_t>().swap(image.pixels);
    for (int l = first + 1; l < n; ++l)
        out.push_back(reduce(out.back().data(), side(w, l - 1), side(h, l - 1), side(w, l), side(h, l)));
    return out;
}

} // namespace fw::levels
