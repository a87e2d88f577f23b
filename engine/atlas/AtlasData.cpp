/*
 * Keeps a pool of named atlas data and batches tile draws per atlas until they go to the current
 * scene's sprite. One atlas is active at a time, and activating another first flushes the one
 * before, so draws from different atlases reach the graphics in the order they were queued. Tiles
 * collect as flat records in a plain and a smooth array, and quads collect in two lists; switching
 * between the two kinds flushes what was queued first. startScene names the target sprite and
 * clears it, and flushActive ends the frame's batch.
 */
#include "engine/atlas/AtlasData.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "engine/CGR.hpp"
#include "engine/Graphic.hpp"
#include "engine/Scene.hpp"
#include "engine/Screen.hpp"
#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasRegion.hpp"
#include "engine/atlas/TileAtlas.hpp"
#include "platform/Error.hpp"
#include "platform/display/Sprite.hpp"

namespace cg {

namespace {

constexpr int32_t TILE_RGB = fw::Tilesheet::TILE_RGB;
constexpr int32_t TILE_ALPHA = fw::Tilesheet::TILE_ALPHA;
// Mask of the render-flag bits that set_blend replaces.
constexpr int32_t BLEND_BITS = 0x70000;

// Built on first use; only named atlases enter it, one per name.
std::map<std::string, AtlasData::Ptr>& pool() {
    static std::map<std::string, AtlasData::Ptr> p;
    return p;
}

} // namespace

AtlasData::Ptr AtlasData::_active;
Scene* AtlasData::_scene = nullptr;
std::weak_ptr<fw::Sprite> AtlasData::_sprite;

AtlasData::AtlasData(const std::shared_ptr<fw::BitmapData>& bitmap, const std::string& name)
    : width(bitmap->get_width()),
      height(bitmap->get_height()),
      _name(name),
      _bitmap(bitmap),
      _tilesheet(bitmap) {}

AtlasData::~AtlasData() = default;

AtlasData::Ptr AtlasData::create(const std::shared_ptr<fw::BitmapData>& bitmap,
                                 const std::string& name, int32_t) {
    if (!bitmap) {
        fw::throwError(name.empty() ? std::string("Cannot create AtlasData from a null bitmap.")
                                    : "Cannot create AtlasData \"" + name + "\" from a null bitmap.");
    }
    // Names are unique in the pool; any number of unnamed atlases may exist.
    if (!name.empty() && pool().count(name)) {
        fw::throwError("Cannot cache duplicate AtlasData with the name \"" + name + "\"");
    }
    // std::make_shared needs a constructor it can call; the local subclass provides one.
    struct Made : AtlasData {
        Made(const std::shared_ptr<fw::BitmapData>& b, const std::string& n) : AtlasData(b, n) {}
    };
    Ptr atlas = std::make_shared<Made>(bitmap, name);
    if (!name.empty()) pool()[name] = atlas;
    return atlas;
}

std::string AtlasData::toString() const { return _name.empty() ? "AtlasData" : _name; }

bool AtlasData::reload(const std::shared_ptr<fw::BitmapData>& bitmap) {
    if (_name.empty()) return false;
    return CGR::overwriteBitmapCache(_name, bitmap);
}

void AtlasData::destroy() {
    if (_name.empty()) return;
    CGR::removeBitmap(_name);
    auto it = pool().find(_name);
    // Only the pooled entry that is this very object is erased, so a newer atlas under the same
    // name stays.
    if (it != pool().end() && it->second.get() == this) pool().erase(it);
}

std::shared_ptr<AtlasRegion> AtlasData::createRegion(const fw::Rectangle& rect, const fw::Point*) {
    return std::make_shared<AtlasRegion>(shared_from_this(), rect);
}

void AtlasData::flush() {
    // The sprite is held weakly; when it is gone, the batch is still reset below.
    auto sprite = _sprite.lock();
    if (sprite) {
        fw::Graphics& g = sprite->get_graphics();
        // The arrays are handed over, not copied: this atlas may queue again in the same frame
        // (A, B, A) and gets recycled arrays back.
        if (_dataIndex != 0) _tilesheet.drawTilesSwap(g, _data, size_t(_dataIndex), false, _renderFlags);
        // Drawing order: plain records, then smooth records, then plain quads, then smooth quads.
        if (_smoothDataIndex != 0)
            _tilesheet.drawTilesSwap(g, _smoothData, size_t(_smoothDataIndex), true, _renderFlags);
        _tilesheet.drawQuadsSwap(g, _quads, false, _renderFlags);
        _tilesheet.drawQuadsSwap(g, _smoothQuads, true, _renderFlags);
    }
    // Without a target the batch is dropped rather than left to leak into a later frame.
    _dataIndex = 0;
    _smoothDataIndex = 0;
    _quads.clear();
    _smoothQuads.clear();
    _quadsOpen = false;
    // The arrays may have been traded for others of another size.
    _dataLimit = limitOf(_data);
    _smoothDataLimit = limitOf(_smoothData);
}

void AtlasData::activate() {
    // Activating the atlas that is already active keeps its batch growing.
    if (_active.get() == this) return;
    if (_active) _active->flush();
    _active = shared_from_this();
}

void AtlasData::openQuads() {
    activate();
    if (_dataIndex != 0 || _smoothDataIndex != 0) flush();
    _quadsOpen = true;
    // A limit of -1 is below every index, so no tile record counts as fitting until flush
    // recomputes the limits.
    _dataLimit = _smoothDataLimit = -1;
}

void AtlasData::queueUnturnedQuadOpening(const fw::TileCorners& corners, double x, double y,
                                         double a, double d, uint32_t rgba, bool smooth) {
    openQuads();
    queueUnturnedQuad(corners, x, y, a, d, rgba, smooth);
}

void AtlasData::queueTileSlow(const fw::Rectangle& rect, double x, double y, double a, double b,
                              double c, double d, double red, double green, double blue,
                              double alpha, bool smooth) {
    activate();
    // Records queued after quads flush the quads first, so their order is kept.
    if (_quadsOpen) flush();
    std::vector<double>& data = smooth ? _smoothData : _data;
    int32_t& index = smooth ? _smoothDataIndex : _dataIndex;
    int32_t& limit = smooth ? _smoothDataLimit : _dataLimit;
    // index counts doubles, and each record advances it by _recordSize.
    if (index > limit) {
        grow(data, index);
        limit = limitOf(data);
    }
    writeRecord(data.data() + index, rect, x, y, a, b, c, d, red, green, blue, alpha);
    index += _recordSize;
}

void AtlasData::grow(std::vector<double>& data, int32_t index) {
    // The new size is the larger of index + MAX_RECORD and twice the current size; an empty array
    // at index 0 grows to MAX_RECORD.
    data.resize(std::max(size_t(index) + MAX_RECORD, data.size() * 2));
}

void AtlasData::prepareTileMatrix(const fw::Rectangle& rect, int32_t, double x, double y,
                                  double a, double b, double c, double d, double red,
                                  double green, double blue, double alpha,
                                  std::optional<bool> smooth) {
    // Without an explicit choice, the engine-wide Atlas::smooth decides.
    queueTile(rect, x, y, a, b, c, d, red, green, blue, alpha, smooth.value_or(Atlas::smooth));
}

void AtlasData::prepareTile(const fw::Rectangle& rect, double x, double y, int32_t,
                            double scaleX, double scaleY, double angle, double red, double green,
                            double blue, double alpha, std::optional<bool> smooth) {
    double a = scaleX, b = 0, c = 0, d = scaleY;
    if (angle != 0) {
        // r is -angle in radians and sn is sin(angle); with angle 90 and both scales 1, cs is
        // about 0 and sn is 1, giving a about 0, b = -1, c = 1 and d about 0.
        const double r = (std::numbers::pi / -180.0) * angle;
        const double cs = std::cos(r), sn = std::sin(-r);
        a = cs * scaleX;
        b = -sn * scaleY;
        c = sn * scaleX;
        d = cs * scaleY;
    }
    queueTile(rect, x, y, a, b, c, d, red, green, blue, alpha, smooth.value_or(Atlas::smooth));
}

bool AtlasData::get_alpha() const { return (_renderFlags & TILE_ALPHA) != 0; }

bool AtlasData::set_alpha(bool value) {
    // The flag applies to a whole batch, so records queued under the old value are drawn first; an
    // unchanged value does not flush.
    if (value != _flagAlpha && (_dataIndex != 0 || _smoothDataIndex != 0)) flush();
    _renderFlags = value ? (_renderFlags | TILE_ALPHA) : (_renderFlags & ~TILE_ALPHA);
    _flagAlpha = value;
    updateLayout();
    return value;
}

bool AtlasData::get_rgb() const { return (_renderFlags & TILE_RGB) != 0; }

bool AtlasData::set_rgb(bool value) {
    if (value != _flagRGB && (_dataIndex != 0 || _smoothDataIndex != 0)) flush();
    _renderFlags = value ? (_renderFlags | TILE_RGB) : (_renderFlags & ~TILE_RGB);
    _flagRGB = value;
    updateLayout();
    return value;
}

int32_t AtlasData::get_blend() const {
    // With several blend bits set, add wins over multiply, and multiply wins over screen.
    if (_renderFlags & BLEND_ADD) return BLEND_ADD;
    if (_renderFlags & BLEND_MULTIPLY) return BLEND_MULTIPLY;
    if (_renderFlags & BLEND_SCREEN) return BLEND_SCREEN;
    return BLEND_NORMAL;
}

int32_t AtlasData::set_blend(int32_t value) {
    // Any other value becomes normal (0); no flush happens here.
    if (value != BLEND_ADD && value != BLEND_MULTIPLY && value != BLEND_SCREEN) value = 0;
    _renderFlags = (_renderFlags & ~BLEND_BITS) | value;
    return value;
}

const AtlasData::Ptr& AtlasData::set_active(const Ptr& atlas) {
    if (atlas) {
        atlas->activate();
    } else if (_active) {
        // The copy keeps the leaving atlas alive while it flushes.
        Ptr leaving = _active;
        leaving->flush();
        _active = nullptr;
    }
    return atlas;
}

AtlasData::Ptr AtlasData::getAtlasDataByName(const std::string& name, bool create) {
    auto it = pool().find(name);
    if (it != pool().end()) return it->second;
    // With create, an uncached name is made from CGR's bitmap of that name, which also pools it;
    // the result is null when no such bitmap exists.
    if (!create) return nullptr;
    auto bitmap = CGR::getBitmap(name);
    if (!bitmap) return nullptr;
    return AtlasData::create(bitmap, name);
}

void AtlasData::startScene(Scene& scene) {
    _scene = &scene;
    _sprite = scene.sprite;
    // The scene's graphics are cleared so each frame's batch starts on an empty surface.
    if (scene.sprite) scene.sprite->get_graphics().clear();
}

void AtlasData::flushActive() {
    if (!_active) return;
    Ptr a = _active;
    a->flush();
    _active = nullptr;
}

void AtlasData::destroyAll() {
    // destroy erases from the pool, so the walk runs over a copy.
    std::vector<Ptr> snapshot;
    for (auto& [name, atlas] : pool()) snapshot.push_back(atlas);
    for (auto& atlas : snapshot) atlas->destroy();
    pool().clear();
}

bool AtlasData::hasPooled(const std::string& name) { return pool().count(name) != 0; }

size_t AtlasData::poolSize() { return pool().size(); }

void AtlasData::resetStatics() {
    // Drops the active atlas and the pool without flushing or removing cached bitmaps.
    _active = nullptr;
    _scene = nullptr;
    _sprite.reset();
    pool().clear();
    Atlas::smooth = false;
}

} // namespace cg
