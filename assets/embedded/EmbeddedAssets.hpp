#pragma once
// The assets that travel inside the program: the console's icons and logo, the engine's default
// TrueType font, a strip image of that font and a preloader image. Each is reached through a
// named class record; making an instance decodes the embedded bytes anew (nothing is cached
// here; the engine's bitmap cache keeps decoded images).
#include <memory>
#include <string>
#include <vector>

#include "platform/Assets.hpp"

namespace fw { class BitmapData; }

namespace cg {

struct EmbeddedClass {
    std::string id;           // asset id, e.g. "graphics/debug/console_play.png"
    std::string className;    // "__ASSET__" + id lower-cased with "/" and "." turned into "_"
    std::string resourceName; // name in the resource table; "" for a class that carries no data
    fw::AssetType type;
};

class EmbeddedAssets {
public:
    static constexpr const char* DEFAULT_FONT_ID = "font/cinder_pixel.ttf";
    static constexpr const char* DEFAULT_FONT_NAME = "cinderpixel Regular";
    static constexpr const char* GAME_FONT_CLASS = "__ASSET__font_cozy_ttf";

    // The eleven embedded ids in the order the asset library enters them.
    static const std::vector<EmbeddedClass>& classes();
    // The record of a class name or of an id; null when none.
    static const EmbeddedClass* byClassName(const std::string& className);
    static const EmbeddedClass* byId(const std::string& id);

    // The class name rule: "__ASSET__" + lower-cased id with every "/" and "." as "_".
    static std::string classNameForId(const std::string& id);

    // A new bitmap decoded from the class's resource. The size is the image's, whatever
    // width and height are asked for. Throws fw::Error "Invalid Cast" for a class that is not an
    // image, and an error naming the resource when its bytes are missing or do not decode.
    static std::shared_ptr<fw::BitmapData> newBitmap(const std::string& className, int width = 0,
                                                     int height = 0, bool transparent = true,
                                                     uint32_t fillColor = 0xFFFFFFFF);
    // A new font of a font class: the embedded default font carries its bytes; the game font
    // class only names the file "font/cozy.ttf" ("cozy Regular"). "Invalid Cast" otherwise.
    static std::shared_ptr<fw::FontAsset> newFont(const std::string& className);
};

} // namespace cg
