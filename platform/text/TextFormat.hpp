#pragma once
// Character formatting of a text field. Every field may be unset (null): an unset field takes the
// value from the format underneath when formats are applied to a text range.
//
// Fields, readable and writable by name: `font` (font name, String), `size` (pixels, Int),
// `color` (0xRRGGBB, Int), `align` ("left", "right", "center" or "justify"), `leading` (extra
// pixels between lines, Int), `letterSpacing` (extra pixels after each character, Float).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Properties.hpp"
#include "platform/Value.hpp"

namespace fw {

struct TextFormatAlign {
    static constexpr const char* LEFT = "left";
    static constexpr const char* RIGHT = "right";
    static constexpr const char* CENTER = "center";
    static constexpr const char* JUSTIFY = "justify";
};

class TextFormat : public Reflective {
public:
    TextFormat() = default;
    TextFormat(std::optional<std::string> font, std::optional<int> size = std::nullopt,
               std::optional<uint32_t> color = std::nullopt);

    std::optional<std::string> font;
    std::optional<int> size;
    std::optional<uint32_t> color;
    std::optional<std::string> align;
    std::optional<int> leading;
    std::optional<double> letterSpacing;

    // Copies every field set in `over` onto this format.
    void merge(const TextFormat& over);
    // Field by field (the reflection base holds no state of its own).
    bool operator==(const TextFormat& o) const;

    // Whether a TextFormat has a field of this name.
    static bool hasField(const std::string& name);

    static const PropertyTable& staticTable();
    const PropertyTable& propertyTable() const override { return staticTable(); }
};

} // namespace fw
