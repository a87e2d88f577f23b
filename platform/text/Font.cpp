/*
 * Keeps named fonts in a process-wide registry and turns FreeType faces into cached glyph coverage
 * images and metrics. Each registration path ends in registerFont(name, bytes), which builds a
 * Font that opens a FreeType face over the bytes it keeps and stores it under the name. find looks
 * in the registry first, then in the asset facade's fonts, registering them on the way. Each Font
 * caches metrics per pixel size and glyphs per size and code point. All of these share one state,
 * the face's current size, and useSize changes it only when a different size is asked for.
 */
#include "platform/text/Font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "platform/Assets.hpp"
#include "platform/ByteArray.hpp"
#include "platform/Error.hpp"
#include "platform/Excerpt.hpp"

namespace fw {

namespace {

// The library is created on the first call and kept for the life of the program. If
// FT_Init_FreeType fails, the initialiser throws, and a later call tries again.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) throw Error("Cannot start the font engine");
        return l;
    }();
    return lib;
}

// The registry is a function-local static, so it exists before its first use. Registering a name
// again replaces the entry for later lookups, while holders of the old shared_ptr keep that font
// alive.
std::map<std::string, std::shared_ptr<Font>>& fontRegistry() {
    static std::map<std::string, std::shared_ptr<Font>> fonts;
    return fonts;
}

// Keeps sizes in 1..4096: 0 or -5 becomes 1, and 10000 becomes 4096.
int clampSize(int size) { return std::clamp(size, 1, 4096); }

} // namespace

// Face is declared after _bytes in Font, so it is destroyed first: FT_Done_Face runs while the
// memory the face reads still exists.
struct Font::Face {
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

Font::Font(std::string name, std::vector<uint8_t> bytes)
    : _name(std::move(name)), _bytes(std::move(bytes)), _face(std::make_unique<Face>()) {
    // The face reads _bytes.data() directly, which is why the bytes are first moved into the
    // member and kept.
    FT_Error err = FT_New_Memory_Face(library(), _bytes.data(), static_cast<FT_Long>(_bytes.size()), 0,
                                      &_face->face);
    if (err != 0 || !_face->face) {
        // If this constructor throws, ~Face still runs, because _face was already constructed;
        // clearing the handle keeps FT_Done_Face from being called on a face that never opened.
        _face->face = nullptr;
        // Damaged content, not a fault of the program: no stack trace (fw::Error::Kind).
        throwResourceError("Cannot load font \"" + excerpt(_name) + "\": not a readable font (error " +
                           std::to_string(err) + ")");
    }
    // The face needs outlines or at least one bitmap size; otherwise useSize would have nothing to
    // select.
    if (!FT_IS_SCALABLE(_face->face) && _face->face->num_fixed_sizes == 0)
        throwResourceError("Cannot load font \"" + excerpt(_name) + "\": the font has no sizes");
}

Font::~Font() = default;

std::shared_ptr<Font> Font::registerFont(const std::string& name, std::vector<uint8_t> bytes) {
    // Uses new rather than make_shared because the constructor is private.
    std::shared_ptr<Font> font(new Font(name, std::move(bytes)));
    fontRegistry()[name] = font;
    return font;
}

std::shared_ptr<Font> Font::registerFontFile(const std::string& name, const std::string& path) {
    std::string resolved = Assets::resolvePath(path);
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ByteArray::readFileInto(resolved, bytes, why))
        throw Error("Cannot read font file \"" + resolved + "\": " + why);
    return registerFont(name, std::move(bytes));
}

std::shared_ptr<Font> Font::registerFont(const FontAsset& asset) {
    if (asset.bytes) {
        const ByteArray& b = *asset.bytes;
        // Copies the asset's bytes, because the Font must own the memory its face reads.
        std::vector<uint8_t> bytes(b.data(), b.data() + b.get_length());
        return registerFont(asset.fontName, std::move(bytes));
    }
    return registerFontFile(asset.fontName, asset.path);
}

std::shared_ptr<Font> Font::ofAsset(const FontAsset& asset) {
    if (auto font = find(asset.fontName)) return font;
    return registerFont(asset);
}

std::shared_ptr<Font> Font::find(const std::string& name) {
    auto& fonts = fontRegistry();
    auto it = fonts.find(name);
    if (it != fonts.end()) return it->second;
    for (const auto& asset : Assets::registeredFonts()) {
        // Only assets whose fontName matches are tried, in the order the facade lists them. The
        // first one that loads is registered, so later calls find it in the registry.
        if (!asset || asset->fontName != name) continue;
        try {
            return registerFont(*asset);
        } catch (const Error&) {
            // Try the next asset of that name; a broken one must not stop text from showing.
        }
    }
    return nullptr;
}

std::vector<std::string> Font::names() {
    std::vector<std::string> out;
    // std::map iterates in key order, which is why the names come out sorted.
    for (const auto& [name, font] : fontRegistry()) out.push_back(name);
    return out;
}

void Font::reset() { fontRegistry().clear(); }

void Font::useSize(int pixelSize) {
    if (_currentSize == pixelSize) return;
    FT_Face f = _face->face;
    if (FT_IS_SCALABLE(f)) {
        FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    } else {
        // A bitmap-only font: the nearest fixed size.
        int best = 0;
        // Picks the fixed size whose height is nearest. On a tie the earlier index stays: with
        // heights 10, 14 and 16 and a request of 15, 14 is kept, because 16 is not strictly
        // nearer.
        for (int i = 1; i < f->num_fixed_sizes; ++i)
            if (std::abs(f->available_sizes[i].height - pixelSize) <
                std::abs(f->available_sizes[best].height - pixelSize))
                best = i;
        FT_Select_Size(f, best);
    }
    _currentSize = pixelSize;
}

FontMetrics Font::metrics(int pixelSize) {
    pixelSize = clampSize(pixelSize);
    auto it = _metrics.find(pixelSize);
    if (it != _metrics.end()) return it->second;
    useSize(pixelSize);
    const FT_Size_Metrics& m = _face->face->size->metrics;
    FontMetrics fm;
    // FreeType metrics are 26.6 fixed point, so they are divided by 64 and rounded up. An ascender
    // of 760 gives 11.875, which becomes 12. The descender is negative, so it is negated.
    fm.ascent = static_cast<int>(std::ceil(m.ascender / 64.0));
    fm.descent = static_cast<int>(std::ceil(-m.descender / 64.0));
    _metrics[pixelSize] = fm;
    return fm;
}

const Glyph& Font::glyph(uint32_t codePoint, int pixelSize) {
    pixelSize = clampSize(pixelSize);
    // The size goes in the upper 32 bits and the code point in the lower. For size 12 and 'A' the
    // key is (12 << 32) | 65.
    uint64_t key = (static_cast<uint64_t>(pixelSize) << 32) | codePoint;
    auto it = _glyphs.find(key);
    if (it != _glyphs.end()) return *it->second;
    auto g = std::make_unique<Glyph>();
    useSize(pixelSize);
    FT_Face f = _face->face;
    // A code point the font lacks maps to index 0, which is the font's missing-glyph box.
    FT_UInt index = FT_Get_Char_Index(f, codePoint);
    // If loading or rendering fails, the glyph stays empty (0 x 0, no advance) and is still
    // cached, so the failure is not retried.
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_GlyphSlot slot = f->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g->advance = slot->advance.x / 64.0;
        g->left = slot->bitmap_left;
        g->top = slot->bitmap_top;
        g->width = static_cast<int>(bm.width);
        g->height = static_cast<int>(bm.rows);
        g->coverage.assign(static_cast<size_t>(g->width) * g->height, 0);
        for (int y = 0; y < g->height; ++y) {
            // Rows lie pitch bytes apart, and pitch can be larger than the width.
            const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            for (int x = 0; x < g->width; ++x) {
                uint8_t v;
                // Mono bitmaps pack 8 pixels per byte, high bit first. For x = 10 the code reads
                // byte 1 with mask 0x20. Pixel modes other than mono and gray give 0 coverage.
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                    v = row[x];
                else
                    v = 0;
                g->coverage[static_cast<size_t>(y) * g->width + x] = v;
            }
        }
    }
    // The map holds Glyphs by pointer, so this reference stays valid after the move and after
    // later insertions.
    const Glyph& ref = *g;
    _glyphs.emplace(key, std::move(g));
    return ref;
}

double Font::kerning(uint32_t left, uint32_t right, int pixelSize) {
    FT_Face f = _face->face;
    if (!FT_HAS_KERNING(f)) return 0;
    useSize(clampSize(pixelSize));
    FT_Vector k{0, 0};
    // If FT_Get_Kerning fails, the result is 0, the same as for a font without kerning.
    if (FT_Get_Kerning(f, FT_Get_Char_Index(f, left), FT_Get_Char_Index(f, right), FT_KERNING_DEFAULT, &k) != 0)
        return 0;
    return k.x / 64.0;
}

} // namespace fw
