// Every text of the game is readable in every palette: at least 2.5:1 (relative-luminance
// contrast) against what it is drawn on, and a lit number at least 2:1 against the piece it
// lights up on. The colours are taken as the game assigns them: which palette colour each text
// and its ground use, in dark palettes and in the light one. A lit number is what the player
// plays by, so it holds its floor for colour-blind players too: under simulated protanopia,
// deuteranopia and tritanopia (Machado, Oliveira and Fernandes 2009, severity 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "game/Palette.hpp"

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

constexpr Matrix NORMAL = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

struct Vision {
    const char* name;
    Matrix m; // applied to linear RGB
};

// The published matrices for a full deficiency.
constexpr Vision DEFICIENCIES[] = {
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

double luminance(int rgb, const Matrix& m = NORMAL) {
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double lin[3] = {channel((rgb >> 16) & 0xFF), channel((rgb >> 8) & 0xFF), channel(rgb & 0xFF)};
    double seen[3];
    for (int i = 0; i < 3; ++i)
        seen[i] = std::clamp(m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2], 0.0, 1.0);
    return 0.2126 * seen[0] + 0.7152 * seen[1] + 0.0722 * seen[2];
}

double contrast(int a, int b, const Matrix& m = NORMAL) {
    const double la = luminance(a, m), lb = luminance(b, m);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Contrast, MatchesTheUsualMeasure) {
    EXPECT_NEAR(contrast(0x000000, 0xFFFFFF), 21, 1e-9);
    EXPECT_NEAR(contrast(0x777777, 0xFFFFFF), 4.48, 0.01);
    EXPECT_EQ(contrast(0x123456, 0x123456), 1);
}

// Greys stay greys (each matrix's rows sum to 1); each deficiency shifts the colour its missing
// cones see; and an orange on a cream, a pale blue under a white, come out as the published
// matrices give them.
TEST(Contrast, SimulatedVisionMatchesThePublishedMatrices) {
    const Matrix& protanopia = DEFICIENCIES[0].m;
    const Matrix& deuteranopia = DEFICIENCIES[1].m;
    const Matrix& tritanopia = DEFICIENCIES[2].m;
    for (const Vision& v : DEFICIENCIES) {
        for (int grey : {0x000000, 0x777777, 0xFFFFFF})
            EXPECT_NEAR(luminance(grey, v.m), luminance(grey), 1e-5) << v.name;
    }
    EXPECT_NEAR(luminance(0xFF0000, protanopia), 0.1143, 1e-4);
    EXPECT_NEAR(luminance(0xFF0000, deuteranopia), 0.2784, 1e-4);
    EXPECT_NEAR(luminance(0x0000FF, tritanopia), 0.1275, 1e-4);
    EXPECT_NEAR(contrast(0xD48E03, 0xE7DEB5, deuteranopia), 1.899, 1e-3);
    EXPECT_NEAR(contrast(0xF2FFFE, 0x96BAD2, protanopia), 1.935, 1e-3);
    EXPECT_NEAR(contrast(0xF2FFFE, 0x96BAD2, tritanopia), 1.979, 1e-3);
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

TEST(Contrast, LitNumbersHoldTheirFloorForColourBlindPlayers) {
    for (size_t i = 0; i < nb::PALETTES.size(); ++i) {
        const nb::Palette& p = nb::PALETTES[i];
        const int unlit = p.dark ? p.bgColor : p.numberColorShadow;
        for (const Vision& v : DEFICIENCIES) {
            EXPECT_GE(contrast(p.highlightColor, p.numberColor, v.m), 2)
                << "palette " << i << ", " << v.name << ": lit number on its piece";
            EXPECT_GE(contrast(p.highlightColor, unlit, v.m), 2)
                << "palette " << i << ", " << v.name << ": lit number beside an unlit one";
            EXPECT_GT(luminance(p.highlightColor, v.m), luminance(unlit, v.m)) << "palette " << i << ", " << v.name;
        }
    }
}

} // namespace
