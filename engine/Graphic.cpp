#include "engine/Graphic.hpp"

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "platform/Error.hpp"

namespace cg {

Graphic::Graphic() = default;
Graphic::~Graphic() = default;

const fw::PropertyTable& Graphic::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Graphic", &fw::Reflective::staticTable());
        t.declare<Graphic>("active", [](const Graphic& g) { return g.active; },
                           [](Graphic& g, bool v) { g.active = v; });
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

SourceHooks& sourceHooks() {
    static SourceHooks hooks;
    return hooks;
}

namespace {

BitmapDataPtr loadBitmap(const std::string& path) {
    BitmapDataPtr bitmap = CGR::getBitmap(path);
    if (!bitmap) fw::throwError("Could not load the image asset \"" + path + "\".");
    return bitmap;
}

template <class Fn>
const Fn& hook(const Fn& fn, const std::string& what) {
    if (!fn) fw::throwError("No texture atlas support is connected to make " + what + ".");
    return fn;
}

bool hardware() { return CGR::renderMode == RenderMode::HARDWARE; }

} // namespace

ImageType ImageType::fromString(const std::string& path) {
    if (!hardware()) return ImageType(Type::Left(loadBitmap(path)));
    const SourceHooks& h = sourceHooks();
    const auto& make = hook(h.regionFromPath, "an image from \"" + path + "\"");
    BitmapDataPtr bitmap;
    if (!(h.hasPooledAtlas && h.hasPooledAtlas(path))) bitmap = loadBitmap(path);
    return ImageType(Type::Right(make(path, bitmap)));
}

ImageType ImageType::fromBitmapData(const BitmapDataPtr& bitmap) {
    if (!hardware()) return ImageType(Type::Left(bitmap));
    return ImageType(Type::Right(hook(sourceHooks().regionFromBitmap, "an image")(bitmap)));
}

ImageType ImageType::fromAtlasRegion(const AtlasRegionPtr& region) {
    return ImageType(Type::Right(region));
}

ImageType ImageType::fromTileAtlas(const TileAtlasPtr& atlas) {
    return ImageType(Type::Right(hook(sourceHooks().regionOfTileAtlas, "an image")(atlas)));
}

TileType TileType::fromString(const std::string& path) {
    if (!hardware()) return TileType(Type::Left(loadBitmap(path)));
    const SourceHooks& h = sourceHooks();
    const auto& make = hook(h.tileAtlasFromPath, "a tile set from \"" + path + "\"");
    BitmapDataPtr bitmap;
    if (!(h.hasPooledAtlas && h.hasPooledAtlas(path))) bitmap = loadBitmap(path);
    return TileType(Type::Right(make(path, bitmap)));
}

TileType TileType::fromBitmapData(const BitmapDataPtr& bitmap) {
    if (!hardware()) return TileType(Type::Left(bitmap));
    return TileType(Type::Right(hook(sourceHooks().tileAtlasFromBitmap, "a tile set")(bitmap)));
}

TileType TileType::fromTileAtlas(const TileAtlasPtr& atlas) { return TileType(Type::Right(atlas)); }

} // namespace cg
