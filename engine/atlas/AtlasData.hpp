#pragma once
// One texture-atlas bitmap with its tile sheet and two pending tile batches (unsmoothed and
// smoothed), plus the pool of atlases made from asset names.
//
// Hardware frame: Scene::render calls startScene(scene); graphics queue tiles through their
// regions (prepareTile / prepareTileMatrix); a tile for another atlas flushes the collecting one
// (`active`); the render ends with flushActive(). One flush makes at most two drawTiles calls,
// the unsmoothed array first, so within one run of an atlas smoothed tiles lie on top.
//
// Images take a shorter way (queueQuad): their tiles are written as the quads the renderer
// submits, into two pending quad batches (unsmoothed, smoothed) beside the record arrays. Only
// one kind is pending at a time: a tile of the other kind flushes first, so tiles keep their
// queue order across the two ways.
//
// Tile record (floats, in this order): x, y, source x, y, width, height, a, b, c, d, then red,
// green, blue while `rgb` is on, then alpha while `alpha` is on: 10, 11, 13 or 14 floats.
// (u, v) of the tile, from its top-left corner, lands at (x + a*u + c*v, y + b*u + d*v).
//
// Ownership: atlases are shared (make them with create). A named atlas is held by the pool until
// destroy(); its bitmap belongs to the engine's bitmap cache. A flush hands the pending arrays
// to the scene sprite's graphics and takes back arrays of batches drawn in an earlier frame
// (Tilesheet::drawTilesSwap), so nothing is copied and, once every array has reached the frame's
// size, queuing allocates nothing. Main thread only.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Fwd.hpp"
#include "platform/display/TileQuads.hpp"
#include "platform/display/Tilesheet.hpp"
#include "platform/geom/Point.hpp"
#include "platform/geom/Rectangle.hpp"

namespace cg {

class AtlasData : public std::enable_shared_from_this<AtlasData> {
public:
    using Ptr = std::shared_ptr<AtlasData>;

    static constexpr int32_t BLEND_NONE = 0;
    static constexpr int32_t BLEND_ADD = 0x10000;
    static constexpr int32_t BLEND_NORMAL = 0;
    static constexpr int32_t BLEND_MULTIPLY = 0x20000;
    static constexpr int32_t BLEND_SCREEN = 0x40000;

    // A new atlas over bitmap. A non-empty name enters the pool; a name that is already pooled
    // throws "Cannot cache duplicate AtlasData with the name \"<name>\"" and pools nothing. A null
    // bitmap throws. `flags` has no effect.
    static Ptr create(const std::shared_ptr<fw::BitmapData>& bitmap, const std::string& name = "",
                      int32_t flags = 0);

    virtual ~AtlasData();
    AtlasData(const AtlasData&) = delete;
    AtlasData& operator=(const AtlasData&) = delete;

    // Pixel size of the bitmap at construction.
    int32_t width = 0;
    int32_t height = 0;

    // The name, or "AtlasData" for an unnamed atlas.
    virtual std::string toString() const;
    const std::string& get_name() const { return _name; }
    const std::shared_ptr<fw::BitmapData>& get_bitmap() const { return _bitmap; }
    const fw::Tilesheet& get_tilesheet() const { return _tilesheet; }

    // Re-caches bitmap under a named atlas's name (CGR::overwriteBitmapCache) and returns that
    // result; false for an unnamed atlas. The tile sheet keeps drawing the bitmap it was built with.
    virtual bool reload(const std::shared_ptr<fw::BitmapData>& bitmap);
    // A named atlas leaves the pool and its cached bitmap is disposed; an unnamed one is left
    // alone. Regions of it then draw nothing (the bitmap is disposed).
    virtual void destroy();
    // A new region of this atlas over a copy of rect; center has no effect.
    virtual std::shared_ptr<AtlasRegion> createRegion(const fw::Rectangle& rect,
                                                      const fw::Point* center = nullptr);
    // Draws and empties both pending arrays into the current scene's sprite. Without a scene
    // (or with its sprite gone) the pending tiles are dropped.
    virtual void flush();
    // Queues one tile with an explicit 2x2 matrix. `layer` has no effect (depth is queue order).
    // smooth unset takes Atlas::smooth. Makes this atlas the active one first.
    virtual void prepareTileMatrix(const fw::Rectangle& rect, int32_t layer, double x, double y,
                                   double a, double b, double c, double d, double red = 1,
                                   double green = 1, double blue = 1, double alpha = 1,
                                   std::optional<bool> smooth = std::nullopt);
    // Queues one tile scaled and then turned by angle (degrees, counter-clockwise on the y-down
    // screen) about its top-left corner, which lands at (x, y). Angle exactly 0 uses no
    // trigonometry.
    virtual void prepareTile(const fw::Rectangle& rect, double x, double y, int32_t layer,
                             double scaleX = 1, double scaleY = 1, double angle = 0,
                             double red = 1, double green = 1, double blue = 1, double alpha = 1,
                             std::optional<bool> smooth = std::nullopt);

    // The queuing step of both prepare calls, without their virtual dispatch: activation, then
    // one record in the array that smooth selects. Regions use it for every tile.
    void queueTile(const fw::Rectangle& rect, double x, double y, double a, double b, double c,
                   double d, double red, double green, double blue, double alpha, bool smooth);

    // One tile as a quad (the per-frame path of images): the corners of the region's clipped
    // rectangle placed at (x, y) through the 2x2 matrix, rgba from fw::packTileColor (the
    // switches below apply: colour or alpha off gives full strength). Makes this atlas the active
    // one first.
    void queueQuad(const fw::TileCorners& corners, double x, double y, double a, double b,
                   double c, double d, uint32_t rgba, bool smooth);
    // queueQuad with b and c zero: a tile scaled or mirrored, not turned.
    void queueUnturnedQuad(const fw::TileCorners& corners, double x, double y, double a, double d,
                           uint32_t rgba, bool smooth);

    // Record switches (bits TILE_ALPHA and TILE_RGB of the flags). Changing one while tiles are
    // pending flushes them first, so one batch never mixes record sizes.
    virtual bool get_alpha() const;
    virtual bool set_alpha(bool value);
    virtual bool get_rgb() const;
    virtual bool set_rgb(bool value);
    // One of the BLEND_* values; anything else is stored as 0 (normal).
    virtual int32_t get_blend() const;
    virtual int32_t set_blend(int32_t value);

    int32_t get_renderFlags() const { return _renderFlags; }
    // Floats pending in each array.
    int32_t get_dataIndex() const { return _dataIndex; }
    int32_t get_smoothDataIndex() const { return _smoothDataIndex; }
    const std::vector<double>& get_data() const { return _data; }
    const std::vector<double>& get_smoothData() const { return _smoothData; }
    // Quads pending from queueQuad, each batch's tiles in queue order.
    const fw::TileQuads& get_quads() const { return _quads; }
    const fw::TileQuads& get_smoothQuads() const { return _smoothQuads; }

    // ---- Statics ----
    // The atlas collecting tiles (null outside a hardware render). Setting another one (or null)
    // flushes the current one first.
    static const Ptr& get_active() { return _active; }
    static const Ptr& set_active(const Ptr& atlas);
    // The pooled atlas of name; with create, one made from CGR::getBitmap(name) on a miss (null
    // when there is no such bitmap).
    static Ptr getAtlasDataByName(const std::string& name, bool create = false);
    // Makes scene the draw target of the flushes and clears its sprite's vector graphics.
    static void startScene(Scene& scene);
    // End of a hardware render: flushes the active atlas, if any, and clears `active`.
    static void flushActive();
    // destroy() on every pooled atlas; the pool ends empty.
    static void destroyAll();
    static bool hasPooled(const std::string& name);
    static size_t poolSize();
    // The scene of the last startScene (null before any). For comparison only: it is not kept
    // alive, and flushes draw into its sprite only while that sprite exists.
    static Scene* get_scene() { return _scene; }
    // Forgets the active atlas, the scene and the pool without destroying anything (tests).
    static void resetStatics();

protected:
    AtlasData(const std::shared_ptr<fw::BitmapData>& bitmap, const std::string& name);

private:
    static constexpr size_t MAX_RECORD = 14;

    void activate();
    // Before a quad when this atlas is not the active one or records are pending: activation,
    // the records flushed, and quads open.
    void openQuads();
    // queueUnturnedQuad for the first quad after records or another atlas: out of line, so that
    // the common path stays free of calls.
    void queueUnturnedQuadOpening(const fw::TileCorners& corners, double x, double y, double a,
                                  double d, uint32_t rgba, bool smooth);
    // queueTile when this atlas is not the active one or the array is out of room.
    void queueTileSlow(const fw::Rectangle& rect, double x, double y, double a, double b, double c,
                       double d, double red, double green, double blue, double alpha, bool smooth);
    // One record at o, which has MAX_RECORD floats of room.
    void writeRecord(double* o, const fw::Rectangle& rect, double x, double y, double a, double b,
                     double c, double d, double red, double green, double blue,
                     double alpha) const;
    void updateLayout() {
        _recordSize = 10 + (_flagRGB ? 3 : 0) + (_flagAlpha ? 1 : 0);
        _alphaSlot = _flagAlpha && !_flagRGB ? 10 : 13;
        _colorFull = (_flagRGB ? 0u : 0x00FFFFFFu) | (_flagAlpha ? 0u : 0xFF000000u);
    }
    // Makes room for one more record of any size after index.
    static void grow(std::vector<double>& data, int32_t index);
    static int32_t limitOf(const std::vector<double>& data) {
        if (data.size() < MAX_RECORD) return -1;
        return int32_t(std::min<size_t>(data.size() - MAX_RECORD, INT32_MAX));
    }

    std::string _name;
    int32_t _renderFlags = 60;
    bool _flagRGB = true;
    bool _flagAlpha = true;
    // Record layout from the two flags: floats per record, and where alpha goes (past the
    // record when alpha is off).
    int32_t _recordSize = 14;
    int32_t _alphaSlot = 13;
    std::shared_ptr<fw::BitmapData> _bitmap;
    fw::Tilesheet _tilesheet;
    std::vector<double> _data;
    int32_t _dataIndex = 0;
    std::vector<double> _smoothData;
    int32_t _smoothDataIndex = 0;
    // The largest index with room for one more record of any size in each array (-1: none, and
    // while quads are pending, so that a record takes the slow way and flushes them).
    int32_t _dataLimit = -1;
    int32_t _smoothDataLimit = -1;
    fw::TileQuads _quads;
    fw::TileQuads _smoothQuads;
    // Quads may be queued the short way: this atlas is collecting quads and no record is pending.
    bool _quadsOpen = false;
    // Colour bytes a quad takes at full strength (those of a switch that is off).
    uint32_t _colorFull = 0;

    static Ptr _active;
    static Scene* _scene;
    static std::weak_ptr<fw::Sprite> _sprite;
};

inline void AtlasData::queueTile(const fw::Rectangle& rect, double x, double y, double a, double b,
                                 double c, double d, double red, double green, double blue,
                                 double alpha, bool smooth) {
    int32_t& index = smooth ? _smoothDataIndex : _dataIndex;
    // Activation and growth are rare; kept out of line, the common path needs no call.
    if (_active.get() != this || index > (smooth ? _smoothDataLimit : _dataLimit)) {
        queueTileSlow(rect, x, y, a, b, c, d, red, green, blue, alpha, smooth);
        return;
    }
    writeRecord((smooth ? _smoothData : _data).data() + index, rect, x, y, a, b, c, d, red, green,
                blue, alpha);
    index += _recordSize;
}

inline void AtlasData::queueQuad(const fw::TileCorners& corners, double x, double y, double a,
                                 double b, double c, double d, uint32_t rgba, bool smooth) {
    if (_active.get() != this || !_quadsOpen) openQuads();
    (smooth ? _smoothQuads : _quads).add(corners, x, y, a, b, c, d, rgba | _colorFull);
}

inline void AtlasData::queueUnturnedQuad(const fw::TileCorners& corners, double x, double y,
                                         double a, double d, uint32_t rgba, bool smooth) {
    if (__builtin_expect(_active.get() != this || !_quadsOpen, 0)) {
        queueUnturnedQuadOpening(corners, x, y, a, d, rgba, smooth);
        return;
    }
    (smooth ? _smoothQuads : _quads).addUnturned(corners, x, y, a, d, rgba | _colorFull);
}

inline void AtlasData::writeRecord(double* o, const fw::Rectangle& rect, double x, double y,
                                   double a, double b, double c, double d, double red,
                                   double green, double blue, double alpha) const {
    o[0] = x;
    o[1] = y;
    // x, y, width, height in one block.
    static_assert(sizeof(fw::Rectangle) == 4 * sizeof(double));
    std::memcpy(o + 2, &rect.x, 4 * sizeof(double));
    o[6] = a;
    o[7] = b;
    o[8] = c;
    o[9] = d;
    // Colour and alpha go in unconditionally: a slot past the record is spare room (every record
    // has MAX_RECORD floats of it) that the next record overwrites.
    o[10] = red;
    o[11] = green;
    o[12] = blue;
    o[_alphaSlot] = alpha;
}

// Turns an asset name or a bitmap into an atlas.
class AtlasDataType {
public:
    // The pooled atlas of name, made and pooled on a miss; null when the asset has no bitmap.
    static AtlasData::Ptr fromString(const std::string& name) {
        return AtlasData::getAtlasDataByName(name, true);
    }
    // A new unnamed atlas every time (never pooled or shared).
    static AtlasData::Ptr fromBitmapData(const std::shared_ptr<fw::BitmapData>& bitmap) {
        return AtlasData::create(bitmap);
    }
    static AtlasData::Ptr fromAtlasData(const AtlasData::Ptr& atlas) { return atlas; }
    static AtlasData::Ptr _new(const AtlasData::Ptr& atlas) { return atlas; }
    static AtlasData::Ptr toAtlasData(const AtlasData::Ptr& atlas) { return atlas; }
};

} // namespace cg
