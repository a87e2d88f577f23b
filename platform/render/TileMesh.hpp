#pragma once
// Turns a tile batch into textured, coloured triangles: 4 vertices and 6 indices per tile
// (TileVertex: TileQuads.hpp). UVs lie in [0, 1] because source rectangles are clipped to the
// bitmap before they are turned into UVs. Colours are the record's multipliers (times the
// caller's alpha), clamped to [0, 1] and stored as bytes 0..255. A batch of quads
// (Tilesheet::drawQuadsSwap) is only mapped through the matrix and alpha.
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
#include "platform/display/TileQuads.hpp"
#include "platform/geom/Matrix.hpp"
#include "platform/geom/Rectangle.hpp"

namespace fw {

class BitmapData;

struct TileMesh {
    std::vector<TileVertex> vertices;    // size() may exceed the used part; see vertexCount
    // A batch already in vertex form (TileQuads), drawn through an identity matrix at full alpha,
    // is not copied: `borrowed` points at its vertices, valid while the Graphics keeps the batch.
    // Read through vertexData().
    const TileVertex* borrowed = nullptr;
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
    bool clearTiles = false;             // whether a tile may be wholly transparent (alpha 0)

    const TileVertex* vertexData() const { return borrowed != nullptr ? borrowed : vertices.data(); }
    // The vertices, made this mesh's own first when they are borrowed.
    TileVertex* ownVertices();

    void reset() {
        borrowed = nullptr;
        tileCount = vertexCount = indexCount = 0;
        texture = nullptr;
        bounds = {};
        scaleRuns.clear();
        clearTiles = false;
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
