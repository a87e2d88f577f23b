#pragma once
// Shared set-up for the graphics tests: engine statics reset, a chosen render mode, a screen with
// a chosen full scale, readers of the tiles an atlas holds pending, and the fonts text tests use.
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

// One pending tile record (rgb and alpha on: 14 floats).
struct Tile {
    double x, y, sx, sy, sw, sh, a, b, c, d, red, green, blue, alpha;
    bool smooth;
};

// The tiles pending in an atlas, unsmoothed first.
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
