#pragma once
// The base of everything an entity draws, and the small source types that say where a graphic's
// pixels come from.
//
// A graphic is drawn by its entity (Entity::render) at the entity's position plus the graphic's
// own offset (x, y), or at its offset alone when `relative` is false, minus the camera times the
// scroll factors. `blit` picks the render path: true draws into a bitmap (`render`), false queues
// tiles into the atlas batches (`renderAtlas`). Concrete graphics set it from the kind of their
// source. Graphics are shared (std::shared_ptr); an entity refers to its graphic, it does not
// copy it.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Fwd.hpp"
#include "platform/Properties.hpp"
#include "platform/geom/Point.hpp"

namespace cg {

class Graphic : public fw::Reflective {
public:
    Graphic();
    ~Graphic() override;

    Graphic(const Graphic&) = delete;
    Graphic& operator=(const Graphic&) = delete;

    // By name: active, visible, x, y, scrollX, scrollY, relative, blit.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    // The most-derived class name ("Graphic", "Image", "Graphiclist", ...). Every subclass sets it
    // in its constructor.
    const std::string& get_class() const { return _class; }

    // (The fields read by every draw come first and together, the class name last.)
    // The scene calls update() each step only while active is true (a new graphic is inactive).
    bool active = false;
    // Drawn at the entity's position plus (x, y) when true, at (x, y) alone when false.
    bool relative = true;
    // Render path: true = software (render into a bitmap), false = hardware (renderAtlas).
    bool blit = false;

private:
    // With the flags above: every draw reads it.
    bool _visible = true;

public:
    // Offset from the draw position, in pixels. Read and written through the accessors below by
    // the property tweens; plain reads of the fields are fine elsewhere.
    double x = 0;
    double y = 0;
    // Camera factors: 0 pins the graphic to the screen, 1 moves it with the world.
    double scrollX = 1;
    double scrollY = 1;

    // Plain field access: every draw reads it, and nothing needs to intercept it.
    bool get_visible() const { return _visible; }
    bool set_visible(bool value) { return _visible = value; }
    // The offset x and y, through the accessors that property tweens use.
    virtual double get_x() const;
    virtual double set_x(double value);
    virtual double get_y() const;
    virtual double set_y(double value);

    // Per-step hook; empty here.
    virtual void update();
    // Releases what the graphic owns; empty here.
    virtual void destroy();
    // Software drawing into target at point under camera. Both points are caller-owned scratch
    // values that the graphic may change; they hold nothing the caller needs afterwards.
    virtual void render(fw::BitmapData& target, fw::Point& point, fw::Point& camera);
    // Hardware drawing: queues tiles into the atlas batches. The layer has no effect of its own;
    // depth is submission order.
    virtual void renderAtlas(int32_t layer, fw::Point& point, fw::Point& camera);
    // Stops its update (active = false): an animation holds its frame.
    virtual void pause();
    // Starts its update again (active = true).
    virtual void resume();

protected:
    // Scratch point for the drawing arithmetic of subclasses.
    fw::Point _point;
    std::string _class = "Graphic";  // get_class: set it in a subclass's constructor
};

// A two-case value: Left (index 0) or Right (index 1), each carrying one value.
template <class L, class R>
class Either {
public:
    static Either Left(L value) { return Either(std::in_place_index<0>, std::move(value)); }  // a Left
    static Either Right(R value) { return Either(std::in_place_index<1>, std::move(value)); }  // a Right

    // 0 for Left, 1 for Right.
    std::size_t index() const { return _value.index(); }
    bool isLeft() const { return _value.index() == 0; }  // it carries a Left
    bool isRight() const { return _value.index() == 1; }  // it carries a Right
    // The carried value; reading the other case throws std::bad_variant_access.
    const L& left() const { return std::get<0>(_value); }
    const R& right() const { return std::get<1>(_value); }  // the same, for a Right

private:
    template <std::size_t I, class V>
    Either(std::in_place_index_t<I> tag, V&& v) : _value(tag, std::forward<V>(v)) {}

    std::variant<L, R> _value;
};

using BitmapDataPtr = std::shared_ptr<fw::BitmapData>;
using AtlasRegionPtr = std::shared_ptr<AtlasRegion>;
using TileAtlasPtr = std::shared_ptr<TileAtlas>;

// Where an image's pixels come from: a bitmap (software path) or an atlas region (hardware path).
// Converts implicitly from an asset path, a bitmap, a region or a tile atlas (its region 0); an
// asset path or bitmap becomes a bitmap in BUFFER mode and an atlas region in HARDWARE mode.
// Throws fw::Error naming the path when the asset cannot be loaded.
class ImageType {
public:
    using Type = Either<BitmapDataPtr, AtlasRegionPtr>;  // a bitmap (Left) or a region (Right)

    // From the source itself, or through the conversions below.
    ImageType(Type type) : _type(std::move(type)) {}
    ImageType(const std::string& path) : ImageType(fromString(path)) {}  // fromString
    ImageType(const char* path) : ImageType(fromString(path)) {}  // fromString
    ImageType(const BitmapDataPtr& bitmap) : ImageType(fromBitmapData(bitmap)) {}  // fromBitmapData
    ImageType(const AtlasRegionPtr& region) : ImageType(fromAtlasRegion(region)) {}  // fromAtlasRegion
    ImageType(const TileAtlasPtr& atlas) : ImageType(fromTileAtlas(atlas)) {}  // fromTileAtlas

    static ImageType _new(Type type) { return ImageType(std::move(type)); }  // ImageType(type)
    // The asset's bitmap in BUFFER mode, else a region of the asset's atlas (one per path, shared
    // by every image of it); throws naming the path when it cannot be loaded.
    static ImageType fromString(const std::string& path);
    // The bitmap itself in BUFFER mode, else a region of a new atlas made from it.
    static ImageType fromBitmapData(const BitmapDataPtr& bitmap);
    static ImageType fromAtlasRegion(const AtlasRegionPtr& region);  // the region itself
    static ImageType fromTileAtlas(const TileAtlasPtr& atlas);  // the atlas's region 0

    const Type& get_type() const { return _type; }  // the source

private:
    Type _type;
};

// Where a tile set's pixels come from: a bitmap (software path) or a tile atlas (hardware path).
// Same conversion rules and errors as ImageType.
class TileType {
public:
    using Type = Either<BitmapDataPtr, TileAtlasPtr>;  // a bitmap (Left) or a tile atlas (Right)

    // From the source itself, or through the conversions below.
    TileType(Type type) : _type(std::move(type)) {}
    TileType(const std::string& path) : TileType(fromString(path)) {}  // fromString
    TileType(const char* path) : TileType(fromString(path)) {}  // fromString
    TileType(const BitmapDataPtr& bitmap) : TileType(fromBitmapData(bitmap)) {}  // fromBitmapData
    TileType(const TileAtlasPtr& atlas) : TileType(fromTileAtlas(atlas)) {}  // fromTileAtlas

    static TileType _new(Type type) { return TileType(std::move(type)); }  // TileType(type)
    // The asset's bitmap in BUFFER mode, else a tile atlas over the asset's shared atlas; throws
    // naming the path when it cannot be loaded.
    static TileType fromString(const std::string& path);
    // The bitmap itself in BUFFER mode, else a tile atlas made from it.
    static TileType fromBitmapData(const BitmapDataPtr& bitmap);
    static TileType fromTileAtlas(const TileAtlasPtr& atlas);  // the atlas itself

    const Type& get_type() const { return _type; }  // the source
    // The asset path it was made from (fromString); "" for a source made in code. Errors about
    // the source's shape name it: a strip that does not fit its frames is damaged content.
    const std::string& path() const { return _path; }

private:
    Type _type;
    std::string _path;
};

// Collision types that block movement: one type name, or a list of names. A default-constructed
// SolidType is "none" (isNone()), which blocks nothing and skips the per-pixel probes.
class SolidType {
public:
    using Type = Either<std::string, std::vector<std::string>>;  // one name (Left) or a list (Right)

    SolidType() = default;  // none
    SolidType(Type type) : _type(std::move(type)) {}  // one name or a list
    SolidType(const std::string& name) : _type(Type::Left(name)) {}  // one type name
    SolidType(const char* name) : _type(Type::Left(name)) {}  // one type name
    SolidType(const std::vector<std::string>& names) : _type(Type::Right(names)) {}  // a list of names
    // A list of names: {"wall", "door"}.
    SolidType(std::initializer_list<std::string> names)
        : _type(Type::Right(std::vector<std::string>(names))) {}

    static SolidType _new(Type type) { return SolidType(std::move(type)); }  // SolidType(type)
    static SolidType fromLeft(const std::string& name) { return SolidType(Type::Left(name)); }  // one name
    // A list of names.
    static SolidType fromRight(const std::vector<std::string>& names) {
        return SolidType(Type::Right(names));
    }

    bool isNone() const { return _type.index() == 0; }  // blocks nothing
    // The wrapped value; throws std::bad_variant_access for "none".
    const Type& get_type() const { return std::get<1>(_type); }

private:
    std::variant<std::monostate, Type> _type;
};


} // namespace cg
