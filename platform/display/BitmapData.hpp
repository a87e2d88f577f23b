#pragma once
// A CPU pixel buffer with software drawing operations.
//
// Pixels are stored as straight (not premultiplied) ARGB32 words, 0xAARRGGBB, row by row with no
// padding. getPixel32/setPixel32 therefore round-trip exactly. A bitmap made with
// transparent = false keeps every alpha at 0xFF: writes force it.
//
// Coordinates are integer pixels; rectangles are clipped to the bitmap (fractional edges are
// truncated toward zero, as the integer operations of the framework do). Operations on a
// disposed bitmap do nothing, and reads from it give 0.
//
// Every change bumps `get_version()`. A backend keeps its texture in `textureSlot()` together with
// the version it uploaded, and re-uploads when they differ. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/BlendMode.hpp"
#include "platform/geom/ColorTransform.hpp"
#include "platform/geom/Matrix.hpp"
#include "platform/geom/Point.hpp"
#include "platform/geom/Rectangle.hpp"

namespace fw {

class BitmapData;
class DisplayObject;

// Result of a loader: either a bitmap, or null and a message naming the source and the reason.
struct BitmapDataResult {
    std::shared_ptr<BitmapData> bitmapData;  // the bitmap, or null
    std::string error;                       // why there is none; empty with a bitmap

    explicit operator bool() const { return bitmapData != nullptr; }  // there is a bitmap
};

// Where a backend keeps the texture made from a bitmap. `handle` is opaque to the core (the SDL
// backend stores its own texture wrapper); `version` is the bitmap version it was made from.
struct TextureSlot {
    std::shared_ptr<void> handle;  // the backend's texture, or null
    uint64_t version = 0;          // the bitmap version it was made from
};

class BitmapData {
public:
    // Largest accepted side, in pixels.
    static constexpr int MAX_SIZE = 16384;

    // A bitmap of width x height pixels filled with fillColor (ARGB; alpha forced to 0xFF when not
    // transparent). 0 x 0 is allowed and gives an empty bitmap. Throws fw::Error for a negative
    // side or one above MAX_SIZE. The pixels are only made when first read or written.
    BitmapData(int width, int height, bool transparent = true, uint32_t fillColor = 0xFFFFFFFF);
    ~BitmapData();

    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;

    // Loaders. Never return a silent default: on failure the result is null and `error` names the
    // path (or "PNG data") and the decoder's reason. Decoded bitmaps are transparent.
    static BitmapDataResult fromPngFile(const std::string& path);
    static BitmapDataResult fromPngBytes(const uint8_t* bytes, size_t size);  // PNG data in memory
    static BitmapDataResult fromPngBytes(const std::vector<uint8_t>& bytes);  // PNG data in memory
    // Takes pixels decoded elsewhere (fw::png::Decoder's), width * height of them; transparent.
    static std::shared_ptr<BitmapData> fromDecoded(int width, int height, std::vector<uint32_t> pixels);
    // The framework's file load; the same as fromPngFile.
    static BitmapDataResult load(const std::string& path) { return fromPngFile(path); }

    // Writes the bitmap as a PNG file. Returns false and sets *error (when given) naming the path
    // and the reason. A disposed bitmap cannot be saved.
    bool savePng(const std::string& path, std::string* error = nullptr) const;
    // PNG bytes of the bitmap; empty for a disposed bitmap.
    std::vector<uint8_t> encodePng() const;

    // The size in pixels.
    int get_width() const { return _width; }
    int get_height() const { return _height; }
    bool get_transparent() const { return _transparent; }  // has an alpha channel
    // (0, 0, width, height); empty once disposed.
    Rectangle get_rect() const { return Rectangle(0, 0, _width, _height); }
    bool isDisposed() const { return _disposed; }  // dispose freed it
    uint64_t get_version() const { return _version; }  // grows with every change of the pixels

    // Fills the part of rect inside the bitmap with argb (no blending).
    void fillRect(const Rectangle& rect, uint32_t argb);

    // Copies sourceRect of source to destPoint. Without mergeAlpha the copied pixels replace the
    // destination (alpha included); with mergeAlpha they are composited over it. With an
    // alphaBitmap, each copied pixel's alpha is multiplied by that bitmap's alpha at the matching
    // position (alphaPoint, default (0, 0), is the alpha bitmap's point matching sourceRect's
    // corner; outside the alpha bitmap the alpha is 0). Source and destination may be the same
    // bitmap, overlapping areas included.
    void copyPixels(const BitmapData& source, const Rectangle& sourceRect, const Point& destPoint,
                    const BitmapData* alphaBitmap = nullptr, const Point* alphaPoint = nullptr,
                    bool mergeAlpha = false);

    // Draws source through matrix (default identity), colour transform (default none), blend mode
    // (null = NORMAL) and clip rectangle (in this bitmap's pixels; a pixel is drawn when its centre
    // lies inside; default the whole bitmap), sampling the source with nearest (smoothing false)
    // or bilinear filtering. A target pixel is covered when its centre maps inside the source.
    // Drawing a bitmap into itself draws from a snapshot.
    void draw(const BitmapData& source, const Matrix* matrix = nullptr,
              const ColorTransform* colorTransform = nullptr,
              std::optional<BlendMode> blendMode = std::nullopt, const Rectangle* clipRect = nullptr,
              bool smoothing = false);
    // Renders a display object with its children (Sprite graphics and tile batches, Bitmaps,
    // containers) through the software rasteriser. The object's own transform, alpha and
    // visibility are ignored (matrix places it); those of its children apply.
    void draw(DisplayObject& source, const Matrix* matrix = nullptr,
              const ColorTransform* colorTransform = nullptr,
              std::optional<BlendMode> blendMode = std::nullopt, const Rectangle* clipRect = nullptr,
              bool smoothing = false);

    // Applies ct to every pixel of rect (clipped to the bitmap), results clamped to 0..255.
    void colorTransform(const Rectangle& rect, const ColorTransform& ct);

    // Outside the bitmap or once disposed these give 0.
    uint32_t getPixel(int x, int y) const;   // 0xRRGGBB
    uint32_t getPixel32(int x, int y) const; // 0xAARRGGBB, straight alpha
    // Outside the bitmap these do nothing. setPixel keeps the pixel's alpha.
    void setPixel(int x, int y, uint32_t rgb);
    void setPixel32(int x, int y, uint32_t argb);  // 0xAARRGGBB, straight alpha

    // A new bitmap with the same size, flag and pixels (an empty one for a disposed bitmap).
    std::shared_ptr<BitmapData> clone() const;
    // Frees the pixels; the object stays a safe empty bitmap of size 0 x 0. The texture slot is
    // released too.
    void dispose();

    // Raw pixel access for renderers and codecs: width * height words, row-major, or null when
    // empty or disposed. The read pointer is valid until the bitmap is disposed or destroyed.
    // Packed pixels are decoded again first, let-go ones drawn again.
    const uint32_t* get_pixels() const {
        unpack();
        return _pixels.empty() ? nullptr : _pixels.data();
    }
    // True when the bitmap has pixels, held, packed, let go or not made yet.
    bool hasPixels() const { return !_pixels.empty() || _packed != nullptr || _filling || _dropped; }
    // True while the pixels are held in memory (not packed, let go or still to be made).
    bool holdsPixels() const { return !_pixels.empty(); }
    // True, with the colour, while every pixel is still the colour the bitmap was made with and
    // the pixels have not been made.
    bool isUniform(uint32_t& argb) const {
        argb = _fill;
        return _filling;
    }
    // Bumps the version, then hands out the pixels for writing. Write before the next call into
    // this bitmap; on an opaque bitmap keep alpha at 0xFF.
    uint32_t* beginWrite();
    // Marks the pixels as changed (bumps the version).
    void notifyChanged() { changed(); }

    // Backend texture cache; see the top of this file.
    TextureSlot& textureSlot() const { return _texture; }

    // ---- Kept small for drawing ----
    // An image drawn only much smaller than its size needs just its reduced copies (see
    // platform/image/TextureLevels). A loader may make them ahead, off the main thread, and pack
    // the full-size pixels away; everything that reads or writes pixels unpacks them first.

    // Frees the pixels and keeps `png`, the PNG data they were decoded from, to decode them again
    // when they are read. Empty or disposed bitmaps and null data are left alone.
    void packPixels(std::shared_ptr<const std::vector<uint8_t>> png);
    bool isPacked() const { return _packed != nullptr; }  // the pixels are packed away
    // The PNG data packed pixels are kept as (null when they are not packed). Nothing changes
    // it, so another thread may read it while it holds this pointer.
    const std::shared_ptr<const std::vector<uint8_t>>& get_packed() const { return _packed; }
    // Keeps `png`, the PNG data the current pixels were decoded from, so that dropPixels can pack
    // them once a texture holds them: an image shown at full size then lives in its texture and
    // its PNG data alone. A change of the pixels forgets it.
    void keepSource(std::shared_ptr<const std::vector<uint8_t>> png);
    // Moves the held pixels out into `pixels` and packs them, when dropPixels would pack them:
    // the one who made a texture from them may then change them at will. False, and nothing
    // moved, otherwise.
    bool takePixelsAndPack(std::vector<uint32_t>& pixels) const;
    // Keeps a reduced copy of the current pixels as `level`; a change of the pixels drops it.
    void setPreparedLevel(int level, int width, int height, std::vector<uint32_t> pixels);
    // Moves the copy of `level` out (it is then gone); false when there is none for the current
    // pixels.
    bool takePreparedLevel(int level, int& width, int& height, std::vector<uint32_t>& pixels) const;
    // A copy of `level` made ahead waits for its texture.
    bool holdsPreparedLevel(int level) const {
        return _levelsVersion == _version && level >= 0 && size_t(level) < _levels.size() &&
               !_levels[size_t(level)].pixels.empty();
    }

    // ---- Pixels drawn when needed ----
    // An owner that can draw a bitmap's pixels from nothing (a text, from its glyphs) hands over
    // the drawing instead of the pixels, so that a texture can hold them alone.

    // A change: the pixels become what `draw` draws over width * height pixels all 0. Pixels
    // held are redrawn at once, in place; otherwise they are drawn when first read or written.
    // Any later change forgets `draw`.
    void redrawWith(std::function<void(uint32_t* pixels, int width, int height)> draw);
    // Frees pixels that `draw` can make again, or packs those decoded from PNG data that was
    // kept with them (keepSource, packPixels); anything that reads or writes them draws or
    // decodes them again first. Pixels drawn, or decoded again, more than once since the last
    // change are kept: something keeps reading them. The version stays.
    void dropPixels() const;
    // True while the pixels are to be drawn (let go, or not drawn yet).
    bool isDropped() const { return _dropped; }

    // Where the bitmap is not wholly transparent, cell by cell (COVERAGE_CELL pixels square), so
    // that a renderer can leave the transparent parts of large images undrawn. Kept from
    // setCoverage until the pixels change; null when unknown.
    static constexpr int COVERAGE_CELL = 16;
    // The cells of a bitmap, 1 where some pixel is not wholly transparent.
    struct Coverage {
        int columns = 0;  // cells across
        int rows = 0;     // cells down
        std::vector<uint8_t> cells;  // row-major, 1 where some pixel has alpha
    };
    // Keeps the coverage for the current pixels (null forgets it).
    void setCoverage(std::shared_ptr<const Coverage> coverage);
    // The coverage, while the pixels are those it was set for; else null.
    const Coverage* get_coverage() const { return _coverageVersion == _version ? _coverage.get() : nullptr; }

private:
    struct PreparedLevel {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
    };

    // A change of the pixels: bumps the version and forgets how to draw them again.
    void changed() {
        ++_version;
        if (_redraw) _redraw = nullptr;
        _draws = 0;
        _source.reset();
        _decodes = 0;
    }
    // Makes pixels not made yet, draws let-go ones again, or decodes packed ones back (an empty bitmap of the same size if
    // that fails).
    void unpack() const;
    // Draws the pixels with _redraw into the held buffer, already sized and cleared.
    void drawPixels() const;

    int _width = 0;
    int _height = 0;
    bool _transparent = true;
    bool _disposed = false;
    uint64_t _version = 1;
    mutable std::vector<uint32_t> _pixels;
    mutable bool _filling = false;  // the pixels are not made yet: all _fill
    uint32_t _fill = 0;
    mutable std::shared_ptr<const std::vector<uint8_t>> _packed;
    // The PNG data the held pixels were decoded from, while they are unchanged.
    mutable std::shared_ptr<const std::vector<uint8_t>> _source;
    mutable int _decodes = 0;  // times packed pixels were decoded again since the last change
    std::function<void(uint32_t*, int, int)> _redraw;
    mutable bool _dropped = false;  // not held: _redraw makes them
    mutable int _draws = 0;         // times _redraw made them since the last change
    mutable std::vector<PreparedLevel> _levels;  // by level; made for _levelsVersion
    uint64_t _levelsVersion = 0;
    std::shared_ptr<const Coverage> _coverage;
    uint64_t _coverageVersion = 0;
    mutable TextureSlot _texture;
};

} // namespace fw
