/*
 * Builds a TextureAtlas of named regions from an XML sprite sheet. loadTexturePacker fetches the
 * text asset and passes it to parseTexturePacker. That function bounds the size, parses with
 * pugixml and finds the first element. It then makes an atlas over the image pooled under
 * "imagePath", with one region for each element child. Regions live in a map keyed by name, so
 * getRegion and defineRegion work on the same store, and parseLeadingInt reads every number
 * leniently.
 */
#include "engine/atlas/TextureAtlas.hpp"

#include <cctype>
#include <cstring>
#include <pugixml.hpp>

#include "engine/CGR.hpp"
#include "platform/Assets.hpp"
#include "platform/Error.hpp"
#include "platform/Excerpt.hpp"

namespace cg {

namespace {

// Sheets are small; this bounds what a damaged or hostile file can make the parser chew on.
constexpr size_t MAX_SHEET_BYTES = 16u << 20;

// Leading integer of the text: optional white space and sign, then decimal digits, or hex digits
// after "0x"; 0 when there is none. Saturates instead of overflowing.
int32_t parseLeadingInt(const char* s) {
    while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
    // The sign applies to hex as well: "-0x10" gives -16.
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int base = 10;
    // "0x" with no hex digits after it reads as 0.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    int64_t value = 0;
    for (;; ++s) {
        const int c = static_cast<unsigned char>(*s);
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        value = value * base + digit;
        // The cap at 2^32 keeps value * base inside int64 however many digits follow. It still
        // lies beyond the int32 range, so "99999999999" ends as INT32_MAX and "-99999999999" as
        // INT32_MIN.
        if (value > int64_t(1) << 32) value = int64_t(1) << 32;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

} // namespace

TextureAtlas::TextureAtlas(AtlasData::Ptr source) : Atlas(std::move(source)) {}

std::shared_ptr<AtlasRegion> TextureAtlas::getRegion(const std::string& name) const {
    // find, not operator[], so an unknown name is never inserted into the map.
    auto it = _regions.find(name);
    if (it == _regions.end())
        fw::throwError("Region has not been defined yet \"" + name + "\".");
    return it->second;
}

std::shared_ptr<AtlasRegion> TextureAtlas::defineRegion(const std::string& name,
                                                        const fw::Rectangle& rect,
                                                        const fw::Point*) {
    // If the atlas was made over null data, the region has no parent and draws nothing.
    auto region = std::make_shared<AtlasRegion>(_data, rect);
    // An earlier region under the same name leaves the map, but callers that still hold it can
    // keep drawing it.
    _regions[name] = region;
    return region;
}

std::shared_ptr<TextureAtlas> TextureAtlas::loadTexturePacker(const std::string& file) {
    std::optional<std::string> text = fw::Assets::getText(file);
    if (!text) fw::throwError("Cannot read the sprite sheet \"" + file + "\": no such text asset.");
    return parseTexturePacker(*text, file);
}

std::shared_ptr<TextureAtlas> TextureAtlas::parseTexturePacker(const std::string& xml,
                                                               const std::string& file) {
    // The size is checked before parsing, so an oversized text never reaches pugixml.
    if (xml.size() > MAX_SHEET_BYTES)
        fw::throwError("Cannot read the sprite sheet \"" + file + "\": the file is too large.");
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        // The message joins pugixml's description with an excerpt of the text near the offset
        // where parsing failed.
        fw::throwError("Cannot read the sprite sheet \"" + file + "\": " + parsed.description() + " " +
                       fw::excerptAt(xml, static_cast<size_t>(parsed.offset)) + ".");
    }
    // Declarations, comments and processing instructions before the root are skipped; only this
    // first element is read as the sheet.
    pugi::xml_node sheet = doc.first_child();
    while (sheet && sheet.type() != pugi::node_element) sheet = sheet.next_sibling();
    if (!sheet) fw::throwError("Cannot read the sprite sheet \"" + file + "\": it has no element.");
    pugi::xml_attribute imagePath = sheet.attribute("imagePath");
    if (!imagePath) {
        fw::throwError("Cannot read the sprite sheet \"" + file +
                       "\": its first element has no \"imagePath\".");
    }

    // The image is pooled under its path even if a region later fails to parse. A missing bitmap
    // gives null data, so the atlas is still built.
    auto atlas = std::make_shared<TextureAtlas>(AtlasDataType::fromString(imagePath.value()));
    // One shared rectangle is reused for every element. x and y are always rewritten, but width
    // and height keep the previous element's values when absent. On the first element they keep
    // whatever CGR::rect last held. defineRegion copies the rectangle, so reusing it is sound.
    fw::Rectangle& r = CGR::rect;
    for (pugi::xml_node e = sheet.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        // A missing attribute yields pugixml's empty value, which reads as 0.
        r.x = parseLeadingInt(e.attribute("x").value());
        r.y = parseLeadingInt(e.attribute("y").value());
        if (auto w = e.attribute("w")) r.width = parseLeadingInt(w.value());
        else if (auto w2 = e.attribute("width")) r.width = parseLeadingInt(w2.value());
        if (auto h = e.attribute("h")) r.height = parseLeadingInt(h.value());
        else if (auto h2 = e.attribute("height")) r.height = parseLeadingInt(h2.value());
        pugi::xml_attribute name = e.attribute("n");
        if (!name) name = e.attribute("name");
        // Throwing here drops the atlas and the regions made so far, and leaves CGR::rect holding
        // the last values read.
        if (!name) fw::throwError("Unable to find the region's name.");
        auto region = atlas->defineRegion(name.value(), r);
        pugi::xml_attribute rot = e.attribute("r");
        // The comparison is exact: "Y" or "yes" leaves the region unrotated.
        if (rot && std::strcmp(rot.value(), "y") == 0) region->rotated = true;
    }
    return atlas;
}

} // namespace cg
