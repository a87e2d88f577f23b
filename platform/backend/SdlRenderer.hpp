#pragma once
// Draws the display tree through an SDL_Renderer: bitmaps as textured quads, vector fills and
// strokes as triangles, tile batches as one geometry call per run of tiles that share a texture
// level. Output pixels may outnumber stage pixels (high-density displays); the stage keeps its
// own coordinates and the renderer scales by output size / stage size.
//
// Blend modes: NORMAL and ADD draw from the straight-alpha texture with SDL's blend and add
// modes. MULTIPLY and SCREEN draw from a premultiplied copy of the texture (so transparent texels
// change nothing) with SDL's multiply mode and a custom screen mode. Where the renderer refuses a
// mode (the software renderer has no custom modes) SCREEN falls back to ADD and MULTIPLY to
// NORMAL. Main thread only.
#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/backend/TextureCache.hpp"
#include "platform/display/BlendMode.hpp"
#include "platform/geom/Matrix.hpp"
#include "platform/render/PathTessellator.hpp"
#include "platform/render/TileMesh.hpp"

namespace fw {

class BitmapData;
class DisplayObject;
class Graphics;
class Stage;
struct TileBatch;

class SdlRenderer {
public:
    // About how many pixels of a texture prepareTexture uploads a call (4 MB): a large picture's
    // whole upload waited a tenth of a second for a phone browser's GPU process, and each call
    // is a frame's.
    static constexpr int UPLOAD_BAND_PIXELS = 1 << 20;

    // The renderer must outlive this object.
    explicit SdlRenderer(SDL_Renderer* renderer);
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // Clears the output with the stage colour and draws the stage's children. Does not present.
    void renderStage(Stage& stage);
    // Draws object and its children; `parent` maps the parent's coordinates to output pixels.
    void renderObject(DisplayObject& object, const Matrix& parent, double parentAlpha);
    // Draws a Graphics list through `matrix` (local to output pixels).
    void renderGraphics(const Graphics& graphics, const Matrix& matrix, double alpha);
    // Decodes one tile batch of graphics and hands it to SDL_RenderGeometry.
    void renderTiles(const Graphics& graphics, const TileBatch& batch, const Matrix& matrix,
                     double alpha);
    // Draws a whole bitmap through `matrix` (bitmap pixels to output pixels).
    void renderBitmap(const BitmapData& bitmap, const Matrix& matrix, double alpha, bool smooth);

    // Stage quality LOW draws everything unsmoothed.
    void setLowQuality(bool low) { _lowQuality = low; }
    // One transparent draw of each kind the renderer makes (filled shapes, textures), so that
    // the GPU's programs for them are built now rather than on the frame that first needs them.
    void prepareDrawing();
    // Makes the bitmap's texture at `level`, a band of rows a call (true once it is whole), and
    // draws it once, transparent, after each: a GPU driver may keep new pixels aside and store
    // them only when the texture is next drawn, all of them in that frame.
    bool prepareTexture(const BitmapData& bitmap, int level);

    TextureCache& textures() { return _textures; }
    SDL_Renderer* renderer() const { return _renderer; }
    // Output pixels per stage pixel of the last renderStage (1 before it).
    double outputScale() const { return _outputScale; }

private:
    void submitTiles(const BitmapData& bitmap, BlendMode blend, bool smooth);

    enum class Mode { NORMAL, ADD, MULTIPLY, SCREEN };
    // Picks what the renderer can do for `mode` and prepares texture and vertex colours for it.
    SDL_Texture* prepare(const BitmapData& bitmap, int level, BlendMode mode, TileVertex* vertices,
                         size_t count, bool smooth);
    bool supports(Mode mode, SDL_BlendMode sdlMode);
    // Display objects that are neither sprites nor bitmaps (text fields, for one) are drawn by the
    // portable rasteriser into a bitmap at output resolution, redrawn every frame.
    void renderOther(DisplayObject& object, const Matrix& matrix, double alpha);

    struct Rasterised {
        std::weak_ptr<DisplayObject> object;
        std::shared_ptr<BitmapData> bitmap;
        uint64_t frame = 0;
    };
    std::unordered_map<const DisplayObject*, Rasterised> _rasterised;
    uint64_t _frame = 0;

    SDL_Renderer* _renderer;
    TextureCache _textures;
    TileMesh _mesh;
    // Runs of decoded tiles that share a texture level: each from `begin` to the next run's.
    struct LevelRun {
        size_t begin;
        uint8_t level;
    };
    std::vector<LevelRun> _runs;
    VectorPaths _paths;
    std::vector<PathPoint> _triangles;
    std::vector<SDL_Vertex> _vertices;
    double _outputScale = 1;
    // The output's size in pixels at the last renderStage; 0 before it (nothing is culled then).
    float _outW = 0;
    float _outH = 0;
    bool _lowQuality = false;
    // Whether the renderer accepts each blend mode: unknown (-1), no (0), yes (1).
    int _support[4] = {-1, -1, -1, -1};
    SDL_BlendMode _screenMode;
};

} // namespace fw
