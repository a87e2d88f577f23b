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

void makeFullInPlace(uint32_t* pixels, int w, int h) { bleedEdges(pixels, w, h, BLEED_PASSES); }

std::unique_ptr<BandedBleed> makeFullInSteps(uint32_t* pixels, int w, int h) {
    return std::make_unique<BandedBleed>(pixels, w, h, BLEED_PASSES);
}

std::vector<uint32_t> make(const uint32_t* pixels, int w, int h, int level) {
    if (level == 0) {
        std::vector<uint32_t> copy(pixels, pixels + size_t(w) * h);
        makeFullInPlace(copy.data(), w, h);
        return copy;
    }
    return reduce(pixels, w, h, side(w, level), side(h, level));
}

namespace {

// The level prepare makes for `bitmap` at `scale`; 0 when it makes none.
int preparedLevel(const BitmapData& bitmap, double scale, const void* png) {
    const int w = bitmap.get_width(), h = bitmap.get_height();
    const int first = std::min(forScale(scale), count(w, h) - 1);
    if (first <= 0 || png == nullptr || bitmap.get_pixels() == nullptr) return 0;
    return first;
}

std::shared_ptr<BitmapData::Coverage> emptyCoverage(int w, int h) {
    auto coverage = std::make_shared<BitmapData::Coverage>();
    constexpr int CELL = BitmapData::COVERAGE_CELL;
    coverage->columns = (w + CELL - 1) / CELL;
    coverage->rows = (h + CELL - 1) / CELL;
    coverage->cells.assign(size_t(coverage->columns) * coverage->rows, 0);
    return coverage;
}

// Marks the cells rows [y0, y1) of the w-wide pixels have alpha in.
void cover(BitmapData::Coverage& coverage, const uint32_t* full, int w, int y0, int y1) {
    constexpr int CELL = BitmapData::COVERAGE_CELL;
    for (int y = y0; y < y1; ++y) {
        const uint32_t* row = full + size_t(y) * w;
        uint8_t* cells = coverage.cells.data() + size_t(y / CELL) * coverage.columns;
        for (int x = 0; x < w; ++x)
            if (row[x] >> 24) cells[x / CELL] = 1;
    }
}

} // namespace

void prepare(BitmapData& bitmap, double scale, std::shared_ptr<const std::vector<uint8_t>> png) {
    const int first = preparedLevel(bitmap, scale, png.get());
    if (first == 0) {
        bitmap.keepSource(std::move(png));
        return;
    }
    const int w = bitmap.get_width(), h = bitmap.get_height();
    const uint32_t* full = bitmap.get_pixels();
    auto coverage = emptyCoverage(w, h);
    cover(*coverage, full, w, 0, h);
    bitmap.setCoverage(std::move(coverage));
    bitmap.setPreparedLevel(first, side(w, first), side(h, first), make(full, w, h, first));
    bitmap.packPixels(std::move(png));
}

struct Preparation::Work {
    std::shared_ptr<BitmapData> bitmap;
    std::shared_ptr<const std::vector<uint8_t>> png;
    int band = 0, level = 0, w = 0, h = 0, dw = 0, dh = 0;
    const uint32_t* full = nullptr;
    std::shared_ptr<BitmapData::Coverage> coverage;
    int coveredRows = 0;
    bool uniform = false;
    std::unique_ptr<BandedResample> resample;
    std::vector<uint32_t> reduced;
    std::unique_ptr<BandedBleed> bleed;
    // Drawn at full size: the pixels taken from the bitmap, bled here for its texture.
    std::vector<uint32_t> fullPixels;
};

Preparation::Preparation(std::shared_ptr<BitmapData> bitmap, double scale,
                         std::shared_ptr<const std::vector<uint8_t>> png, int bandPixels) {
    if (!bitmap) return;
    const int first = preparedLevel(*bitmap, scale, png.get());
    if (first == 0) {
        bitmap->keepSource(std::move(png));
        // Shown at full size: the texture's bled copy is these very pixels, bled in bands here
        // rather than all at once in the frame that makes the texture (a large picture's bleeding
        // held that frame for a tenth of a second and more). The bitmap goes back to its PNG data
        // meanwhile, as a texture would leave it.
        std::vector<uint32_t> pixels;
        if (!(scale > 0.0) || !bitmap->takePixelsAndPack(pixels)) return;
        _work = std::make_unique<Work>();
        Work& k = *_work;
        k.bitmap = std::move(bitmap);
        k.band = std::max(bandPixels, 1);
        k.w = k.dw = k.bitmap->get_width();
        k.h = k.dh = k.bitmap->get_height();
        k.fullPixels = std::move(pixels);
        k.bleed = std::make_unique<BandedBleed>(k.fullPixels.data(), k.w, k.h, BLEED_PASSES);
        return;
    }
    _work = std::make_unique<Work>();
    Work& k = *_work;
    k.bitmap = std::move(bitmap);
    k.png = std::move(png);
    k.band = std::max(bandPixels, 1);
    k.level = first;
    k.w = k.bitmap->get_width();
    k.h = k.bitmap->get_height();
    k.dw = side(k.w, first);
    k.dh = side(k.h, first);
    k.full = k.bitmap->get_pixels();
    k.coverage = emptyCoverage(k.w, k.h);
}

Preparation::~Preparation() = default;
Preparation::Preparation(Preparation&&) noexcept = default;

bool Preparation::step() {
    if (!_work) return true;
    Work& k = *_work;
    const auto rows = [&k](int width) { return std::max(1, k.band / std::max(width, 1)); };
    if (k.level == 0) {
        if (!k.bleed->step(rows(k.w))) return false;
        k.bitmap->setPreparedLevel(0, k.w, k.h, std::move(k.fullPixels));
        _work.reset();
        return true;
    }
    if (k.coveredRows < k.h) {
        const int end = std::min(k.h, k.coveredRows + rows(k.w));
        cover(*k.coverage, k.full, k.w, k.coveredRows, end);
        k.coveredRows = end;
        if (end == k.h) k.uniform = uniform(k.full, size_t(k.w) * k.h);
        return false;
    }
    // As reduce: one colour throughout needs no filter; else resampled, then bled.
    if (!k.bleed) {
        if (k.uniform) {
            k.reduced.assign(size_t(k.dw) * k.dh, k.full[0]);
        } else {
            if (!k.resample) k.resample = std::make_unique<BandedResample>(k.full, k.w, k.h, k.dw, k.dh);
            if (!k.resample->step(rows(k.w))) return false;
            k.reduced = k.resample->take();
            k.resample.reset();
            if (k.reduced.empty()) k.reduced.assign(size_t(k.dw) * k.dh, 0);
            k.bleed = std::make_unique<BandedBleed>(k.reduced.data(), k.dw, k.dh, BLEED_PASSES);
            return false;
        }
    }
    if (k.bleed && !k.bleed->step(rows(k.dw))) return false;
    k.bitmap->setCoverage(std::move(k.coverage));
    k.bitmap->setPreparedLevel(k.level, k.dw, k.dh, std::move(k.reduced));
    k.bitmap->packPixels(std::move(k.png));
    _work.reset();
    return true;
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
