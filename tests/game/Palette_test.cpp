// Every text of the game is readable in every palette: at least 2.5:1 (relative-luminance
// contrast) against what it is drawn on, and a lit number at least 2:1 against the piece it
// lights up on. The colours are taken as the game assigns them: which palette colour each text
// and its ground use, in dark palettes and in the light one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/Palette.hpp"

namespace {

double luminance(int rgb) {
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) +
           0.0722 * channel(rgb & 0xFF);
}

double contrast(int a, int b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Contrast, MatchesTheUsualMeasure) {
    EXPECT_NEAR(contrast(0x000000, 0xFFFFFF), 21, 1e-9);
    EXPECT_NEAR(contrast(0x777777, 0xFFFFFF), 4.48, 0.01);
    EXPECT_EQ(contrast(0x123456, 0x123456), 1);
}

struct Pair {
    const char* what;
    int ink;
    int ground;
    double floor;
};

TEST(Contrast, EveryTextIsReadableInEveryPalette) {
    for (size_t i = 0; i < nb::PALETTES.size(); ++i) {
        const nb::Palette& p = nb::PALETTES[i];
        const int unlit = p.dark ? p.bgColor : p.numberColorShadow;
        const Pair pairs[] = {
            {"score, title and high score", p.numberColor, p.bgColor, 2.5},
            {"combo, tutorial and game over", p.highlightColor, p.bgColor, 2.5},
            {"tap to pause and best score", p.dark ? p.highlightColorShadow : p.highlightColor, p.bgColor, 2.5},
            {"number on a piece", unlit, p.numberColor, 2.5},
            {"number on a matched piece", p.bgColor, p.highlightColor, 2.5},
            {"button caption", p.dark ? p.bgColor : p.numberColorShadow, p.numberColor, 2.5},
            {"lit number on its piece", p.highlightColor, p.numberColor, 2},
            {"lit number beside an unlit one", p.highlightColor, unlit, 2},
        };
        for (const Pair& pair : pairs)
            EXPECT_GE(contrast(pair.ink, pair.ground), pair.floor) << "palette " << i << ": " << pair.what;
        // Lighting a number makes it stand out, not sink back.
        EXPECT_GT(luminance(p.highlightColor), luminance(unlit)) << "palette " << i;
    }
}

} // namespace
