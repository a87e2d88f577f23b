#pragma once
// How a drawn pixel combines with the pixel beneath it. Only NORMAL, ADD, MULTIPLY, SCREEN and
// INVERT change the result; every other mode draws as NORMAL. The SDL renderer has no INVERT and
// draws display objects in that mode as NORMAL; the software paths (BitmapData.draw, the
// rasteriser) apply it.
#include <cstdint>
#include <string>

namespace fw {

enum class BlendMode : uint8_t {
    NORMAL,
    ADD,
    ALPHA,
    DARKEN,
    DIFFERENCE,
    ERASE,
    HARDLIGHT,
    INVERT,
    LAYER,
    LIGHTEN,
    MULTIPLY,
    OVERLAY,
    SCREEN,
    SUBTRACT,
};

// The mode a renderer actually applies: NORMAL for every mode it does not implement.
inline BlendMode effectiveBlendMode(BlendMode mode) {
    switch (mode) {
        case BlendMode::ADD:
        case BlendMode::MULTIPLY:
        case BlendMode::SCREEN:
        case BlendMode::INVERT:
            return mode;
        default:
            return BlendMode::NORMAL;
    }
}

// Lower-case names ("normal", "add", ...) for messages and property tables.
inline const char* blendModeName(BlendMode mode) {
    switch (mode) {
        case BlendMode::NORMAL: return "normal";
        case BlendMode::ADD: return "add";
        case BlendMode::ALPHA: return "alpha";
        case BlendMode::DARKEN: return "darken";
        case BlendMode::DIFFERENCE: return "difference";
        case BlendMode::ERASE: return "erase";
        case BlendMode::HARDLIGHT: return "hardlight";
        case BlendMode::INVERT: return "invert";
        case BlendMode::LAYER: return "layer";
        case BlendMode::LIGHTEN: return "lighten";
        case BlendMode::MULTIPLY: return "multiply";
        case BlendMode::OVERLAY: return "overlay";
        case BlendMode::SCREEN: return "screen";
        case BlendMode::SUBTRACT: return "subtract";
    }
    return "normal";
}

} // namespace fw
