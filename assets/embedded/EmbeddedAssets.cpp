/*
 * Builds the fixed records of the embedded classes and makes a new bitmap or font from a class
 * name out of the compiled-in resource bytes. classes() is built once, on first use. byClassName
 * and byId search it in order, and byClassName also answers the game font class, which lies
 * outside the list. newBitmap and newFont look up the record, check its kind, fetch the bytes from
 * ResourceTable and decode them again on every call.
 */
#include "assets/embedded/EmbeddedAssets.hpp"

#include <cctype>

#include "assets/embedded/ResourceTable.hpp"
#include "platform/ByteArray.hpp"
#include "platform/Error.hpp"
#include "platform/display/BitmapData.hpp"

namespace cg {

namespace {

// The resource name is the class name with a prefix, so the two cannot drift apart. For example,
// "a/b.png" gives "__ASSET__a_b_png" and then "__ASSET__:bitmap___ASSET__a_b_png".
EmbeddedClass bitmapClass(const std::string& id) {
    std::string className = EmbeddedAssets::classNameForId(id);
    return {id, className, "__ASSET__:bitmap_" + className, fw::AssetType::IMAGE};
}

// The game font carries no resource, so its resource name is empty. It stays out of classes(), so
// it is neither listed nor found by byId; only byClassName reaches it.
const EmbeddedClass& gameFontClass() {
    static const EmbeddedClass c{"font/cozy.ttf", EmbeddedAssets::GAME_FONT_CLASS, "",
                                 fw::AssetType::FONT};
    return c;
}

} // namespace

const std::vector<EmbeddedClass>& EmbeddedAssets::classes() {
    // The lambda runs once, under C++'s thread-safe initialisation of local statics. It enters
    // nine pictures, then the default font, then the font's strip image: eleven records in the
    // order the library enters them.
    static const std::vector<EmbeddedClass> all = [] {
        std::vector<EmbeddedClass> v;
        for (const char* id : {"graphics/debug/console_debug.png", "graphics/debug/console_hidden.png",
                               "graphics/debug/console_logo.png", "graphics/debug/console_output.png",
                               "graphics/debug/console_pause.png", "graphics/debug/console_play.png",
                               "graphics/debug/console_step.png", "graphics/debug/console_visible.png",
                               "graphics/preloader/cindergrid.png"})
            v.push_back(bitmapClass(id));
        std::string fontClass = classNameForId(DEFAULT_FONT_ID);
        v.push_back({DEFAULT_FONT_ID, fontClass, "EMBED_font_" + fontClass, fw::AssetType::FONT});
        v.push_back(bitmapClass("font/cinder_pixel.ttf.png"));
        return v;
    }();
    return all;
}

const EmbeddedClass* EmbeddedAssets::byClassName(const std::string& className) {
    for (const EmbeddedClass& c : classes())
        if (c.className == className) return &c;
    // This is checked only after the list has no match.
    if (className == GAME_FONT_CLASS) return &gameFontClass();
    return nullptr;
}

const EmbeddedClass* EmbeddedAssets::byId(const std::string& id) {
    // Only the listed records are searched, so the game font's id "font/cozy.ttf" gives null here.
    for (const EmbeddedClass& c : classes())
        if (c.id == id) return &c;
    return nullptr;
}

// For example, "Gfx/A.PNG" gives "__ASSET__gfx_a_png". Ids that differ only in "/" versus "." or
// in case share a name, and byClassName then returns the first of them.
std::string EmbeddedAssets::classNameForId(const std::string& id) {
    std::string name = "__ASSET__";
    for (char ch : id) {
        if (ch == '/' || ch == '.')
            name += '_';
        else
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return name;
}

std::shared_ptr<fw::BitmapData> EmbeddedAssets::newBitmap(const std::string& className, int width,
                                                          int height, bool transparent,
                                                          uint32_t fillColor) {
    const EmbeddedClass* c = byClassName(className);
    // An unknown class name throws the same "Invalid Cast" as a class of another kind.
    if (!c || c->type != fw::AssetType::IMAGE) throw fw::Error("Invalid Cast");
    auto bytes = ResourceTable::lookup(c->resourceName);
    if (!bytes) throw fw::Error("Missing embedded resource \"" + c->resourceName + "\"");
    // The image's own size wins over the requested one, whatever was asked.
    fw::BitmapDataResult decoded = fw::BitmapData::fromPngBytes(bytes->data(), bytes->size());
    if (!decoded)
        throw fw::Error("Cannot decode embedded resource \"" + c->resourceName +
                        "\": " + decoded.error);
    return decoded.bitmapData;
}

std::shared_ptr<fw::FontAsset> EmbeddedAssets::newFont(const std::string& className) {
    const EmbeddedClass* c = byClassName(className);
    if (!c || c->type != fw::AssetType::FONT) throw fw::Error("Invalid Cast");
    auto font = std::make_shared<fw::FontAsset>();
    if (c->resourceName.empty()) {
        // The game's font only names its file; the manifest supplies it.
        font->fontName = "cozy Regular";
        font->path = "font/cozy.ttf";
        return font;
    }
    // Only the default font gets here, and its bytes are copied into the font's own ByteArray.
    auto bytes = ResourceTable::lookup(c->resourceName);
    if (!bytes) throw fw::Error("Missing embedded resource \"" + c->resourceName + "\"");
    font->fontName = DEFAULT_FONT_NAME;
    font->bytes = std::make_shared<fw::ByteArray>(bytes->data(), bytes->size());
    return font;
}

} // namespace cg
