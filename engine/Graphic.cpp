/*
 * Implements the Graphic base class's property table and empty hooks, and the factories that turn
 * an asset path, bitmap, atlas region or tile atlas into an image or tile source. Each factory
 * checks the global render mode. In BUFFER mode a path or bitmap stays a bitmap (Left); in
 * HARDWARE mode it becomes an atlas region or tile atlas (Right). Path-based sources first look
 * for an atlas already registered under that path. Bitmap-based sources get a new atlas on each
 * call.
 */
#include "engine/Graphic.hpp"

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "engine/atlas/TileAtlas.hpp"
#include "platform/Error.hpp"

namespace cg {

Graphic::Graphic() = default;
Graphic::~Graphic() = default;

const fw::PropertyTable& Graphic::staticTable() {
    // Built once, on the first call, as a function-local static, with the Reflective table as its
    // parent.
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Graphic", &fw::Reflective::staticTable());
        t.declare<Graphic>("active", [](const Graphic& g) { return g.active; },
                           [](Graphic& g, bool v) { g.active = v; });
        // The properties visible, x and y go through the accessors, so a subclass that overrides
        // the virtual get_x or set_x is seen by property tweens. The other entries read and write
        // the fields directly.
        t.declare<Graphic>("visible", &Graphic::get_visible, &Graphic::set_visible);
        t.declare<Graphic>("x", &Graphic::get_x, &Graphic::set_x);
        t.declare<Graphic>("y", &Graphic::get_y, &Graphic::set_y);
        t.declare<Graphic>("scrollX", [](const Graphic& g) { return g.scrollX; },
                           [](Graphic& g, double v) { g.scrollX = v; });
        t.declare<Graphic>("scrollY", [](const Graphic& g) { return g.scrollY; },
                           [](Graphic& g, double v) { g.scrollY = v; });
        t.declare<Graphic>("relative", [](const Graphic& g) { return g.relative; },
                           [](Graphic& g, bool v) { g.relative = v; });
        t.declare<Graphic>("blit", [](const Graphic& g) { return g.blit; },
                           [](Graphic& g, bool v) { g.blit = v; });
        return t;
    }();
    return table;
}

double Graphic::get_x() const { return x; }
double Graphic::set_x(double value) { return x = value; }
double Graphic::get_y() const { return y; }
double Graphic::set_y(double value) { return y = value; }
void Graphic::update() {}
void Graphic::destroy() {}
void Graphic::render(fw::BitmapData&, fw::Point&, fw::Point&) {}
void Graphic::renderAtlas(int32_t, fw::Point&, fw::Point&) {}
void Graphic::pause() { active = false; }
void Graphic::resume() { active = true; }

namespace {

// Throws a resource error naming the path instead of returning null.
BitmapDataPtr loadBitmap(const std::string& path) {
    BitmapDataPtr bitmap = CGR::getBitmap(path);
    if (!bitmap) fw::throwResourceError("Could not load the image asset \"" + path + "\".");
    return bitmap;
}

bool hardware() { return CGR::renderMode == RenderMode::HARDWARE; }

// The pooled atlas of path, made from the bitmap (fetched only now) on first use.
AtlasData::Ptr pooledAtlas(const std::string& path) {
    // When an atlas is already registered under the path, it is returned without touching CGR.
    if (AtlasData::Ptr atlas = AtlasData::getAtlasDataByName(path)) return atlas;
    return AtlasData::create(loadBitmap(path), path);
}

} // namespace

ImageType ImageType::fromString(const std::string& path) {
    // Example: in BUFFER mode "hero.png" yields a Left bitmap; in HARDWARE mode it yields a Right
    // region of the atlas found or made under "hero.png".
    if (!hardware()) return ImageType(Type::Left(loadBitmap(path)));
    return ImageType(Type::Right(Atlas::loadImageAsRegion(pooledAtlas(path))));
}

ImageType ImageType::fromBitmapData(const BitmapDataPtr& bitmap) {
    if (!hardware()) return ImageType(Type::Left(bitmap));
    // The atlas is created without a name, so each call makes a new atlas, even for the same
    // bitmap.
    return ImageType(Type::Right(Atlas::loadImageAsRegion(AtlasData::create(bitmap))));
}

ImageType ImageType::fromAtlasRegion(const AtlasRegionPtr& region) {
    // The result is Right in either render mode; the region is not turned into a bitmap for BUFFER
    // mode.
    return ImageType(Type::Right(region));
}

ImageType ImageType::fromTileAtlas(const TileAtlasPtr& atlas) {
    if (!atlas) fw::throwError("Cannot make an image from a null tile atlas.");
    // Null is rejected before getRegion is called on it.
    return ImageType(Type::Right(atlas->getRegion(0)));
}

TileType TileType::fromString(const std::string& path) {
    TileType tiles = hardware() ? TileType(Type::Right(std::make_shared<TileAtlas>(pooledAtlas(path))))
                                : TileType(Type::Left(loadBitmap(path)));
    // Only this factory records the path; the other TileType factories leave it empty, so shape
    // errors about their sources name no asset.
    tiles._path = path;
    return tiles;
}

TileType TileType::fromBitmapData(const BitmapDataPtr& bitmap) {
    if (!hardware()) return TileType(Type::Left(bitmap));
    // As in ImageType::fromBitmapData, the new atlas is unnamed and is not shared between calls.
    return TileType(Type::Right(std::make_shared<TileAtlas>(AtlasData::create(bitmap))));
}

TileType TileType::fromTileAtlas(const TileAtlasPtr& atlas) { return TileType(Type::Right(atlas)); }

} // namespace cg
