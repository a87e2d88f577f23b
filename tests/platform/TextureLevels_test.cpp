#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/BitmapData.hpp"
#include "platform/image/Resample.hpp"
#include "platform/image/TextureLevels.hpp"

namespace {

using fw::BitmapData;

enum class Art { Mixed, OneColour, Uniform };

// Art with clear gaps between patches: many colours (the bleeding's averaging passes), one colour
// (a text: its sliding windows), or one colour throughout (no filtering at all).
std::vector<uint32_t> art(int w, int h, Art kind) {
    std::vector<uint32_t> px(size_t(w) * h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const bool clear = ((x / 11) + (y / 5)) % 3 == 0;
            uint32_t p = 0;
            if (kind == Art::Uniform)
                p = 0x80336699u;
            else if (!clear)
                p = ((seed >> 8) & 0xFF000000u) | 0x01000000u | (kind == Art::OneColour ? 0xFFFFFFu : (seed & 0xFFFFFFu));
            px[size_t(y) * w + x] = p;
        }
    }
    return px;
}

std::shared_ptr<BitmapData> bitmapOf(const std::vector<uint32_t>& px, int w, int h) {
    auto b = std::make_shared<BitmapData>(w, h, true, 0);
    std::copy(px.begin(), px.end(), b->beginWrite());
    return b;
}

struct LevelCase {
    int w, h;
    double scale;
    Art kind;
    int bandPixels;
};

class BandedPreparation : public ::testing::TestWithParam<LevelCase> {};

// The loader without a thread prepares a picture a band of rows at a time; what it leaves must be
// what the worker's one-shot preparation leaves, byte for byte, whatever the band boundaries.
TEST_P(BandedPreparation, LeavesTheBitmapAsTheOneShotPreparationDoes) {
    const LevelCase c = GetParam();
    const std::vector<uint32_t> px = art(c.w, c.h, c.kind);
    auto whole = bitmapOf(px, c.w, c.h);
    auto banded = bitmapOf(px, c.w, c.h);
    // What the full size is packed into; never unpacked here.
    auto png = std::make_shared<const std::vector<uint8_t>>(1, uint8_t(0));
    fw::levels::prepare(*whole, c.scale, png);
    fw::levels::Preparation preparation(banded, c.scale, png, c.bandPixels);
    int steps = 1;
    while (!preparation.step()) ++steps;
    const int level = std::min(fw::levels::forScale(c.scale), fw::levels::count(c.w, c.h) - 1);
    ASSERT_GT(level, 0);
    // The coverage alone takes a step per band of whole rows, at least one row each.
    const int rows = std::max(1, c.bandPixels / c.w);
    EXPECT_GE(steps, (c.h + rows - 1) / rows);
    ASSERT_TRUE(whole->isPacked());
    EXPECT_TRUE(banded->isPacked());
    int ww = 0, wh = 0, bw = 0, bh = 0;
    std::vector<uint32_t> wholePixels, bandedPixels;
    ASSERT_TRUE(whole->takePreparedLevel(level, ww, wh, wholePixels));
    ASSERT_TRUE(banded->takePreparedLevel(level, bw, bh, bandedPixels));
    EXPECT_EQ(bw, ww);
    EXPECT_EQ(bh, wh);
    ASSERT_EQ(bandedPixels.size(), wholePixels.size());
    EXPECT_TRUE(bandedPixels == wholePixels) << "first difference at texel "
                                             << std::mismatch(bandedPixels.begin(), bandedPixels.end(),
                                                              wholePixels.begin()).first - bandedPixels.begin();
    ASSERT_NE(whole->get_coverage(), nullptr);
    ASSERT_NE(banded->get_coverage(), nullptr);
    EXPECT_EQ(banded->get_coverage()->cells, whole->get_coverage()->cells);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BandedPreparation, ::testing::Values(
    LevelCase{3396, 940, 0.5, Art::Mixed, 1 << 16},   // the tutorial strips, at the loader's band
    LevelCase{3396, 940, 0.25, Art::OneColour, 1 << 16},
    LevelCase{3396, 940, 0.3, Art::Mixed, 3396},      // a row a step
    LevelCase{37, 23, 0.5, Art::Mixed, 37},
    LevelCase{37, 23, 0.5, Art::OneColour, 50},       // bands not a whole number of rows
    LevelCase{101, 7, 0.2, Art::Mixed, 1},
    LevelCase{3, 301, 0.25, Art::Mixed, 7},
    LevelCase{64, 64, 0.125, Art::Uniform, 64}));

// A picture shown at full size: the loader bleeds its pixels a band a step into the texture's
// copy, which must be what the texture would have made of them at once; the bitmap meanwhile goes
// back to its PNG data. An unknown scale (0) leaves it as prepare does: pixels held, nothing made.
TEST(BandedPreparation, MakesTheFullSizeTexturesPixelsInBands) {
    for (const LevelCase c : {LevelCase{3396, 940, 1, Art::Mixed, 1 << 16}, LevelCase{3396, 940, 0.6, Art::OneColour, 1 << 16},
                              LevelCase{37, 23, 3, Art::Mixed, 37}, LevelCase{37, 23, 1, Art::OneColour, 50},
                              LevelCase{101, 7, 1, Art::Mixed, 1}, LevelCase{64, 64, 1, Art::Uniform, 64},
                              LevelCase{1, 1, 1, Art::Mixed, 1}, LevelCase{37, 23, 0, Art::Mixed, 37}}) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at scale " << c.scale);
        const std::vector<uint32_t> px = art(c.w, c.h, c.kind);
        auto banded = bitmapOf(px, c.w, c.h);
        auto png = std::make_shared<const std::vector<uint8_t>>(1, uint8_t(0));
        fw::levels::Preparation preparation(banded, c.scale, png, c.bandPixels);
        int steps = 1;
        while (!preparation.step()) ++steps;
        if (c.scale == 0) {
            EXPECT_EQ(steps, 1);
            EXPECT_TRUE(banded->holdsPixels());
            EXPECT_FALSE(banded->holdsPreparedLevel(0));
            continue;
        }
        // The bleeding's passes take a step per band of whole rows each (none without a clear texel).
        if (c.kind != Art::Uniform) {
            EXPECT_GE(steps, (c.h + std::max(1, c.bandPixels / c.w) - 1) / std::max(1, c.bandPixels / c.w));
        }
        EXPECT_TRUE(banded->isPacked());
        EXPECT_EQ(banded->get_packed(), png);
        ASSERT_TRUE(banded->holdsPreparedLevel(0));
        int w = 0, h = 0;
        std::vector<uint32_t> made;
        ASSERT_TRUE(banded->takePreparedLevel(0, w, h, made));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        const std::vector<uint32_t> expected = fw::levels::make(px.data(), c.w, c.h, 0);
        ASSERT_EQ(made.size(), expected.size());
        EXPECT_TRUE(made == expected) << "first difference at texel "
                                      << std::mismatch(made.begin(), made.end(), expected.begin()).first - made.begin();
        EXPECT_FALSE(banded->holdsPreparedLevel(0));
    }
}

// The resampler alone, against stb's one call, enlarging the height too (the other loop).
TEST(BandedResample, GivesResamplePixelsResultInAnyBands) {
    struct Case { int sw, sh, dw, dh, rows; };
    for (const Case c : {Case{97, 53, 31, 17, 1}, Case{97, 53, 31, 17, 4}, Case{10, 3, 4, 9, 1}, Case{5, 5, 5, 5, 2},
                         Case{1, 40, 1, 3, 3}}) {
        const std::vector<uint32_t> px = art(c.sw, c.sh, Art::Mixed);
        std::vector<uint32_t> whole;
        ASSERT_TRUE(fw::resamplePixels(px.data(), c.sw, c.sh, whole, c.dw, c.dh));
        fw::BandedResample banded(px.data(), c.sw, c.sh, c.dw, c.dh);
        while (!banded.step(c.rows)) {
        }
        EXPECT_TRUE(banded.take() == whole) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    }
    fw::BandedResample invalid(nullptr, 4, 4, 2, 2);
    EXPECT_TRUE(invalid.step(1));
    EXPECT_TRUE(invalid.take().empty());
}

} // namespace
