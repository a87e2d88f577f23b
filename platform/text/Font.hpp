#pragma once
// Fonts by name over FreeType, with a glyph cache per font and pixel size.
//
// A font is registered under a name (the name text formats use) from bytes in memory or from a
// file. Names not registered here are looked up, on first use, among the font assets the asset
// facade has registered (fw::Assets::registeredFonts), so a font asset fetched through the facade
// can be used by its `fontName` at once. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fw {

struct FontAsset;

// One rendered glyph: an 8-bit coverage image placed relative to the pen on the baseline.
struct Glyph {
    int width = 0;
    int height = 0;
    int left = 0;        // from the pen to the image's left edge, pixels
    int top = 0;         // from the baseline up to the image's top edge, pixels
    double advance = 0;  // pen advance, pixels
    std::vector<uint8_t> coverage; // width * height, row-major
};

// Vertical metrics of a font at one pixel size, in whole pixels.
struct FontMetrics {
    int ascent = 0;
    int descent = 0; // positive, below the baseline
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Registers (or replaces) the font `name` from font file bytes. Throws fw::Error naming the
    // font when the bytes are not a font FreeType can read.
    static std::shared_ptr<Font> registerFont(const std::string& name, std::vector<uint8_t> bytes);
    // The same from a file; a relative path is taken against the data root. Throws fw::Error naming
    // the path when it cannot be read.
    static std::shared_ptr<Font> registerFontFile(const std::string& name, const std::string& path);
    // The same from a font asset (bytes when it carries them, else its path), under its fontName.
    static std::shared_ptr<Font> registerFont(const FontAsset& asset);
    // The font found under the asset's fontName (find), else the asset registered now. Throws as
    // registerFont does.
    static std::shared_ptr<Font> ofAsset(const FontAsset& asset);

    // The font registered as `name`, else the first facade font asset of that name (registered
    // here on the way), else null. A facade font that fails to load gives null.
    static std::shared_ptr<Font> find(const std::string& name);
    // Names registered here, sorted.
    static std::vector<std::string> names();
    // For tests: forgets every registered font.
    static void reset();

    const std::string& get_fontName() const { return _name; }
    // Sizes below 1 are treated as 1.
    FontMetrics metrics(int pixelSize);
    // The cached glyph of a code point at a pixel size (the font's missing-glyph box when it has
    // none). The reference stays valid as long as the font lives.
    const Glyph& glyph(uint32_t codePoint, int pixelSize);
    // Kerning between two code points, pixels (0 when the font has none).
    double kerning(uint32_t left, uint32_t right, int pixelSize);

private:
    struct Face;
    Font(std::string name, std::vector<uint8_t> bytes);
    void useSize(int pixelSize);

    std::string _name;
    std::vector<uint8_t> _bytes; // FreeType reads the face from this memory for its whole life
    std::unique_ptr<Face> _face;
    int _currentSize = 0;
    std::map<uint64_t, std::unique_ptr<Glyph>> _glyphs;
    std::map<int, FontMetrics> _metrics;
};

} // namespace fw
