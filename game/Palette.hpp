#pragma once
// The game's nine colour palettes, numbered 0 to 8. Every text reaches 2.5:1 against what it is
// drawn on and a lit number 2:1 against its piece, the latter for colour-blind eyes too
// (tests/game/Palette_test.cpp): palettes 6 to 8 were darkened, lightened or shifted just enough
// for that.
#include <array>

namespace nb {

struct Palette {
    int bgColor;
    int numberColor;
    int highlightColor;
    int numberColorShadow;
    int highlightColorShadow;
    bool dark;
};

inline constexpr std::array<Palette, 9> PALETTES = {{
    {0x371536, 0xB78C86, 0xFFD4FA, 0x8F537D, 0xCA9CCD, true},
    {0x1D0B27, 0x37AC7D, 0xC5F88C, 0x256E6A, 0x7DA762, true},
    {0x2C151C, 0x625E7D, 0x4EC1D1, 0x4F3549, 0x618EAE, true},
    {0x25242E, 0xEEF4E4, 0xFF6896, 0xB0BAAC, 0x9C4C9F, true},
    {0x281818, 0x436559, 0xDB9D71, 0x3B3B43, 0x808854, true},
    {0x07273D, 0x90A39A, 0xF2FFE8, 0x767684, 0xD3EBDB, true},
    {0xD88E85, 0xB70942, 0xFFFBF6, 0xFA6769, 0x994315, true},
    {0x5C6A80, 0xA2B5CE, 0xF2FFFE, 0x3A70A1, 0x8AD0E8, false},
    {0x000C12, 0xE7DEB5, 0xCE8A00, 0xA89782, 0xE87A0F, true},
}};

} // namespace nb
