/*
 * Tests fw::BitmapData, a buffer of 0xAARRGGBB pixels. It covers construction, and the full alpha
 * kept by opaque bitmaps; bounds-checked pixel access; fillRect, copyPixels, colorTransform and
 * draw, with their clipping, blending, matrices and self-overlap; the version that every write
 * bumps; and disposal. It also covers the lazy pixel states: a uniform fill not yet made, pixels
 * packed into PNG data, pixels from a redraw callback, and pixels let go by dropPixels. Every read
 * and write must see these as ordinary held pixels. make builds a filled bitmap, and pixels dumps
 * one row-major for comparison.
 */
#include "platform/display/BitmapData.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.hpp"

namespace {

using fw::BitmapData;
using fw::BlendMode;
using fw::ColorTransform;
using fw::Matrix;
using fw::Point;
using fw::Rectangle;

// Takes the fill before the transparency flag, while the constructor takes them the other way
// round.
std::shared_ptr<BitmapData> make(int w, int h, uint32_t fill, bool transparent = true) {
    return std::make_shared<BitmapData>(w, h, transparent, fill);
}

// Row-major dump, for readable failures.
std::vector<uint32_t> pixels(const BitmapData& b) {
    std::vector<uint32_t> out;
    for (int y = 0; y < b.get_height(); ++y)
        for (int x = 0; x < b.get_width(); ++x) out.push_back(b.getPixel32(x, y));
    return out;
}

TEST(BitmapData, ConstructionFillsAndOpaqueBitmapsKeepFullAlpha) {
    auto t = make(2, 1, 0x40112233);
    EXPECT_EQ(t->getPixel32(1, 0), 0x40112233u);
    auto o = make(2, 1, 0x40112233, false);
    // An opaque bitmap forces alpha to FF on its fill: 0x40112233 reads as 0xFF112233.
    EXPECT_EQ(o->getPixel32(0, 0), 0xFF112233u);
    o->setPixel32(0, 0, 0x00ABCDEF);
    o->fillRect(Rectangle(1, 0, 1, 1), 0x10000000);
    // Later writes are forced opaque too: setPixel32 and fillRect, given alpha 00 and 10, both
    // store FF.
    EXPECT_EQ(pixels(*o), (std::vector<uint32_t>{0xFFABCDEF, 0xFF000000}));

    // A 0 x 0 bitmap is allowed; a negative size, or one over MAX_SIZE, throws fw::Error.
    EXPECT_NO_THROW(BitmapData(0, 0));
    EXPECT_THROW(BitmapData(-1, 4), fw::Error);
    EXPECT_THROW(BitmapData(4, BitmapData::MAX_SIZE + 1), fw::Error);
}

TEST(BitmapData, PixelAccessOutsideTheBitmapIsHarmless) {
    auto b = make(2, 2, 0x80102030);
    b->setPixel32(-1, 0, 0xFFFFFFFF);
    b->setPixel32(2, 0, 0xFFFFFFFF);
    b->setPixel(0, 2, 0xFFFFFF);
    // Writes outside the bitmap are ignored, and reads outside it give 0.
    EXPECT_EQ(b->getPixel32(-1, 0), 0u);
    EXPECT_EQ(b->getPixel32(0, 2), 0u);
    EXPECT_EQ(pixels(*b), std::vector<uint32_t>(4, 0x80102030));
    // setPixel changes only RGB, so the pixel keeps its 0x80 alpha.
    b->setPixel(1, 1, 0xFFAABBCC);  // keeps the alpha, ignores the top byte
    EXPECT_EQ(b->getPixel32(1, 1), 0x80AABBCCu);
    EXPECT_EQ(b->getPixel(1, 1), 0xAABBCCu);
}

TEST(BitmapData, FillRectClipsAndTruncates) {
    struct Case {
        Rectangle rect;
        std::vector<uint32_t> expected;  // 3 x 2, filled with 1 over 0
    };
    // The rectangle is truncated to whole pixels and clipped. (-5,-5,6,6) reaches only pixel
    // (0,0); (1.9,0.2,1.9,1.9) becomes (1,0,1,1); a negative width, or a start at x = 3, fills
    // nothing.
    const Case cases[] = {
        {Rectangle(0, 0, 3, 2), {1, 1, 1, 1, 1, 1}},
        {Rectangle(-5, -5, 6, 6), {1, 0, 0, 0, 0, 0}},
        {Rectangle(1.9, 0.2, 1.9, 1.9), {0, 1, 0, 0, 0, 0}},  // corner and size truncate
        {Rectangle(2, 1, 100, 100), {0, 0, 0, 0, 0, 1}},
        {Rectangle(1, 1, -1, 1), {0, 0, 0, 0, 0, 0}},
        {Rectangle(3, 0, 1, 1), {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto b = make(3, 2, 0);
        b->fillRect(c.rect, 1);
        EXPECT_EQ(pixels(*b), c.expected) << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
    }
}

TEST(BitmapData, CopyPixelsReplacesOrMerges) {
    auto src = make(2, 1, 0);
    src->setPixel32(0, 0, 0x80FF0000);
    src->setPixel32(1, 0, 0x00FFFFFF);
    struct Case {
        const char* name;
        bool merge;
        bool opaqueDest;
        std::vector<uint32_t> expected;  // 3 x 1 destination filled with opaque blue, copy at x = 1
    };
    // Merging 0x80FF0000 over opaque blue weights red by 128/255 and blue by 127/255, giving
    // 0xFF80007F. The transparent white pixel leaves blue in place. Replacing into an opaque
    // bitmap forces FF alpha, so it turns opaque white.
    const Case cases[] = {
        {"replace", false, false, {0xFF0000FF, 0x80FF0000, 0x00FFFFFF}},
        {"merge", true, false, {0xFF0000FF, 0xFF80007F, 0xFF0000FF}},
        {"replace into opaque", false, true, {0xFF0000FF, 0xFFFF0000, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        auto dst = make(3, 1, 0xFF0000FF, !c.opaqueDest);
        dst->copyPixels(*src, src->get_rect(), Point(1, 0), nullptr, nullptr, c.merge);
        EXPECT_EQ(pixels(*dst), c.expected) << c.name;
    }
}

TEST(BitmapData, CopyPixelsClipsSourceAndDestination) {
    auto src = make(3, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) src->setPixel32(x, y, 0xFF000000u | static_cast<uint32_t>(y * 3 + x + 1));
    auto dst = make(3, 3, 0);
    // Source rect sticks out to the top-left: only its (0..1, 0..1) part exists and lands shifted.
    dst->copyPixels(*src, Rectangle(-1, -1, 3, 3), Point(0, 0));
    EXPECT_EQ(pixels(*dst), (std::vector<uint32_t>{0, 0, 0, 0, 0xFF000001, 0xFF000002, 0, 0xFF000004, 0xFF000005}));
    // Destination sticks out to the bottom-right.
    auto dst2 = make(3, 3, 0);
    // At (2,2), only source pixel (0,0) fits inside the destination.
    dst2->copyPixels(*src, src->get_rect(), Point(2, 2));
    EXPECT_EQ(pixels(*dst2), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xFF000001}));
    // Entirely off the destination.
    auto dst3 = make(3, 3, 0);
    dst3->copyPixels(*src, src->get_rect(), Point(-3, 0));
    EXPECT_EQ(pixels(*dst3), std::vector<uint32_t>(9, 0));
}

TEST(BitmapData, CopyPixelsWithAlphaBitmap) {
    auto src = make(2, 1, 0xFF00FF00);
    auto mask = make(3, 1, 0);
    mask->setPixel32(1, 0, 0x80000000);
    mask->setPixel32(2, 0, 0xFF000000);
    auto dst = make(2, 1, 0);
    Point alphaPoint(1, 0);
    // Destination pixel x takes its alpha from mask pixel x + 1, giving 0x80 and 0xFF.
    dst->copyPixels(*src, src->get_rect(), Point(0, 0), mask.get(), &alphaPoint, false);
    EXPECT_EQ(pixels(*dst), (std::vector<uint32_t>{0x8000FF00, 0xFF00FF00}));
    // Outside the alpha bitmap the alpha is 0.
    Point farPoint(2, 0);
    dst->copyPixels(*src, src->get_rect(), Point(0, 0), mask.get(), &farPoint, false);
    // With the mask offset 2, x = 0 reads mask pixel 2 (FF), and x = 1 reads past the mask, so its
    // alpha is 0.
    EXPECT_EQ(pixels(*dst), (std::vector<uint32_t>{0xFF00FF00, 0x0000FF00}));
}

TEST(BitmapData, CopyPixelsWithinOneBitmapHandlesOverlap) {
    auto b = make(4, 1, 0);
    for (int x = 0; x < 4; ++x) b->setPixel32(x, 0, 0xFF000000u | static_cast<uint32_t>(x + 1));
    // Overlapping copies behave as if read from a copy of the source. Shifting right gives 1,1,2,3
    // rather than smearing to 1,1,1,1; shifting left gives 1,2,3,3.
    b->copyPixels(*b, Rectangle(0, 0, 3, 1), Point(1, 0));
    EXPECT_EQ(pixels(*b), (std::vector<uint32_t>{0xFF000001, 0xFF000001, 0xFF000002, 0xFF000003}));
    b->copyPixels(*b, Rectangle(1, 0, 3, 1), Point(0, 0));
    EXPECT_EQ(pixels(*b), (std::vector<uint32_t>{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000003}));
}

TEST(BitmapData, ColorTransformPerChannel) {
    struct Case {
        const char* name;
        uint32_t in;
        ColorTransform ct;
        uint32_t out;
    };
    // Each channel is multiplied, offset, then clamped to 0..255. In "offsets clamp", 0xF0 + 32
    // gives FF, 0 - 5 gives 0, 0x10 - 32 gives 0, and 0x80 + 200 gives FF. In "alpha multiplier",
    // 0xC8 * 0.5 = 0x64. Zero multipliers plus offsets set the colour outright, keeping alpha.
    const Case cases[] = {
        {"identity", 0x80405060, ColorTransform(), 0x80405060},
        {"halve colour", 0xFF204060, ColorTransform(0.5, 0.5, 0.5, 1), 0xFF102030},
        {"alpha multiplier", 0xC8FFFFFF, ColorTransform(1, 1, 1, 0.5), 0x64FFFFFF},
        {"offsets clamp", 0x80F00010, ColorTransform(1, 1, 1, 1, 32, -5, -32, 200), 0xFFFF0000},
        {"tint to colour", 0xFFFFFFFF, ColorTransform(0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1), 0xFF336699},
        {"colorize", 0x40000000, ColorTransform(0, 0, 0, 1, 255, 128, 0, 0), 0x40FF8000},
    };
    for (const Case& c : cases) {
        auto b = make(2, 1, c.in);
        // Only the pixel at (0,0) is inside the rectangle.
        b->colorTransform(Rectangle(0, 0, 1, 1), c.ct);
        EXPECT_EQ(b->getPixel32(0, 0), c.out) << c.name;
        EXPECT_EQ(b->getPixel32(1, 0), c.in) << c.name << ": outside the rectangle";
    }
}

// 2 x 2 source drawn into a 4 x 2 target; each case names the expected row-major result.
TEST(BitmapData, DrawBitmapThroughMatrixColourBlendAndClip) {
    auto src = make(2, 2, 0);
    src->setPixel32(0, 0, 0xFFFF0000);
    src->setPixel32(1, 0, 0xFF00FF00);
    // A half-alpha blue pixel over G blends to 0xFF4040C0, for example blue = 255 * 128/255 + 0x80
    // * 127/255, which gives 0xC0. The fully transparent pixel (1,1) leaves G.
    src->setPixel32(0, 1, 0x800000FF);
    src->setPixel32(1, 1, 0x00000000);
    const uint32_t G = 0xFF808080;  // target fill

    Matrix shift(1, 0, 0, 1, 1, 0);
    Matrix scaleX2(2, 0, 0, 1, 0, 0);
    // Flips x, then shifts by 2: source column 0 lands in column 1, and column 1 in column 0.
    Matrix mirror(-1, 0, 0, 1, 2, 0);
    ColorTransform halfRed(0.5, 1, 1, 1);
    Rectangle leftHalf(0, 0, 2, 2);
    struct Case {
        const char* name;
        const Matrix* matrix;
        const ColorTransform* ct;
        std::optional<BlendMode> blend;
        const Rectangle* clip;
        std::vector<uint32_t> expected;
    };
    // ADD clamps FF + 0x80 to FF. MULTIPLY gives FF * 0x80 / 255 = 0x80. INVERT turns G into 0x7F
    // wherever the source has any alpha, the half-alpha pixel included. DIFFERENCE is drawn like
    // the normal mode. The clip keeps only columns 0..1 of the doubled image.
    const Case cases[] = {
        {"plain", nullptr, nullptr, std::nullopt, nullptr, {0xFFFF0000, 0xFF00FF00, G, G, 0xFF4040C0, G, G, G}},
        {"translated", &shift, nullptr, std::nullopt, nullptr, {G, 0xFFFF0000, 0xFF00FF00, G, G, 0xFF4040C0, G, G}},
        {"scaled", &scaleX2, nullptr, std::nullopt, nullptr,
         {0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFF4040C0, 0xFF4040C0, G, G}},
        {"mirrored", &mirror, nullptr, std::nullopt, nullptr, {0xFF00FF00, 0xFFFF0000, G, G, G, 0xFF4040C0, G, G}},
        {"colour transform", nullptr, &halfRed, std::nullopt, nullptr, {0xFF800000, 0xFF00FF00, G, G, 0xFF4040C0, G, G, G}},
        {"add", nullptr, nullptr, BlendMode::ADD, nullptr, {0xFFFF8080, 0xFF80FF80, G, G, 0xFF8080FF, G, G, G}},
        {"multiply", nullptr, nullptr, BlendMode::MULTIPLY, nullptr, {0xFF800000, 0xFF008000, G, G, 0xFF404080, G, G, G}},
        {"screen", nullptr, nullptr, BlendMode::SCREEN, nullptr, {0xFFFF8080, 0xFF80FF80, G, G, 0xFF8080C0, G, G, G}},
        {"invert ignores the source's colour", nullptr, nullptr, BlendMode::INVERT, nullptr,
         {0xFF7F7F7F, 0xFF7F7F7F, G, G, 0xFF7F7F7F, G, G, G}},
        {"unsupported mode draws normally", nullptr, nullptr, BlendMode::DIFFERENCE, nullptr,
         {0xFFFF0000, 0xFF00FF00, G, G, 0xFF4040C0, G, G, G}},
        {"clipped", &scaleX2, nullptr, std::nullopt, &leftHalf, {0xFFFF0000, 0xFFFF0000, G, G, 0xFF4040C0, 0xFF4040C0, G, G}},
    };
    for (const Case& c : cases) {
        auto dst = make(4, 2, G);
        dst->draw(*src, c.matrix, c.ct, c.blend, c.clip, false);
        EXPECT_EQ(pixels(*dst), c.expected) << c.name;
    }
}

// When smoothed, transparent source pixels must not pull the colour toward black: every visible
// pixel stays FFFFFF in colour, and at least one must show a partial alpha.
TEST(BitmapData, SmoothedDrawHasNoDarkFringe) {
    // White on transparent, scaled up with bilinear sampling: edge pixels fade in alpha but stay white.
    auto src = make(2, 1, 0);
    src->setPixel32(0, 0, 0xFFFFFFFF);
    auto dst = make(8, 1, 0);
    Matrix scale(4, 0, 0, 1, 0, 0);
    dst->draw(*src, &scale, nullptr, std::nullopt, nullptr, true);
    bool sawPartial = false;
    for (int x = 0; x < 8; ++x) {
        uint32_t p = dst->getPixel32(x, 0);
        if ((p >> 24) == 0) continue;
        EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu) << "x " << x;
        sawPartial = sawPartial || (p >> 24) < 255;
    }
    EXPECT_TRUE(sawPartial);
}

TEST(BitmapData, DrawIntoItselfReadsASnapshot) {
    auto b = make(3, 1, 0);
    b->setPixel32(0, 0, 0xFF000001);
    b->setPixel32(1, 0, 0xFF000002);
    Matrix shift(1, 0, 0, 1, 1, 0);
    // Reads the pixels as they were before the draw: 1,1,2, not 1,1,1.
    b->draw(*b, &shift);
    EXPECT_EQ(pixels(*b), (std::vector<uint32_t>{0xFF000001, 0xFF000001, 0xFF000002}));
}

// The console's backdrop: a white bitmap with a picture multiplied in, drawn onto itself inverted
// (dark where it was white, light where the picture was dark), then at half alpha.
TEST(BitmapData, InvertOntoItselfThenHalfAlphaMakesTheBackdrop) {
    auto back = make(3, 1, 0xFFFFFFFF);
    auto logo = make(2, 1, 0);
    logo->setPixel32(0, 0, 0xFF404040);  // dark logo pixel; the other stays transparent
    // The transparent logo pixel leaves white; the dark one multiplies white down to 0x404040.
    back->draw(*logo, nullptr, nullptr, BlendMode::MULTIPLY);
    EXPECT_EQ(pixels(*back), (std::vector<uint32_t>{0xFF404040, 0xFFFFFFFF, 0xFFFFFFFF}));
    // Inverting onto itself reads the pixels before the draw: 0x404040 becomes 0xBFBFBF, and white
    // becomes black.
    back->draw(*back, nullptr, nullptr, BlendMode::INVERT);
    EXPECT_EQ(pixels(*back), (std::vector<uint32_t>{0xFFBFBFBF, 0xFF000000, 0xFF000000}));
    // Alpha 255 * 0.5 is stored as 0x80.
    back->colorTransform(back->get_rect(), ColorTransform(1, 1, 1, 0.5));
    EXPECT_EQ(pixels(*back), (std::vector<uint32_t>{0x80BFBFBF, 0x80000000, 0x80000000}));
}

TEST(BitmapData, InvertLeavesTransparentPixelsAlone) {
    auto b = make(2, 1, 0);
    b->setPixel32(1, 0, 0x80FF0000);
    auto white = make(2, 1, 0xFFFFFFFF);
    b->draw(*white, nullptr, nullptr, BlendMode::INVERT);
    // The fully transparent pixel stays 0; the half-alpha red pixel has its colour inverted to
    // cyan, and keeps its 0x80 alpha.
    EXPECT_EQ(pixels(*b), (std::vector<uint32_t>{0x00000000, 0x8000FFFF}));
}

TEST(BitmapData, VersionChangesWithEveryWrite) {
    auto b = make(2, 2, 0);
    auto src = make(1, 1, 0xFFFFFFFF);
    uint64_t v = b->get_version();
    auto bumped = [&] {
        uint64_t now = b->get_version();
        bool changed = now != v;
        v = now;
        return changed;
    };
    // Every write bumps get_version, even one that stores the same value again.
    b->setPixel32(0, 0, 1);
    EXPECT_TRUE(bumped());
    b->setPixel(0, 0, 1);
    EXPECT_TRUE(bumped());
    b->fillRect(b->get_rect(), 2);
    EXPECT_TRUE(bumped());
    b->copyPixels(*src, src->get_rect(), Point());
    EXPECT_TRUE(bumped());
    b->draw(*src);
    EXPECT_TRUE(bumped());
    b->colorTransform(b->get_rect(), ColorTransform(0.5, 1, 1, 1));
    EXPECT_TRUE(bumped());
    b->getPixel32(0, 0);
    auto c = b->clone();
    // Neither a read nor a clone bumps the version of the bitmap they read.
    EXPECT_FALSE(bumped());
    b->dispose();
    EXPECT_TRUE(bumped());
}

TEST(BitmapData, CloneIsIndependent) {
    auto b = make(2, 1, 0x11223344, false);
    auto c = b->clone();
    b->setPixel32(0, 0, 0xFF000000);
    // The clone keeps the opaque flag, so its fill reads as 0xFF223344, and is unaffected by the
    // later write to b.
    EXPECT_EQ(c->getPixel32(0, 0), 0xFF223344u);
    EXPECT_FALSE(c->get_transparent());
    EXPECT_EQ(c->get_width(), 2);
}

// Pixels not made yet, or packed back into their PNG data, read and write as if they were held.
TEST(BitmapData, UnmadeAndPackedPixelsBehaveAsHeldOnes) {
    uint32_t colour = 0;
    auto fresh = make(3, 2, 0x80FF0000);
    // A bitmap that has only been filled reports itself as uniform, with the fill colour.
    EXPECT_TRUE(fresh->isUniform(colour));
    EXPECT_EQ(colour, 0x80FF0000u);
    auto copy = fresh->clone();
    EXPECT_EQ(pixels(*copy), std::vector<uint32_t>(6, 0x80FF0000));
    // The first write makes the pixels: the rest keep the fill, and the clone taken before stays
    // at the fill.
    fresh->setPixel32(1, 1, 0xFF00FF00);
    EXPECT_FALSE(fresh->isUniform(colour));
    EXPECT_EQ(fresh->getPixel32(1, 1), 0xFF00FF00u);
    EXPECT_EQ(fresh->getPixel32(0, 0), 0x80FF0000u);
    EXPECT_EQ(pixels(*copy), std::vector<uint32_t>(6, 0x80FF0000));

    // Refilled whole before any pixel is made: the new colour everywhere, a new version.
    auto refilled = make(3, 2, 0x80FF0000, false);
    const uint64_t unfilled = refilled->get_version();
    // An oversized rectangle covers the whole bitmap, so it is uniform again, in the new colour
    // with alpha forced to FF.
    refilled->fillRect(Rectangle(-1, -1, 9, 9), 0x00123456);
    EXPECT_NE(refilled->get_version(), unfilled);
    EXPECT_TRUE(refilled->isUniform(colour));
    EXPECT_EQ(pixels(*refilled), std::vector<uint32_t>(6, 0xFF123456));
    refilled->setPixel32(0, 0, 0xFF000000);
    // A single later write keeps the refill colour everywhere else.
    EXPECT_EQ(refilled->getPixel32(2, 1), 0xFF123456u);

    const std::vector<uint32_t> before = pixels(*fresh);
    const uint64_t version = fresh->get_version();
    auto png = std::make_shared<const std::vector<uint8_t>>(fresh->encodePng());
    // Packs the pixels into their own PNG. The bitmap still reports its size and that it has
    // pixels.
    fresh->packPixels(png);
    EXPECT_TRUE(fresh->isPacked());
    EXPECT_TRUE(fresh->hasPixels());
    EXPECT_EQ(fresh->get_width(), 3);
    // A read decodes the pixels again, with the same values and version, and leaves them no longer
    // packed.
    EXPECT_EQ(pixels(*fresh), before);
    EXPECT_FALSE(fresh->isPacked());
    EXPECT_EQ(fresh->get_version(), version);

    // Written while packed: the write lands on the decoded pixels.
    fresh->packPixels(png);
    // A write while packed decodes first, so the untouched pixel (1,1) keeps its earlier green.
    fresh->fillRect(Rectangle(0, 0, 1, 1), 0xFF0000FF);
    EXPECT_EQ(fresh->getPixel32(0, 0), 0xFF0000FFu);
    EXPECT_EQ(fresh->getPixel32(1, 1), 0xFF00FF00u);
}

// Pixels handed over as a drawing are drawn when first needed and may be let go and drawn
// again: every read sees them as drawn, under the version of the change, and writes land on them.
TEST(BitmapData, PixelsFromADrawingAreDrawnWhenNeeded) {
    int draws = 0;
    const auto paint = [](uint32_t* p, int w, int h) {
        for (int i = 0; i < w * h; i += 3) p[i] = 0x80000000u | uint32_t(i * 0x010203);
    };
    const auto drawn = [&] {
        auto b = make(5, 3, 0x12345678);
        // The callback is kept, not run: draws counts how often the pixels are actually drawn.
        b->redrawWith([&, paint](uint32_t* p, int w, int h) {
            ++draws;
            paint(p, w, h);
        });
        return b;
    };
    std::vector<uint32_t> expected(15, 0);
    // Starts from zeros: the pixels the callback skips read 0, not the 0x12345678 fill.
    paint(expected.data(), 5, 3);

    using Read = std::vector<uint32_t> (*)(const BitmapData&);
    // Five reads, each of which must draw the pixels: getPixel32, the raw buffer, a clone, a
    // copyPixels, and a PNG round trip.
    const Read reads[] = {
        [](const BitmapData& b) { return pixels(b); },
        [](const BitmapData& b) { return std::vector<uint32_t>(b.get_pixels(), b.get_pixels() + 15); },
        [](const BitmapData& b) { return pixels(*b.clone()); },
        [](const BitmapData& b) {
            auto copy = make(5, 3, 0xFFFFFFFF);
            copy->copyPixels(b, b.get_rect(), Point());
            return pixels(*copy);
        },
        [](const BitmapData& b) { return pixels(*BitmapData::fromPngBytes(b.encodePng()).bitmapData); },
    };
    for (size_t i = 0; i < std::size(reads); ++i) {
        SCOPED_TRACE(i);
        draws = 0;
        auto b = drawn();
        const uint64_t version = b->get_version();
        // Right after redrawWith, nothing is drawn yet, though the bitmap still reports that it
        // has pixels.
        EXPECT_TRUE(b->isDropped());
        EXPECT_TRUE(b->hasPixels());
        EXPECT_EQ(reads[i](*b), expected);
        b->dropPixels();
        EXPECT_TRUE(b->isDropped());
        EXPECT_EQ(reads[i](*b), expected);
        // Let go after the first draw, the pixels are drawn a second time by the next read. The
        // version does not move, since no change was made.
        EXPECT_EQ(draws, 2);
        EXPECT_EQ(b->get_version(), version);
        // Drawn twice for one version: kept from now on.
        b->dropPixels();
        EXPECT_FALSE(b->isDropped());
    }

    // Held pixels are redrawn at once, in place.
    auto b = drawn();
    const uint32_t* held = b->get_pixels();
    const uint64_t version = b->get_version();
    draws = 0;
    // A redraw of pixels already held runs at once, into the same buffer, and bumps the version.
    // The buffer is cleared first: only p[14] is non-zero afterwards.
    b->redrawWith([](uint32_t* p, int, int) { p[14] = 0xFF00FF00; });
    EXPECT_FALSE(b->isDropped());
    EXPECT_EQ(b->get_pixels(), held);
    EXPECT_GT(b->get_version(), version);
    std::vector<uint32_t> other(15, 0);
    other[14] = 0xFF00FF00;
    EXPECT_EQ(pixels(*b), other);

    // A write draws them first; a whole refill needs nothing of them; either forgets the drawing.
    b = drawn();
    draws = 0;
    b->setPixel32(0, 0, 0xFF00FF00);
    // The write draws the pixels once before changing one of them.
    EXPECT_EQ(draws, 1);
    std::vector<uint32_t> written = expected;
    written[0] = 0xFF00FF00;
    EXPECT_EQ(pixels(*b), written);
    auto refilled = drawn();
    refilled->fillRect(refilled->get_rect(), 0xFF0000FF);
    EXPECT_EQ(pixels(*refilled), std::vector<uint32_t>(15, 0xFF0000FF));
    // A fill of the whole rectangle needs no drawing, so draws is still the 1 from the write
    // above.
    EXPECT_EQ(draws, 1);
    for (auto& changed : {b, refilled}) {
        // Changed pixels no longer match the drawing, so dropPixels keeps them.
        changed->dropPixels();
        EXPECT_FALSE(changed->isDropped());
    }
    // An opaque bitmap stays opaque.
    auto opaque = make(2, 1, 0, false);
    opaque->redrawWith([](uint32_t* p, int, int) { p[1] = 0x00123456; });
    // The callback's zero alpha is forced to FF, and the untouched pixel reads 0xFF000000.
    EXPECT_EQ(pixels(*opaque), (std::vector<uint32_t>{0xFF000000, 0xFF123456}));
}

// Decoded pixels told their PNG data are packed back into it when let go, and decoded again
// when read; decoded again twice, or changed, they stay held.
TEST(BitmapData, DecodedPixelsLetGoGoBackToTheirPngData) {
    auto original = make(4, 3, 0);
    // Gives every pixel its own alpha and colour, so a wrong decode shows up.
    for (int i = 0; i < 12; ++i) original->setPixel32(i % 4, i / 4, 0x10000000u * uint32_t(i) + uint32_t(i * 0x0A0B0C));
    const std::vector<uint32_t> expected = pixels(*original);
    const auto png = std::make_shared<const std::vector<uint8_t>>(original->encodePng());
    const auto decoded = [&] {
        auto b = BitmapData::fromPngBytes(*png).bitmapData;
        // Tells the bitmap the PNG bytes it came from, so dropPixels can pack back into them.
        b->keepSource(png);
        return b;
    };

    auto b = decoded();
    const uint64_t version = b->get_version();
    b->dropPixels();
    EXPECT_TRUE(b->isPacked());
    // Packing reuses the very same shared PNG buffer rather than encoding anew.
    EXPECT_EQ(b->get_packed(), png);
    EXPECT_EQ(pixels(*b), expected);
    b->dropPixels();
    EXPECT_TRUE(b->isPacked()) << "decoded again once: let go again";
    EXPECT_EQ(pixels(*b), expected);
    b->dropPixels();
    EXPECT_FALSE(b->isPacked()) << "decoded again twice: something keeps reading them";
    EXPECT_EQ(b->get_version(), version);

    // A write, or a drawing handed over, forgets the data; so does one before the pack.
    for (const auto& change : std::vector<void (*)(BitmapData&)>{
             [](BitmapData& c) { c.setPixel32(1, 1, 0xFF00FF00); },
             [](BitmapData& c) { c.fillRect(c.get_rect(), 0xFF0000FF); },
             [](BitmapData& c) { c.redrawWith([](uint32_t* p, int, int) { p[0] = 0xFF000000; }); c.get_pixels(); }}) {
        auto packed = decoded();
        packed->dropPixels();
        auto held = decoded();
        for (auto& c : {packed, held}) {
            change(*c);
            const std::vector<uint32_t> now = pixels(*c);
            c->dropPixels();
            EXPECT_FALSE(c->isPacked());
            EXPECT_EQ(pixels(*c), now);
        }
    }
    // Pixels no data was kept for stay.
    auto alone = BitmapData::fromPngBytes(*png).bitmapData;
    alone->dropPixels();
    EXPECT_FALSE(alone->isPacked());
    EXPECT_EQ(pixels(*alone), expected);
}

// A copy into pixels not made yet gives what the same copy into made ones gives, whether it
// covers the whole bitmap or not, for every mix of transparent and opaque bitmaps.
TEST(BitmapData, CopyIntoUnmadePixelsMatchesACopyIntoMadeOnes) {
    struct Case {
        bool srcTransparent, dstTransparent;
        Rectangle rect;
        Point at;
    };
    // Covers each mix of source and destination transparency, a copy narrower than the bitmap, and
    // a copy shifted by one column.
    const Case cases[] = {
        {true, true, Rectangle(0, 0, 3, 2), Point()},   {false, true, Rectangle(0, 0, 3, 2), Point()},
        {true, false, Rectangle(0, 0, 3, 2), Point()},  {true, true, Rectangle(0, 0, 2, 2), Point()},
        {true, true, Rectangle(0, 0, 3, 2), Point(1, 0)},
    };
    for (const Case& c : cases) {
        auto src = make(3, 2, 0, c.srcTransparent);
        src->setPixel32(0, 0, 0x80112233);
        src->setPixel32(2, 1, 0x00FFFFFF);
        src->setPixel32(1, 0, 0xFF445566);
        auto unmade = make(3, 2, 0x40AABBCC, c.dstTransparent);
        auto made = make(3, 2, 0x40AABBCC, c.dstTransparent);
        // Rewrites a pixel with its own value, which makes the pixels of made without changing any
        // of them.
        made->setPixel32(0, 0, made->getPixel32(0, 0));
        const uint64_t version = unmade->get_version();
        unmade->copyPixels(*src, c.rect, c.at);
        made->copyPixels(*src, c.rect, c.at);
        EXPECT_EQ(pixels(*unmade), pixels(*made));
        EXPECT_NE(unmade->get_version(), version);
        // A later write to the source must not show through the unmade copy.
        src->setPixel32(0, 0, 0xFF000000);
        EXPECT_EQ(pixels(*unmade), pixels(*made)) << "the copy shares no pixels with its source";
    }
}

TEST(BitmapData, APreparedLevelIsTakenOnceAndDroppedByAChange) {
    auto b = make(4, 4, 0xFFFFFFFF);
    // Stores ready-made pixels for two numbered levels, each with its own size.
    b->setPreparedLevel(1, 2, 2, std::vector<uint32_t>(4, 0xFF123456));
    b->setPreparedLevel(2, 1, 1, std::vector<uint32_t>(1, 0xFF654321));
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(b->takePreparedLevel(1, w, h, px));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(px, std::vector<uint32_t>(4, 0xFF123456));
    // A level can be taken only once, and level 0 was never set.
    EXPECT_FALSE(b->takePreparedLevel(1, w, h, px));
    EXPECT_FALSE(b->takePreparedLevel(0, w, h, px));
    b->setPixel32(0, 0, 0);
    // A write drops the untaken level 2 as well.
    EXPECT_FALSE(b->takePreparedLevel(2, w, h, px));
}

TEST(BitmapData, DisposedBitmapIsASafeEmptyObject) {
    auto live = make(2, 2, 0xFFFFFFFF);
    auto b = make(2, 2, 0xFFFFFFFF);
    b->textureSlot().handle = std::make_shared<int>(1);
    b->dispose();
    // A second dispose is allowed.
    b->dispose();
    EXPECT_TRUE(b->isDisposed());
    EXPECT_EQ(b->get_width(), 0);
    EXPECT_TRUE(b->get_rect().isEmpty());
    EXPECT_EQ(b->get_pixels(), nullptr);
    EXPECT_EQ(b->textureSlot().handle, nullptr);
    EXPECT_EQ(b->getPixel32(0, 0), 0u);
    // Writes into it do nothing.
    b->setPixel32(0, 0, 1);
    b->fillRect(Rectangle(0, 0, 2, 2), 1);
    b->copyPixels(*live, live->get_rect(), Point());
    b->draw(*live);
    b->colorTransform(Rectangle(0, 0, 2, 2), ColorTransform());
    EXPECT_EQ(b->getPixel32(0, 0), 0u);
    // Reading from it draws nothing.
    live->copyPixels(*b, Rectangle(0, 0, 2, 2), Point(), b.get(), nullptr, true);
    live->draw(*b);
    EXPECT_EQ(pixels(*live), std::vector<uint32_t>(4, 0xFFFFFFFF));
    EXPECT_EQ(b->clone()->get_width(), 0);
    EXPECT_TRUE(b->encodePng().empty());
    std::string error;
    // Saving fails with an error that mentions disposal.
    EXPECT_FALSE(b->savePng("/nonexistent/never.png", &error));
    EXPECT_NE(error.find("disposed"), std::string::npos) << error;
}

} // namespace
