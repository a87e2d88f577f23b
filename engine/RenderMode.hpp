#pragma once
// How the whole engine draws. CGR::renderMode holds the current mode; the screen, the scenes, the
// drawing helpers and every graphic branch on it.
#include <optional>
#include <string_view>

namespace cg {

enum class RenderMode {
    // Software: graphics blit into the screen's current buffer bitmap (CGR::buffer).
    BUFFER = 0,
    // Hardware (the default): graphics queue textured tiles per atlas, flushed into each scene's
    // sprite. No buffer bitmaps exist in this mode.
    HARDWARE = 1,
};

// The mode named "BUFFER" or "HARDWARE"; nullopt for any other text.
inline std::optional<RenderMode> renderModeFromName(std::string_view name) {
    if (name == "BUFFER") return RenderMode::BUFFER;
    if (name == "HARDWARE") return RenderMode::HARDWARE;
    return std::nullopt;
}

inline const char* renderModeName(RenderMode mode) {
    return mode == RenderMode::BUFFER ? "BUFFER" : "HARDWARE";
}

} // namespace cg
