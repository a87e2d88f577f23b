#pragma once
// Turns a tile batch into textured, coloured triangles: 4 vertices and 6 indices per tile.
//
// TileVertex has the memory layout of SDL_Vertex (two floats, four bytes of colour, two floats),
// so a backend can hand the buffers to SDL_RenderGeometry without copying; this header uses no
// SDL type. UVs lie in [0, 1] because source rectangles are clipped to the bitmap before they are
// turned into UVs. Colours are the record's multipliers (times the caller's alpha), clamped to
// [0, 1] and stored as bytes 0..255.
//
// The mesh is a reusable buffer: decodeTiles() resets it and grows its vectors only when a batch
// is bigger than any before, so decoding the same frame again allocates nothing.
//
// This is the one tile decoder: the headless rasteriser and the SDL renderer both draw what it
// gives, so golden images cover the window's tiles too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/BlendMode.hpp"
#include "platform/display/Graphics.hpp"
#include "platform/geom/Matrix.hpp"
#include "platform/geom/Rectangle.hpp"

namespace fw {

class BitmapData;

struct TileVertex {
    float x = 0, y = 0;                  // position, after the caller's matrix
    uint8_t r = 255, g = 255, b = 255, a = 255;
    float u = 0, v = 0;                  // texture coordinates in [0, 1]
};
static_assert(sizeof(TileVertex) == 20, "TileVertex must stay layout-compatible with SDL_Vertex");

// Tiles from `begin` up to the next run's (or the last tile; a run may be empty) share one band of
// texel scale, where the texel scale squared is the squared length, in output pixels, of one
// source pixel along the longer of the tile's two axes. The bands are (1/4, infinity) and
// (4^-(k+1), 4^-k] for k >= 1 (texture levels step at each halving of the scale); zero and NaN
// are bands of their own. `scaleSquared` is the first tile's; backends pick texture levels from it.
struct TileScaleRun {
    size_t begin;
    double scaleSquared;
};

struct TileMesh {
    std::vector<TileVertex> vertices;    // size() may exceed the used part; see vertexCount
    std::vector<int32_t> indices;        // triangles (0,1,2), (0,2,3) per tile, offset by 4*i
    size_t tileCount = 0;                // tiles decoded (tiles that draw nothing are skipped)
    size_t vertexCount = 0;              // 4 * tileCount
    size_t indexCount = 0;               // 6 * tileCount
    BitmapData* texture = nullptr;       // the batch's bitmap (null: draw nothing); valid while
                                         // the Graphics keeps the batch
    bool smooth = false;
    BlendMode blendMode = BlendMode::NORMAL;
    Rectangle bounds;                    // bounds of the decoded vertices, after the matrix
    std::vector<TileScaleRun> scaleRuns; // first run begins at tile 0 when there are tiles

    void reset() {
        tileCount = vertexCount = indexCount = 0;
        texture = nullptr;
        bounds = {};
        scaleRuns.clear();
    }
};

// Decodes `batch` of `graphics` into `mesh`, mapping positions through `matrix` (local to target
// pixels) and multiplying every tile's alpha by `alphaMultiplier`. Vertex i of a tile is its
// source rectangle's corner (left, top), (right, top), (right, bottom), (left, bottom) in turn.
void decodeTiles(const Graphics& graphics, const TileBatch& batch, const Matrix& matrix,
                 double alphaMultiplier, TileMesh& mesh);

// Whether two texel scales squared fall in one band of TileScaleRun.
bool sameScaleBand(double scaleSquared, double otherSquared);

} // namespace fw
