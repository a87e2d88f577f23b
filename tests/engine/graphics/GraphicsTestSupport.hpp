#pragma once
// Shared set-up for the graphics tests: engine statics reset, a chosen render mode, a screen with
// a chosen full scale, readers of the tiles an atlas holds pending, and the fonts text tests use.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/embedded/EmbeddedAssets.hpp"

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Screen.hpp"
#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "engine/atlas/AtlasRegion.hpp"
#include "platform/Assets.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Graphics.hpp"
#include "platform/render/TileMesh.hpp"
#include "platform/text/Font.hpp"

namespace gfxtest {

inline void resetEngine(cg::RenderMode mode, double fullScale = 1) {
    cg::CGR::staticInit();
    cg::AtlasData::resetStatics();
    cg::CGR::renderMode = mode;
    cg::CGR::assignedFrameRate = 60;
    cg::CGR::screen = std::make_shared<cg::Screen>();
    cg::CGR::screen->fullScaleX = cg::CGR::screen->fullScaleY = fullScale;
}

// One pending tile, as a record (rgb and alpha on: 14 floats) holds it.
struct Tile {
    double x, y, sx, sy, sw, sh, a, b, c, d, red, green, blue, alpha;
    bool smooth;
};

// A pending quad read back as the record it came from. Source rectangles are whole pixels inside
// the bitmap in these tests (so the quad's corner 0 is the origin); colours come back in steps
// of 1/255.
inline Tile tileOfQuad(const fw::TileVertex* v, double atlasW, double atlasH, bool smooth) {
    auto whole = [](double p) { return std::round(p * 1e4) / 1e4; };
    Tile t{};
    t.x = v[0].x;
    t.y = v[0].y;
    t.sx = whole(v[0].u * atlasW);
    t.sy = whole(v[0].v * atlasH);
    t.sw = whole(v[1].u * atlasW) - t.sx;
    t.sh = whole(v[3].v * atlasH) - t.sy;
    t.a = (double(v[1].x) - v[0].x) / t.sw;
    t.b = (double(v[1].y) - v[0].y) / t.sw;
    t.c = (double(v[3].x) - v[0].x) / t.sh;
    t.d = (double(v[3].y) - v[0].y) / t.sh;
    t.red = v[0].r / 255.0;
    t.green = v[0].g / 255.0;
    t.blue = v[0].b / 255.0;
    t.alpha = v[0].a / 255.0;
    t.smooth = smooth;
    return t;
}

// The tiles pending in an atlas: records (unsmoothed first), then quads (unsmoothed first). Only
// one kind is pending at a time.
inline std::vector<Tile> pendingTiles(const cg::AtlasData& atlas) {
    std::vector<Tile> out;
    auto read = [&](const std::vector<double>& data, int32_t count, bool smooth) {
        for (int32_t i = 0; i + 14 <= count; i += 14) {
            const double* f = &data[static_cast<size_t>(i)];
            out.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10],
                           f[11], f[12], f[13], smooth});
        }
    };
    read(atlas.get_data(), atlas.get_dataIndex(), false);
    read(atlas.get_smoothData(), atlas.get_smoothDataIndex(), true);
    const double w = atlas.get_bitmap()->get_width(), h = atlas.get_bitmap()->get_height();
    for (bool smooth : {false, true}) {
        const fw::TileQuads& q = smooth ? atlas.get_smoothQuads() : atlas.get_quads();
        for (size_t i = 0; i < q.tileCount; ++i) out.push_back(tileOfQuad(&q.vertices[4 * i], w, h, smooth));
    }
    return out;
}

// The vertices the renderer gets for the tiles pending in an atlas, in the order of pendingTiles:
// records decoded with no transform, quads as written.
inline std::vector<fw::TileVertex> pendingVertices(const cg::AtlasData& atlas) {
    std::vector<fw::TileVertex> out;
    fw::Graphics g;
    const fw::Tilesheet& sheet = atlas.get_tilesheet();
    sheet.drawTiles(g, atlas.get_data(), false, atlas.get_renderFlags(), atlas.get_dataIndex());
    sheet.drawTiles(g, atlas.get_smoothData(), true, atlas.get_renderFlags(),
                    atlas.get_smoothDataIndex());
    fw::TileMesh mesh;
    for (const fw::TileBatch& batch : g.get_tileBatches()) {
        fw::decodeTiles(g, batch, fw::Matrix(), 1, mesh);
        out.insert(out.end(), mesh.vertexData(), mesh.vertexData() + mesh.vertexCount);
    }
    for (const fw::TileQuads* q : {&atlas.get_quads(), &atlas.get_smoothQuads()})
        out.insert(out.end(), q->vertices.begin(), q->vertices.begin() + 4 * q->tileCount);
    return out;
}

// A bitmap of w x h with each pixel given by fn(x, y).
template <class F>
std::shared_ptr<fw::BitmapData> makeBitmap(int w, int h, F fn) {
    auto b = std::make_shared<fw::BitmapData>(w, h, true, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel32(x, y, fn(x, y));
    return b;
}

// Font asset id of a second, proportional font ("Test Sans"), from the Debian DejaVu package.
inline const char* const SANS_ID = "font/sans.ttf";

// Serves the engine's embedded default font and the test sans font as font assets, so text tests
// never depend on the content build or on font discovery.
class FontLibrary : public fw::AssetLibrary {
public:
    bool exists(const std::string& id, std::optional<fw::AssetType> type) override {
        return (!type || *type == fw::AssetType::FONT) && (id == cg::CGR::defaultFont || id == SANS_ID);
    }
    std::shared_ptr<fw::FontAsset> getFont(const std::string& id) override {
        if (id == SANS_ID) {
            auto f = std::make_shared<fw::FontAsset>();
            f->fontName = "Test Sans";
            f->path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
            return f;
        }
        if (id == cg::CGR::defaultFont)
            return cg::EmbeddedAssets::newFont(
                cg::EmbeddedAssets::classNameForId(cg::EmbeddedAssets::DEFAULT_FONT_ID));
        return nullptr;
    }
};

// Forgets every asset and font, then registers FontLibrary as the default library.
inline void useTestFonts() {
    fw::Assets::reset();
    fw::Font::reset();
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, std::make_shared<FontLibrary>());
}

inline void forgetFonts() {
    fw::Assets::reset();
    fw::Font::reset();
}

} // namespace gfxtest
