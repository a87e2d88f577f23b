#include "platform/backend/SdlRenderer.hpp"

#include <algorithm>
#include <cmath>

#include "platform/display/Bitmap.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/DisplayObjectContainer.hpp"
#include "platform/display/Graphics.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"
#include "platform/display/Tilesheet.hpp"
#include "platform/render/Rasterizer.hpp"

namespace fw {

static_assert(sizeof(SDL_Vertex) == sizeof(TileVertex), "tile vertices go to SDL unchanged");

namespace {

Uint8 toByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return Uint8(v * 255.0 + 0.5);
}

// Level choice for a run of tiles; remembers the squared-scale range of the last level so most
// tiles need no logarithm.
struct LevelPicker {
    double lo = 1, hi = 0;
    int level = 0;

    int operator()(double s2) {
        if (s2 > lo && s2 <= hi) return level;
        if (!(s2 > 0)) return 0;
        level = TextureCache::levelForScale(std::sqrt(s2));
        // levelForScale gives L for scales in (2^-(L+1), 2^-L]; level 0 for anything above 1/2.
        hi = level == 0 ? HUGE_VAL : std::ldexp(1.0, -2 * level);
        lo = level == TextureCache::MAX_LEVELS - 1 ? 0 : std::ldexp(1.0, -2 * (level + 1));
        return level;
    }
};

// The least and greatest of one coordinate over a quad's four corners.
struct Span {
    float lo, hi;
};
template <float TileVertex::*C>
__attribute__((always_inline)) inline Span spanOf(const TileVertex* q) {
    return {std::min(std::min(q[0].*C, q[1].*C), std::min(q[2].*C, q[3].*C)),
            std::max(std::max(q[0].*C, q[1].*C), std::max(q[2].*C, q[3].*C))};
}

// Every blend mode used here leaves the output as it is under alpha 0.
bool transparent(const TileVertex* q) { return q[0].a == 0 && q[1].a == 0 && q[2].a == 0 && q[3].a == 0; }

// A quad that changes no output pixel: wholly transparent or wholly outside the output. Inlined:
// batches that reach past the output test every quad.
__attribute__((always_inline)) inline bool unseen(const TileVertex* q, float outW, float outH) {
    if (transparent(q)) return true;
    if (!(outW > 0) || !(outH > 0)) return false;
    const Span x = spanOf<&TileVertex::x>(q), y = spanOf<&TileVertex::y>(q);
    return x.hi <= 0 || y.hi <= 0 || x.lo >= outW || y.lo >= outH;
}

// Whether bounds lie a pixel or more inside an output of outW x outH (or the output's size is not
// known): then no tile within them is outside it, even after rounding to floats.
bool within(const Rectangle& b, float outW, float outH) {
    if (!(outW > 0) || !(outH > 0)) return true;
    return b.x >= 1 && b.y >= 1 && b.x + b.width <= outW - 1 && b.y + b.height <= outH - 1;
}

// Hands each stretch of quads in [start, end) that `skip` keeps to `send(first, count)`, in order.
template <typename Skip, typename Send>
void forEachStretch(const TileVertex* vertices, size_t start, size_t end, Skip skip, Send send) {
    size_t from = start;
    while (from < end) {
        while (from < end && skip(vertices + 4 * from)) ++from;
        if (from == end) break;
        size_t to = from + 1;
        while (to < end && !skip(vertices + 4 * to)) ++to;
        send(from, to - from);
        from = to;
    }
}

// Narrows a tile of a large image to the cells that are not wholly transparent, widened by the
// reach of the level's filters, so that the driver does not shade pixels the tile leaves as they
// are. The corners move along the tile's own axes. False when nothing of the tile shows.
bool trim(TileVertex* q, const BitmapData::Coverage& coverage, int w, int h, int level) {
    constexpr int CELL = BitmapData::COVERAGE_CELL;
    const auto [u0, u1] = spanOf<&TileVertex::u>(q);
    const auto [v0, v1] = spanOf<&TileVertex::v>(q);
    const int px0 = std::clamp(int(std::floor(double(u0) * w)), 0, w), px1 = std::clamp(int(std::ceil(double(u1) * w)), 0, w);
    const int py0 = std::clamp(int(std::floor(double(v0) * h)), 0, h), py1 = std::clamp(int(std::ceil(double(v1) * h)), 0, h);
    if (px1 <= px0 || py1 <= py0) return true;
    const int cx0 = px0 / CELL, cx1 = std::min((px1 - 1) / CELL, coverage.columns - 1);
    const int cy0 = py0 / CELL, cy1 = std::min((py1 - 1) / CELL, coverage.rows - 1);
    int ox0 = cx1 + 1, ox1 = -1, oy0 = cy1 + 1, oy1 = -1;
    for (int cy = cy0; cy <= cy1; ++cy) {
        const uint8_t* row = coverage.cells.data() + size_t(cy) * coverage.columns;
        for (int cx = cx0; cx <= cx1; ++cx) {
            if (row[cx] == 0) continue;
            ox0 = std::min(ox0, cx);
            ox1 = std::max(ox1, cx);
            oy0 = std::min(oy0, cy);
            oy1 = std::max(oy1, cy);
        }
    }
    if (ox1 < 0) return false;
    // The reduction's filter and the sampler reach a few texels of the level from the art.
    const int margin = CELL + (4 << level);
    const int tx0 = std::max(px0, ox0 * CELL - margin), tx1 = std::min(px1, (ox1 + 1) * CELL + margin);
    const int ty0 = std::max(py0, oy0 * CELL - margin), ty1 = std::min(py1, (oy1 + 1) * CELL + margin);
    if (tx0 == px0 && tx1 == px1 && ty0 == py0 && ty1 == py1) return true;
    const float nu0 = tx0 > px0 ? float(double(tx0) / w) : u0, nu1 = tx1 < px1 ? float(double(tx1) / w) : u1;
    const float nv0 = ty0 > py0 ? float(double(ty0) / h) : v0, nv1 = ty1 < py1 ? float(double(ty1) / h) : v1;
    // Output position per texture coordinate, from the first three corners.
    const double du1 = q[1].u - q[0].u, dv1 = q[1].v - q[0].v, du2 = q[2].u - q[0].u, dv2 = q[2].v - q[0].v;
    const double det = du1 * dv2 - du2 * dv1;
    if (det == 0) return true;
    const double dx1 = q[1].x - q[0].x, dy1 = q[1].y - q[0].y, dx2 = q[2].x - q[0].x, dy2 = q[2].y - q[0].y;
    const double xu = (dx1 * dv2 - dx2 * dv1) / det, xv = (du1 * dx2 - du2 * dx1) / det;
    const double yu = (dy1 * dv2 - dy2 * dv1) / det, yv = (du1 * dy2 - du2 * dy1) / det;
    for (int k = 0; k < 4; ++k) {
        TileVertex& c = q[k];
        const float nu = std::clamp(c.u, nu0, nu1), nv = std::clamp(c.v, nv0, nv1);
        if (nu == c.u && nv == c.v) continue;
        c.x = float(c.x + xu * (double(nu) - c.u) + xv * (double(nv) - c.v));
        c.y = float(c.y + yu * (double(nu) - c.u) + yv * (double(nv) - c.v));
        c.u = nu;
        c.v = nv;
    }
    return true;
}

} // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : _renderer(renderer), _textures(renderer) {
    _screenMode = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR,
                                             SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO,
                                             SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
}

void SdlRenderer::renderStage(Stage& stage) {
    const uint32_t color = stage.get_color();
    SDL_SetRenderDrawColor(_renderer, Uint8(color >> 16), Uint8(color >> 8), Uint8(color), 255);
    SDL_RenderClear(_renderer);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);

    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(_renderer, &outW, &outH);
    const int stageW = stage.get_stageWidth(), stageH = stage.get_stageHeight();
    _outputScale = (stageW > 0 && outW > 0) ? double(outW) / stageW : 1.0;
    const double scaleY = (stageH > 0 && outH > 0) ? double(outH) / stageH : _outputScale;
    const Matrix base(_outputScale, 0, 0, scaleY, 0, 0);
    _outW = float(outW);
    _outH = float(outH);
    ++_frame;
    if (stage.get_visible()) {
        for (int i = 0; i < stage.get_numChildren(); ++i) {
            std::shared_ptr<DisplayObject> child = stage.getChildAt(i);
            if (child) renderObject(*child, base, stage.get_alpha());
        }
    }
    // Forget the rasterised objects that were not drawn this frame.
    for (auto it = _rasterised.begin(); it != _rasterised.end();) {
        if (it->second.frame != _frame) it = _rasterised.erase(it);
        else ++it;
    }
}

void SdlRenderer::renderObject(DisplayObject& object, const Matrix& parent, double parentAlpha) {
    if (!object.get_visible()) return;
    const double alpha = parentAlpha * object.get_alpha();
    if (!(alpha > 0)) return;
    Matrix m = object.get_matrix();
    m.concat(parent);

    if (auto* bitmap = dynamic_cast<Bitmap*>(&object)) {
        if (const auto& data = bitmap->get_bitmapData()) renderBitmap(*data, m, alpha, bitmap->get_smoothing());
        return;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(&object)) {
        renderGraphics(sprite->get_graphics(), m, alpha);
    }
    if (auto* container = dynamic_cast<DisplayObjectContainer*>(&object)) {
        // By index: a child list changed by a render-time callback must not invalidate the walk.
        for (int i = 0; i < container->get_numChildren(); ++i) {
            std::shared_ptr<DisplayObject> child = container->getChildAt(i);
            if (child) renderObject(*child, m, alpha);
        }
        return;
    }
    renderOther(object, m, alpha);
}

void SdlRenderer::renderOther(DisplayObject& object, const Matrix& m, double alpha) {
    const Rectangle bounds = object.getLocalBounds();
    if (!(bounds.width > 0) || !(bounds.height > 0)) return;
    // Rasterise at the size the object covers on the output, so text stays sharp.
    const double scale = std::clamp(std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d)), 1e-3, 8.0);
    const double limit = 4096;
    const int w = int(std::ceil(std::min(bounds.width * scale, limit)));
    const int h = int(std::ceil(std::min(bounds.height * scale, limit)));
    if (w <= 0 || h <= 0) return;

    Rasterised& entry = _rasterised[&object];
    std::shared_ptr<DisplayObject> alive = entry.object.lock();
    if (alive.get() != &object) {
        entry = Rasterised{};
        entry.object = object.weak_from_this();
    }
    entry.frame = _frame;
    if (!entry.bitmap || entry.bitmap->get_width() != w || entry.bitmap->get_height() != h) {
        entry.bitmap = std::make_shared<BitmapData>(w, h, true, 0);
    } else {
        entry.bitmap->fillRect(Rectangle(0, 0, w, h), 0);
    }
    RenderState state;
    state.matrix = Matrix(scale, 0, 0, scale, -bounds.x * scale, -bounds.y * scale);
    state.smoothing = true;
    Rasterizer::renderDisplayObject(*entry.bitmap, object, state, false);

    Matrix place(1.0 / scale, 0, 0, 1.0 / scale, bounds.x, bounds.y);
    place.concat(m);
    renderBitmap(*entry.bitmap, place, alpha, true);
}

void SdlRenderer::renderGraphics(const Graphics& graphics, const Matrix& matrix, double alpha) {
    if (graphics.isEmpty()) return;
    _paths.reset();
    buildVectorPaths(graphics, matrix, _paths);
    for (const VectorItem& item : _paths.items) {
        if (item.kind == VectorItem::TILES) {
            const auto& batches = graphics.get_tileBatches();
            if (item.tileBatch < batches.size()) renderTiles(graphics, batches[item.tileBatch], matrix, alpha);
            continue;
        }
        _triangles.clear();
        triangulate(_paths, item, _triangles);
        if (_triangles.empty()) continue;
        const SDL_Color color{Uint8(item.color >> 16), Uint8(item.color >> 8), Uint8(item.color),
                              toByte(item.alpha * alpha)};
        if (color.a == 0) continue;
        _vertices.resize(_triangles.size());
        for (size_t i = 0; i < _triangles.size(); ++i) {
            _vertices[i].position = SDL_FPoint{float(_triangles[i].x), float(_triangles[i].y)};
            _vertices[i].color = color;
            _vertices[i].tex_coord = SDL_FPoint{0, 0};
        }
        SDL_RenderGeometry(_renderer, nullptr, _vertices.data(), int(_vertices.size()), nullptr, 0);
    }
}

bool SdlRenderer::supports(Mode mode, SDL_BlendMode sdlMode) {
    int& known = _support[int(mode)];
    if (known < 0) {
        // Probe with a tiny texture: SDL reports unsupported modes when they are set.
        SDL_Texture* probe = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
        known = (probe != nullptr && SDL_SetTextureBlendMode(probe, sdlMode) == 0) ? 1 : 0;
        if (probe != nullptr) SDL_DestroyTexture(probe);
    }
    return known == 1;
}

SDL_Texture* SdlRenderer::prepare(const BitmapData& bitmap, int level, BlendMode blend,
                                  TileVertex* vertices, size_t count, bool smooth) {
    Mode mode = Mode::NORMAL;
    SDL_BlendMode sdlMode = SDL_BLENDMODE_BLEND;
    switch (effectiveBlendMode(blend)) {
    case BlendMode::ADD:
        mode = Mode::ADD;
        sdlMode = SDL_BLENDMODE_ADD;
        break;
    case BlendMode::MULTIPLY:
        if (supports(Mode::MULTIPLY, SDL_BLENDMODE_MUL)) {
            mode = Mode::MULTIPLY;
            sdlMode = SDL_BLENDMODE_MUL;
        }
        break;
    case BlendMode::SCREEN:
        if (supports(Mode::SCREEN, _screenMode)) {
            mode = Mode::SCREEN;
            sdlMode = _screenMode;
        } else {
            mode = Mode::ADD;
            sdlMode = SDL_BLENDMODE_ADD;
        }
        break;
    default:
        break;
    }
    const bool premultiplied = mode == Mode::MULTIPLY || mode == Mode::SCREEN;
    SDL_Texture* texture = _textures.texture(bitmap, level, premultiplied);
    if (texture == nullptr) return nullptr;
    if (premultiplied) {
        // The texel is premultiplied, so the vertex alpha must scale the colour as well.
        for (size_t i = 0; i < count; ++i) {
            TileVertex& v = vertices[i];
            v.r = Uint8((v.r * v.a + 127) / 255);
            v.g = Uint8((v.g * v.a + 127) / 255);
            v.b = Uint8((v.b * v.a + 127) / 255);
        }
    }
    SDL_SetTextureBlendMode(texture, sdlMode);
    TextureCache::setScaleMode(_renderer, texture, smooth && !_lowQuality);
    return texture;
}

void SdlRenderer::renderTiles(const Graphics& graphics, const TileBatch& batch, const Matrix& matrix,
                              double alpha) {
    decodeTiles(graphics, batch, matrix, alpha, _mesh);
    if (_mesh.tileCount == 0 || _mesh.texture == nullptr) return;
    // Texture levels per run of tiles; neighbouring runs that want the same level go out together.
    _runs.clear();
    LevelPicker pick;
    for (const TileScaleRun& run : _mesh.scaleRuns) {
        if (run.begin >= _mesh.tileCount) break;
        const uint8_t level = uint8_t(pick(run.scaleSquared));
        if (_runs.empty() || _runs.back().level != level) _runs.push_back({run.begin, level});
    }
    submitTiles(*_mesh.texture, _mesh.blendMode, _mesh.smooth);
}

void SdlRenderer::submitTiles(const BitmapData& bitmap, BlendMode blend, bool smooth) {
    // Premultiplied blends rewrite the colours (in prepare), so they get the mesh's own copy; any
    // other blend only reads the vertices, which may be the batch's own quads.
    const BlendMode effective = effectiveBlendMode(blend);
    const BitmapData::Coverage* coverage = bitmap.get_coverage();
    TileVertex* vertices = coverage != nullptr || effective == BlendMode::MULTIPLY || effective == BlendMode::SCREEN
                               ? _mesh.ownVertices()
                               : const_cast<TileVertex*>(_mesh.vertexData());
    const int* indices = _mesh.indices.data();
    // A batch within the output has no tile outside it, and one known to hold no transparent tile
    // (trimming may make some) has none to leave out.
    const bool inside = within(_mesh.bounds, _outW, _outH);
    const bool clear = _mesh.clearTiles || coverage != nullptr;
    // Each run of tiles that want the same reduction goes out in one call; order is kept.
    for (size_t i = 0; i < _runs.size(); ++i) {
        const size_t start = _runs[i].begin;
        const size_t end = i + 1 < _runs.size() ? _runs[i + 1].begin : _mesh.tileCount;
        if (end <= start) continue;
        if (coverage != nullptr) {
            for (size_t t = start; t < end; ++t) {
                TileVertex* q = vertices + 4 * t;
                if (!trim(q, *coverage, bitmap.get_width(), bitmap.get_height(), _runs[i].level))
                    q[0].a = q[1].a = q[2].a = q[3].a = 0;
            }
        }
        // Only the tiles that change the output go to the driver, each stretch of them in one
        // call (SDL merges consecutive calls of one texture again).
        const auto send = [&](size_t from, size_t tiles) {
            TileVertex* first = vertices + 4 * from;
            SDL_Texture* texture = prepare(bitmap, _runs[i].level, blend, first, 4 * tiles, smooth);
            if (texture == nullptr) return;
            // The index pattern repeats per tile, so the first 6n indices fit any run of n tiles.
            SDL_RenderGeometry(_renderer, texture, reinterpret_cast<const SDL_Vertex*>(first),
                               int(4 * tiles), indices, int(6 * tiles));
        };
        if (inside && !clear) {
            send(start, end - start);
        } else if (inside) {
            forEachStretch(vertices, start, end, transparent, send);
        } else {
            const auto outside = [&](const TileVertex* q) { return unseen(q, _outW, _outH); };
            forEachStretch(vertices, start, end, outside, send);
        }
    }
}

void SdlRenderer::prepareDrawing() {
    SDL_Vertex triangle[3] = {};
    triangle[1].position = SDL_FPoint{8, 0};
    triangle[2].position = SDL_FPoint{0, 8};
    // Transparent and blended: the draws leave every pixel as it was.
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(_renderer, nullptr, triangle, 3, nullptr, 0);
    SDL_Texture* texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
    if (texture == nullptr) return;
    const uint32_t clear = 0;
    SDL_UpdateTexture(texture, nullptr, &clear, 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(_renderer, texture, triangle, 3, nullptr, 0);
    // The queued draws run now, while the texture is still there.
    SDL_RenderFlush(_renderer);
    SDL_DestroyTexture(texture);
}

bool SdlRenderer::prepareTexture(const BitmapData& bitmap, int level) {
    SDL_Texture* texture = nullptr;
    const bool whole = _textures.prepare(bitmap, level, UPLOAD_BAND_PIXELS, texture);
    if (texture == nullptr) return whole;  // still bleeding, or none to be had
    // Software WebGL stores a picture's pixels at its first draw: a tenth of a second for the
    // main scene's pictures in the frame that first shows them, unless done here, a picture at
    // a time while they load.
    SDL_Vertex triangle[3] = {};
    triangle[1].position = SDL_FPoint{8, 0};
    triangle[2].position = SDL_FPoint{0, 8};
    triangle[1].tex_coord = SDL_FPoint{1, 0};
    triangle[2].tex_coord = SDL_FPoint{0, 1};
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(_renderer, texture, triangle, 3, nullptr, 0);
    return whole;
}

void SdlRenderer::renderBitmap(const BitmapData& bitmap, const Matrix& m, double alpha, bool smooth) {
    const int w = bitmap.get_width(), h = bitmap.get_height();
    if (w <= 0 || h <= 0) return;
    TileVertex quad[4];
    const double xs[4] = {0, double(w), double(w), 0};
    const double ys[4] = {0, 0, double(h), double(h)};
    const Uint8 a = toByte(alpha);
    for (int i = 0; i < 4; ++i) {
        quad[i].x = float(m.a * xs[i] + m.c * ys[i] + m.tx);
        quad[i].y = float(m.b * xs[i] + m.d * ys[i] + m.ty);
        quad[i].u = float(xs[i] / w);
        quad[i].v = float(ys[i] / h);
        quad[i].a = a;
    }
    if (unseen(quad, _outW, _outH)) return;
    const double scale = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
    SDL_Texture* texture = prepare(bitmap, TextureCache::levelForScale(scale), BlendMode::NORMAL, quad, 4, smooth);
    if (texture == nullptr) return;
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(_renderer, texture, reinterpret_cast<const SDL_Vertex*>(quad), 4, indices, 6);
}

} // namespace fw
