#include "platform/backend/SdlRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Squared output-pixel length of one texel along the tile's two edges, the larger of the two.
double tileScaleSquared(const TileVertex* v, int texW, int texH) {
    const double ux = double(v[1].u - v[0].u) * texW;
    const double vy = double(v[3].v - v[0].v) * texH;
    double best = 0;
    if (ux != 0) {
        const double dx = v[1].x - v[0].x, dy = v[1].y - v[0].y;
        best = (dx * dx + dy * dy) / (ux * ux);
    }
    if (vy != 0) {
        const double dx = v[3].x - v[0].x, dy = v[3].y - v[0].y;
        best = std::max(best, (dx * dx + dy * dy) / (vy * vy));
    }
    return best;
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
    if (decodeEngineTiles(graphics, batch, matrix, alpha)) {
        if (_mesh.tileCount > 0) submitTiles(*_mesh.texture, _mesh.blendMode, _mesh.smooth);
        return;
    }
    // Other layouts (tile ids, origins, scale and rotation) go through the general decoder.
    decodeTiles(graphics, batch, matrix, alpha, _mesh);
    if (_mesh.tileCount == 0 || _mesh.texture == nullptr) return;
    const int texW = _mesh.texture->get_width(), texH = _mesh.texture->get_height();
    _runs.clear();
    LevelPicker pick;
    for (size_t i = 0; i < _mesh.tileCount; ++i) {
        const uint8_t level = uint8_t(pick(tileScaleSquared(_mesh.vertices.data() + 4 * i, texW, texH)));
        if (_runs.empty() || _runs.back().level != level) _runs.push_back({i, level});
    }
    submitTiles(*_mesh.texture, _mesh.blendMode, _mesh.smooth);
}

namespace {

// N floats' bits held in registers, two at a time, to compare records against.
template <size_t N>
struct KeyBits {
    typedef uint64_t Pair __attribute__((vector_size(16)));
    static constexpr size_t PAIRS = N / 2;
    Pair pairs[PAIRS];
    uint64_t last = 0;

    void load(const double* a) {
        for (size_t i = 0; i < PAIRS; ++i) std::memcpy(&pairs[i], a + 2 * i, sizeof(Pair));
        if constexpr (N % 2 == 1) std::memcpy(&last, a + N - 1, sizeof last);
    }
    // Whether a holds the same bits (NaNs included), without a branch per float.
    bool matches(const double* a) const {
        Pair diff = {0, 0};
#pragma GCC unroll 8
        for (size_t i = 0; i < PAIRS; ++i) {
            Pair x;
            std::memcpy(&x, a + 2 * i, sizeof x);
            diff |= x ^ pairs[i];
        }
        uint64_t rest = diff[0] | diff[1];
        if constexpr (N % 2 == 1) {
            uint64_t x;
            std::memcpy(&x, a + N - 1, sizeof x);
            rest |= x ^ last;
        }
        return rest == 0;
    }
};

} // namespace

template <bool RGB, bool ALPHA>
void SdlRenderer::decodeEngineRecords(const double* data, size_t records, const BitmapData& bitmap,
                                      const Matrix& m, double alphaMultiplier) {
    constexpr size_t STRIDE = 10 + (RGB ? 3 : 0) + (ALPHA ? 1 : 0);
    // Everything after the position: source rectangle, matrix, colour.
    constexpr size_t KEY = STRIDE - 2;
    const double texW = bitmap.get_width(), texH = bitmap.get_height();
    const double invW = 1.0 / texW, invH = 1.0 / texH;
    const Uint8 plainAlpha = toByte(alphaMultiplier);
    LevelPicker pick;
    TileVertex* const out = _mesh.vertices.data();
    TileVertex* next = out;

    // What the last usable record's rectangle, matrix and colour turned into. Batches repeat
    // them from tile to tile, so a record with the same bits there only needs its position
    // placed. `key` holds the bits of those floats of that record.
    bool haveKey = false;
    KeyBits<KEY> key;
    double au[2] = {0, 0}, bu[2] = {0, 0}, cv[2] = {0, 0}, dv[2] = {0, 0};
    double limX = 0, limY = 0;
    TileVertex corner[4];

    const double* p = data;
    for (const double* end = data + records * STRIDE; p != end; p += STRIDE) {
        if (!haveKey || !key.matches(p + 2)) {
            haveKey = false;
            const double rx = p[2], ry = p[3], rw = p[4], rh = p[5];
            const double a = p[6], b = p[7], c = p[8], d = p[9];
            // Zero for finite values, NaN as soon as one of them is NaN or infinite.
            const double probe = rx * 0 + ry * 0 + rw * 0 + rh * 0 + a * 0 + b * 0 + c * 0 + d * 0;
            if (probe != 0) continue;
            // The source rectangle is clipped to the bitmap; the quad shrinks with it.
            const double u0 = std::max(rx, 0.0), v0 = std::max(ry, 0.0);
            const double u1 = std::min(rx + rw, texW), v1 = std::min(ry + rh, texH);
            if (!(u1 > u0) || !(v1 > v0)) continue;

            // Tile matrix followed by the object's: corner (u, v) of the source lands at
            // origin + ta*(u - rx) + tc*(v - ry), and likewise in y.
            const double ta = m.a * a + m.c * b, tb = m.b * a + m.d * b;
            const double tc = m.a * c + m.c * d, td = m.b * c + m.d * d;
            const double lu[2] = {u0 - rx, u1 - rx}, lv[2] = {v0 - ry, v1 - ry};
            for (int i = 0; i < 2; ++i) {
                au[i] = ta * lu[i];
                bu[i] = tb * lu[i];
                cv[i] = tc * lv[i];
                dv[i] = td * lv[i];
            }
            // Corners far beyond any target (or NaN through the object's matrix) are dropped;
            // that also keeps the conversion to float defined.
            limX = 1e9 - (std::max(std::abs(au[0]), std::abs(au[1])) + std::max(std::abs(cv[0]), std::abs(cv[1])));
            limY = 1e9 - (std::max(std::abs(bu[0]), std::abs(bu[1])) + std::max(std::abs(dv[0]), std::abs(dv[1])));

            Uint8 cr = 255, cg = 255, cb = 255, ca = plainAlpha;
            if constexpr (RGB) {
                cr = toByte(p[10]);
                cg = toByte(p[11]);
                cb = toByte(p[12]);
            }
            if constexpr (ALPHA) ca = toByte(p[STRIDE - 1] * alphaMultiplier);
            const float fu0 = float(u0 * invW), fu1 = float(std::min(u1 * invW, 1.0));
            const float fv0 = float(v0 * invH), fv1 = float(std::min(v1 * invH, 1.0));
            const float us[4] = {fu0, fu1, fu1, fu0};
            const float vs[4] = {fv0, fv0, fv1, fv1};
            for (int k = 0; k < 4; ++k) {
                corner[k].r = cr;
                corner[k].g = cg;
                corner[k].b = cb;
                corner[k].a = ca;
                corner[k].u = us[k];
                corner[k].v = vs[k];
            }
            const uint8_t level = uint8_t(pick(std::max(ta * ta + tb * tb, tc * tc + td * td)));
            if (_runs.empty() || _runs.back().level != level) {
                const size_t tiles = size_t(next - out) / 4;
                if (!_runs.empty() && _runs.back().begin == tiles) _runs.back().level = level;
                else _runs.push_back({tiles, level});
            }
            key.load(p + 2);
            haveKey = true;
        }
        const double ox = m.a * p[0] + m.c * p[1] + m.tx;
        const double oy = m.b * p[0] + m.d * p[1] + m.ty;
        if (!(std::abs(ox) < limX) || !(std::abs(oy) < limY)) continue;
        // The same order of additions as the general decoder, so both give the same pixels.
        const double x0 = ox + au[0], x1 = ox + au[1], y0 = oy + bu[0], y1 = oy + bu[1];
        TileVertex* v = next;
        next += 4;
        for (int k = 0; k < 4; ++k) v[k] = corner[k];
        v[0].x = float(x0 + cv[0]);
        v[0].y = float(y0 + dv[0]);
        v[1].x = float(x1 + cv[0]);
        v[1].y = float(y1 + dv[0]);
        v[2].x = float(x1 + cv[1]);
        v[2].y = float(y1 + dv[1]);
        v[3].x = float(x0 + cv[1]);
        v[3].y = float(y0 + dv[1]);
    }
    const size_t tiles = size_t(next - out) / 4;
    _mesh.tileCount = tiles;
    _mesh.vertexCount = tiles * 4;
    _mesh.indexCount = tiles * 6;
}

bool SdlRenderer::decodeEngineTiles(const Graphics& graphics, const TileBatch& batch, const Matrix& m,
                                    double alphaMultiplier) {
    const int flags = batch.flags;
    if ((flags & Tilesheet::TILE_RECT) == 0 || (flags & Tilesheet::TILE_TRANS_2x2) == 0 ||
        (flags & Tilesheet::TILE_ORIGIN) != 0) {
        return false;
    }
    _mesh.reset();
    _runs.clear();
    _mesh.smooth = batch.smooth;
    _mesh.blendMode = Tilesheet::blendModeOf(flags);
    const TileSource* source = batch.source.get();
    if (source == nullptr || !source->bitmap) return true;
    BitmapData* bitmap = source->bitmap.get();
    if (!(bitmap->get_width() > 0) || !(bitmap->get_height() > 0)) return true;
    const TileData floats = tileBatchData(graphics, batch);
    if (floats.data == nullptr) return true;

    const bool rgb = (flags & Tilesheet::TILE_RGB) != 0;
    const bool hasAlpha = (flags & Tilesheet::TILE_ALPHA) != 0;
    const size_t records = floats.count / size_t(Tilesheet::recordSize(flags));
    if (_mesh.vertices.size() < records * 4) _mesh.vertices.resize(records * 4);
    if (_mesh.indices.size() < records * 6) {
        const size_t from = _mesh.indices.size() / 6;
        _mesh.indices.resize(records * 6);
        for (size_t i = from; i < records; ++i) {
            const int32_t base = int32_t(i * 4);
            int32_t* idx = _mesh.indices.data() + i * 6;
            idx[0] = base; idx[1] = base + 1; idx[2] = base + 2;
            idx[3] = base; idx[4] = base + 2; idx[5] = base + 3;
        }
    }
    if (rgb && hasAlpha) decodeEngineRecords<true, true>(floats.data, records, *bitmap, m, alphaMultiplier);
    else if (rgb) decodeEngineRecords<true, false>(floats.data, records, *bitmap, m, alphaMultiplier);
    else if (hasAlpha) decodeEngineRecords<false, true>(floats.data, records, *bitmap, m, alphaMultiplier);
    else decodeEngineRecords<false, false>(floats.data, records, *bitmap, m, alphaMultiplier);
    if (_mesh.tileCount > 0) _mesh.texture = bitmap;
    return true;
}

void SdlRenderer::submitTiles(const BitmapData& bitmap, BlendMode blend, bool smooth) {
    TileVertex* vertices = _mesh.vertices.data();
    const int* indices = _mesh.indices.data();
    // Each run of tiles that want the same reduction goes out in one call; order is kept.
    for (size_t i = 0; i < _runs.size(); ++i) {
        const size_t start = _runs[i].begin;
        const size_t end = i + 1 < _runs.size() ? _runs[i + 1].begin : _mesh.tileCount;
        if (end <= start) continue;
        const size_t tiles = end - start;
        TileVertex* first = vertices + 4 * start;
        SDL_Texture* texture = prepare(bitmap, _runs[i].level, blend, first, 4 * tiles, smooth);
        if (texture != nullptr) {
            // The index pattern repeats per tile, so the first 6n indices fit any run of n tiles.
            SDL_RenderGeometry(_renderer, texture, reinterpret_cast<const SDL_Vertex*>(first),
                               int(4 * tiles), indices, int(6 * tiles));
        }
    }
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
    const double scale = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
    SDL_Texture* texture = prepare(bitmap, TextureCache::levelForScale(scale), BlendMode::NORMAL, quad, 4, smooth);
    if (texture == nullptr) return;
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(_renderer, texture, reinterpret_cast<const SDL_Vertex*>(quad), 4, indices, 6);
}

} // namespace fw
