#pragma once
// A bitmap from which tiles (textured quads) are drawn in batches into a Graphics.
//
// Record layout of drawTiles, in this order, each field present only when its flag is set:
//   x, y                      where the tile's origin lands, in the Graphics' local pixels
//   TILE_RECT:   rx, ry, rw, rh   source rectangle in bitmap pixels
//     TILE_ORIGIN: ox, oy         origin inside that rectangle (default 0, 0: its top-left)
//   otherwise:   id               index of a rectangle registered with addTileRect (its centre
//                                 point is the origin)
//   TILE_TRANS_2x2: a, b, c, d    local (u, v) from the origin goes to (x + a*u + c*v, y + b*u + d*v)
//   otherwise TILE_SCALE: s, then TILE_ROTATION: t (radians; a positive angle turns
//                                 counter-clockwise on the y-down screen)
//   TILE_RGB:    r, g, b          colour multipliers, 0..1
//   TILE_ALPHA:  alpha            0..1
// With TILE_TRANS_2x2 set, TILE_SCALE and TILE_ROTATION are ignored and take no slots. The
// blend bits pick ADD, MULTIPLY or SCREEN for the whole call; none is NORMAL.
//
// Source rectangles are clipped to the bitmap (the tile shrinks with them; nothing stretches);
// records with a non-finite position or matrix, an unknown id or an empty rectangle draw nothing.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/display/BitmapData.hpp"
#include "platform/display/TileQuads.hpp"
#include "platform/geom/Point.hpp"
#include "platform/geom/Rectangle.hpp"

namespace fw {

class Graphics;
struct TileBatch;

// What a tile batch draws from: the bitmap and the registered tile rectangles. Shared by the
// Tilesheet and every batch drawn from it. A batch handed over by drawTilesSwap has a source of
// its own that also carries the batch's floats (`records`, the first `recordCount` of them); one
// handed over by drawQuadsSwap carries its tiles as quads.
struct TileSource {
    std::shared_ptr<BitmapData> bitmap;
    std::vector<Rectangle> rects;
    std::vector<Point> centers;
    std::vector<double> records;
    size_t recordCount = 0;
    bool ownsRecords = false;
    TileQuads quads;
};

// The floats of one batch, wherever they live; what renderers decode.
struct TileData {
    const double* data = nullptr;
    size_t count = 0;
};
// Empty when the batch's range lies outside the Graphics' data, and for a batch of quads.
TileData tileBatchData(const Graphics& graphics, const TileBatch& batch);

class Tilesheet {
public:
    static constexpr int TILE_SCALE = 1;
    static constexpr int TILE_ROTATION = 2;
    static constexpr int TILE_RGB = 4;
    static constexpr int TILE_ALPHA = 8;
    static constexpr int TILE_TRANS_2x2 = 16;
    static constexpr int TILE_RECT = 32;
    static constexpr int TILE_ORIGIN = 64;
    static constexpr int TILE_BLEND_NORMAL = 0x00000000;
    static constexpr int TILE_BLEND_ADD = 0x00010000;
    static constexpr int TILE_BLEND_MULTIPLY = 0x00020000;
    static constexpr int TILE_BLEND_SCREEN = 0x00040000;
    static constexpr int TILE_BLEND_MASK = 0x000F0000;

    // The sheet shares the bitmap; drawing reflects later changes to its pixels. A null bitmap
    // gives a sheet that draws nothing.
    explicit Tilesheet(std::shared_ptr<BitmapData> bitmap);

    // Registers a tile rectangle (bitmap pixels) and returns its id. centerPoint is the tile's
    // origin relative to the rectangle's top-left; default (0, 0).
    int addTileRect(const Rectangle& rect, const Point* centerPoint = nullptr);
    int get_numTiles() const { return static_cast<int>(_source->rects.size()); }
    Rectangle getTileRect(int id) const;
    std::shared_ptr<BitmapData> get_bitmapData() const { return _source->bitmap; }
    std::shared_ptr<const TileSource> get_source() const { return _source; }

    // Appends the first `count` floats of data (all of them when count < 0; never more than the
    // array holds) to graphics as one tile batch. The floats are copied now. A trailing partial
    // record is ignored. A null graphics or an empty count does nothing.
    void drawTiles(Graphics& graphics, const std::vector<double>& data, bool smooth = false,
                   int flags = 0, int count = -1) const;
    void drawTiles(const std::shared_ptr<Graphics>& graphics, const std::vector<double>& data,
                   bool smooth = false, int flags = 0, int count = -1) const;
    void drawTiles(Graphics& graphics, const double* data, size_t count, bool smooth, int flags) const;
    // drawTiles without the copy: the first `count` floats of data become the batch, and data is
    // swapped for a buffer recycled from a batch that graphics (or any other Graphics) no longer
    // holds. The returned buffer's size and contents are unspecified; its capacity is reused, so
    // in the steady state nothing is allocated. Read the batch back with tileBatchData().
    void drawTilesSwap(Graphics& graphics, std::vector<double>& data, size_t count, bool smooth,
                       int flags);
    // The same hand-over for tiles already written as quads (see TileQuads): `quads` becomes the
    // batch and comes back empty, with the capacity of one no longer drawn. Only the blend bits
    // of flags count. Empty quads do nothing.
    void drawQuadsSwap(Graphics& graphics, TileQuads& quads, bool smooth, int flags);

    // Number of floats in one record for these flags.
    static int recordSize(int flags);
    // The blend mode the flags select.
    static BlendMode blendModeOf(int flags);

private:
    std::shared_ptr<TileSource> _source;
    // A source for a swapped batch, free again when this list is its only owner.
    std::shared_ptr<TileSource> handOver();

    // Sources of swapped batches; one whose only owner is this list is free again.
    std::vector<std::shared_ptr<TileSource>> _handed;
};

} // namespace fw
