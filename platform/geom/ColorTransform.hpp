/*
 * Recolours pixels per channel as value times multiplier plus offset, with an identity test, a
 * flat-colour setter and composition with another transform.
 */
#pragma once
#include <cstdint>

namespace fw {

// Per-channel multiply then offset; offsets are in 0..255 units.
struct ColorTransform {
    double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
    double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;

    ColorTransform() = default;
    ColorTransform(double rm, double gm, double bm, double am,
                   double ro = 0, double go = 0, double bo = 0, double ao = 0)
        : redMultiplier(rm), greenMultiplier(gm), blueMultiplier(bm), alphaMultiplier(am),
          redOffset(ro), greenOffset(go), blueOffset(bo), alphaOffset(ao) {}

    bool isIdentity() const {
        return redMultiplier == 1 && greenMultiplier == 1 && blueMultiplier == 1 && alphaMultiplier == 1 &&
               redOffset == 0 && greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
    }
    // Sets the offsets to a colour and the colour multipliers to 0.
    void set_color(uint32_t rgb) {
        // Alpha is left alone: with 0x336699 the offsets become 51, 102 and 153, and any channel
        // value maps to them, whatever the alpha.
        redMultiplier = greenMultiplier = blueMultiplier = 0;
        redOffset = (rgb >> 16) & 0xFF; greenOffset = (rgb >> 8) & 0xFF; blueOffset = rgb & 0xFF;
    }
    void concat(const ColorTransform& o) {
        // Applies o first and this one after: o's offsets are scaled by this transform's
        // multipliers before those are changed. For a multiplier of 0.5 and o's offset of 20, 10
        // is added to the offset.
        redOffset += o.redOffset * redMultiplier;   greenOffset += o.greenOffset * greenMultiplier;
        blueOffset += o.blueOffset * blueMultiplier; alphaOffset += o.alphaOffset * alphaMultiplier;
        redMultiplier *= o.redMultiplier; greenMultiplier *= o.greenMultiplier;
        blueMultiplier *= o.blueMultiplier; alphaMultiplier *= o.alphaMultiplier;
    }
};

} // namespace fw
