/*
 * Holds text format fields that may each be unset, merges the set fields of one format into
 * another, and exposes every field through a reflective property table. A null value unsets a
 * field. The number fields accept numbers, booleans and strings, converting them with toNumber.
 * The string fields accept only strings, and any other kind of value throws.
 */
#include "platform/text/TextFormat.hpp"

#include <cmath>

namespace fw {

namespace {

template <class T>
Value opt(const std::optional<T>& v) {
    // An unset field reads as a null Value.
    return v ? Value(*v) : Value();
}

std::optional<int> intOf(const Value& v, const std::string& name) {
    if (v.is_null()) return std::nullopt;
    if (!(v.is_number() || v.is_boolean() || v.is_string())) throwError("Invalid value for field:" + name);
    // toNumber's result is converted with toInt.
    return toInt(toNumber(v));
}

std::optional<std::string> stringOf(const Value& v, const std::string& name) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) throwError("Invalid value for field:" + name);
    return v.get<std::string>();
}

} // namespace

TextFormat::TextFormat(std::optional<std::string> f, std::optional<int> s, std::optional<uint32_t> c)
    : font(std::move(f)), size(s), color(c) {}

// Only set fields of o are copied, so merge can never unset a field.
void TextFormat::merge(const TextFormat& o) {
    if (o.font) font = o.font;
    if (o.size) size = o.size;
    if (o.color) color = o.color;
    if (o.align) align = o.align;
    if (o.leading) leading = o.leading;
    if (o.letterSpacing) letterSpacing = o.letterSpacing;
}

bool TextFormat::operator==(const TextFormat& o) const {
    // Whether a field is set counts too: an unset size differs from a size set to 12.
    return font == o.font && size == o.size && color == o.color && align == o.align && leading == o.leading &&
           letterSpacing == o.letterSpacing;
}

bool TextFormat::hasField(const std::string& name) { return staticTable().has(name); }

const PropertyTable& TextFormat::staticTable() {
    static const PropertyTable table = [] {
        PropertyTable t("TextFormat", &Reflective::staticTable());
        t.declare<TextFormat>(
            "font", [](const TextFormat& f) { return opt(f.font); },
            [](TextFormat& f, const Value& v) { f.font = stringOf(v, "font"); });
        t.declare<TextFormat>(
            "size", [](const TextFormat& f) { return opt(f.size); },
            [](TextFormat& f, const Value& v) { f.size = intOf(v, "size"); });
        t.declare<TextFormat>(
            "color", [](const TextFormat& f) { return opt(f.color); },
            [](TextFormat& f, const Value& v) {
                auto c = intOf(v, "color");
                // Only the low 24 bits are kept: 0xFF336699 becomes 0x336699.
                f.color = c ? std::optional<uint32_t>(static_cast<uint32_t>(*c) & 0xFFFFFFu) : std::nullopt;
            });
        t.declare<TextFormat>(
            "align", [](const TextFormat& f) { return opt(f.align); },
            [](TextFormat& f, const Value& v) { f.align = stringOf(v, "align"); });
        t.declare<TextFormat>(
            "leading", [](const TextFormat& f) { return opt(f.leading); },
            [](TextFormat& f, const Value& v) { f.leading = intOf(v, "leading"); });
        t.declare<TextFormat>(
            "letterSpacing", [](const TextFormat& f) { return opt(f.letterSpacing); },
            [](TextFormat& f, const Value& v) {
                if (v.is_null()) {
                    f.letterSpacing = std::nullopt;
                    return;
                }
                if (!(v.is_number() || v.is_boolean() || v.is_string()))
                    throwError("Invalid value for field:letterSpacing");
                double d = toNumber(v);
                // A NaN or infinite spacing is stored as 0, not left unset.
                f.letterSpacing = std::isfinite(d) ? d : 0.0;
            });
        return t;
    }();
    return table;
}

} // namespace fw
