#pragma once
// An atlas of named regions, usually read from an XML sprite sheet:
//
//   <sheet imagePath="graphics/sheet.png">
//     <sprite n="hero" x="0" y="0" w="32" h="48" r="y"/>
//     ...
//   </sheet>
//
// The first element is the sheet (any tag); "imagePath" is the asset name of the image, pooled
// under that name. Each element child is one region: "x", "y", "w" (or "width"), "h" (or
// "height"), "n" (or "name", required) and "r" ("y" exactly: stored turned a quarter turn).
// Numbers read as integers up to the first character that cannot continue them ("12.7" is 12,
// "0x10" is 16, "abc" is 0). A missing width or height carries over from the element before.
#include <map>
#include <memory>
#include <string>

#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasRegion.hpp"

namespace cg {

class TextureAtlas : public Atlas {
public:
    // source may be null: regions are then made without a parent and draw nothing.
    explicit TextureAtlas(AtlasData::Ptr source);

    // The region of that name; an unknown name throws
    // "Region has not been defined yet \"<name>\".".
    virtual std::shared_ptr<AtlasRegion> getRegion(const std::string& name) const;
    // A new region over a copy of rect, stored under name (replacing any earlier one).
    virtual std::shared_ptr<AtlasRegion> defineRegion(const std::string& name,
                                                      const fw::Rectangle& rect,
                                                      const fw::Point* center = nullptr);

    // Reads the sprite sheet whose text is the asset `file`. Throws fw::Error naming the file
    // when it is missing, is not well-formed XML, has no sheet element or no "imagePath"; throws
    // "Unable to find the region's name." for a region with neither "n" nor "name". An image that
    // cannot be loaded gives an atlas whose regions draw nothing. Writes CGR::rect.
    static std::shared_ptr<TextureAtlas> loadTexturePacker(const std::string& file);
    // The same from the XML text itself; `file` only names it in errors.
    static std::shared_ptr<TextureAtlas> parseTexturePacker(const std::string& xml,
                                                            const std::string& file);

    const std::map<std::string, std::shared_ptr<AtlasRegion>>& get_regions() const {
        return _regions;
    }

private:
    std::map<std::string, std::shared_ptr<AtlasRegion>> _regions;
};

} // namespace cg
