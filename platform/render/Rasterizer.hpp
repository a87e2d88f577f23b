#pragma once
// The portable software renderer: draws vector paths, tile meshes, bitmaps and whole display trees
// into a BitmapData. Deterministic; used by BitmapData::draw, the headless backend and tests.
//
// Pixels are composited in straight ARGB with the blend modes of BlendMode.hpp (NORMAL, ADD,
// MULTIPLY, SCREEN). Colour transforms apply to source pixels before blending. Fills and strokes
// are anti-aliased by coverage; textured triangles are not (pixel centres decide, so tiles that
// share an edge never overlap or leave gaps), and sample nearest or bilinear.
#include <cstdint>

#include "platform/display/BitmapData.hpp"
#include "platform/display/BlendMode.hpp"
#include "platform/geom/ColorTransform.hpp"
#include "platform/geom/Matrix.hpp"
#include "platform/geom/Rectangle.hpp"

namespace fw {

class DisplayObject;
class Graphics;
struct TileMesh;
struct VectorPaths;
struct VectorItem;

// The state a draw runs in. clip is in target pixels and is intersected with the target.
struct RenderState {
    Matrix matrix;
    ColorTransform colorTransform;
    BlendMode blendMode = BlendMode::NORMAL;
    Rectangle clip = Rectangle(-1e9, -1e9, 2e9, 2e9);
    bool smoothing = false;
};

class Rasterizer {
public:
    // Draws root and its visible children. The root's own transform, alpha and visibility are
    // ignored when applyRootTransform is false (what BitmapData::draw wants); state.matrix places
    // it. Bitmaps are sampled bilinearly when their own smoothing or state.smoothing is on.
    static void renderDisplayObject(BitmapData& target, DisplayObject& root, const RenderState& state,
                                    bool applyRootTransform = false);
    // Draws a Graphics (fills, strokes, tile batches) in order.
    static void renderGraphics(BitmapData& target, const Graphics& graphics, const RenderState& state);
    // Draws source through state (used by BitmapData::draw with a bitmap source).
    static void renderBitmap(BitmapData& target, const BitmapData& source, const RenderState& state);
    // Draws a decoded tile mesh (positions already in target pixels); state.matrix is not used.
    static void renderTileMesh(BitmapData& target, const TileMesh& mesh, const RenderState& state);
    // Fills one item of paths (positions already in target pixels) with anti-aliasing.
    static void fillItem(BitmapData& target, const VectorPaths& paths, const VectorItem& item,
                         const RenderState& state);
};

} // namespace fw
