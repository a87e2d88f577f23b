/*
 * Implements BitmapData's pixel storage, whose pixels may be held, not made yet (`_filling`: one
 * colour), packed as PNG data (`_packed`), or let go and drawn again on demand (`_dropped` with
 * `_redraw`). Most reads and writes call unpack() first, which turns whichever of these states
 * holds into a held buffer, then edit `_pixels` and call changed(). changed() bumps the version
 * and forgets `_redraw`, `_source` and the draw and decode counts, so dropPixels will never free
 * or pack pixels edited since. Prepared levels and coverage are tagged with the version they were
 * made for and count as absent once it moves on.
 */
#include "platform/display/BitmapData.hpp"

#include <algorithm>
#include <cstring>

#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/image/Png.hpp"
#include "platform/render/PixelOps.hpp"
#include "platform/render/Rasterizer.hpp"

namespace fw {

namespace {

// Half-open pixel rectangle: columns x0 up to but not including x1, and the same for rows.
struct IntRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Truncates the rectangle's corner and size toward zero, then clips it to w x h.
IntRect clipRect(const Rectangle& r, int w, int h) {
    // The far edge is the truncated corner plus the truncated size, added in 64 bits. For example,
    // (-5.7, 2.3, 20.9, 3) on a 10-wide bitmap gives x0 = -5 and x1 = 15, which clamp to 0 and 10,
    // while the rows become 2 up to 5.
    int64_t x0 = toInt(r.x), y0 = toInt(r.y);
    int64_t x1 = x0 + toInt(r.width), y1 = y0 + toInt(r.height);
    IntRect out;
    out.x0 = static_cast<int>(std::clamp<int64_t>(x0, 0, w));
    out.y0 = static_cast<int>(std::clamp<int64_t>(y0, 0, h));
    out.x1 = static_cast<int>(std::clamp<int64_t>(x1, 0, w));
    out.y1 = static_cast<int>(std::clamp<int64_t>(y1, 0, h));
    return out;
}

// A null pointer leaves the RenderState default in place. A missing blend mode becomes NORMAL
// before effectiveBlendMode maps it.
RenderState makeState(const Matrix* matrix, const ColorTransform* ct, std::optional<BlendMode> mode,
                      const Rectangle* clip, bool smoothing) {
    RenderState state;
    if (matrix != nullptr) state.matrix = *matrix;
    if (ct != nullptr) state.colorTransform = *ct;
    state.blendMode = effectiveBlendMode(mode.value_or(BlendMode::NORMAL));
    if (clip != nullptr) state.clip = *clip;
    state.smoothing = smoothing;
    return state;
}

// The buffer of the last pixels let go, for the next ones drawn: a text that changes now and
// then (a page of a tutorial) would otherwise get fresh memory, faulted in page by page, for
// every change. Only bitmaps with a drawing use it (main thread).
std::vector<uint32_t>& spareBuffer() {
    // One function-local buffer shared by every bitmap, so only a single spare is kept at a time.
    static std::vector<uint32_t> spare;
    return spare;
}

} // namespace

// No pixels are allocated here. A 0 x 0 bitmap is never marked filling, so hasPixels() is false
// for it. On an opaque bitmap the fill gets alpha 0xFF, so 0x00112233 is stored as 0xFF112233.
BitmapData::BitmapData(int width, int height, bool transparent, uint32_t fillColor)
    : _transparent(transparent) {
    if (width < 0 || height < 0 || width > MAX_SIZE || height > MAX_SIZE) {
        throwError("Invalid BitmapData size " + std::to_string(width) + " x " + std::to_string(height));
    }
    _width = width;
    _height = height;
    if (!transparent) fillColor |= 0xFF000000u;
    // Large bitmaps are often one colour for good (the engine's rectangles): made when needed.
    _fill = fillColor;
    _filling = width > 0 && height > 0;
}

BitmapData::~BitmapData() = default;

// The decoder rejects images wider or taller than MAX_SIZE. The "PNG data: " prefix on an error is
// what fromPngFile later replaces with the path.
BitmapDataResult BitmapData::fromPngBytes(const uint8_t* bytes, size_t size) {
    BitmapDataResult result;
    png::Image image;
    std::string error;
    if (!png::decode(bytes, size, image, error, MAX_SIZE)) {
        result.error = "PNG data: " + error;
        return result;
    }
    result.bitmapData = fromDecoded(image.width, image.height, std::move(image.pixels));
    return result;
}

std::shared_ptr<BitmapData> BitmapData::fromDecoded(int width, int height, std::vector<uint32_t> pixels) {
    if (width <= 0 || height <= 0 || width > MAX_SIZE || height > MAX_SIZE || pixels.size() != size_t(width) * size_t(height))
        throwError("Decoded pixels do not fill " + std::to_string(width) + " x " + std::to_string(height));
    // Built as 0 x 0 so it starts neither filling nor allocated, then given the decoded size and
    // pixels directly. The result is always transparent.
    auto bitmap = std::make_shared<BitmapData>(0, 0, true, 0);
    bitmap->_width = width;
    bitmap->_height = height;
    bitmap->_pixels = std::move(pixels);
    return bitmap;
}

BitmapDataResult BitmapData::fromPngBytes(const std::vector<uint8_t>& bytes) {
    return fromPngBytes(bytes.data(), bytes.size());
}

BitmapDataResult BitmapData::fromPngFile(const std::string& path) {
    BitmapDataResult result;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!png::readFile(path, bytes, error)) {
        result.error = error;
        return result;
    }
    result = fromPngBytes(bytes);
    // This failure can only come from fromPngBytes, whose error always starts with the prefix, so
    // "PNG data: X" becomes "path: X".
    if (!result) result.error = path + ": " + result.error.substr(std::strlen("PNG data: "));
    return result;
}

// Unpacks first, so packed, unmade or let-go pixels are encoded too. Empty pixels or a failed
// encode give empty bytes.
std::vector<uint8_t> BitmapData::encodePng() const {
    unpack();
    std::vector<uint8_t> out;
    std::string error;
    if (_pixels.empty() || !png::encode(_pixels.data(), _width, _height, out, error)) out.clear();
    return out;
}

bool BitmapData::savePng(const std::string& path, std::string* error) const {
    std::string reason;
    std::vector<uint8_t> bytes;
    bool ok = false;
    // Unpacking comes before the checks, so a bitmap whose pixels were never made still counts as
    // not empty. `*error` is written only on failure.
    unpack();
    if (_disposed) {
        reason = path + ": the bitmap is disposed";
    } else if (_pixels.empty()) {
        reason = path + ": the bitmap is empty";
    } else if (!png::encode(_pixels.data(), _width, _height, bytes, reason)) {
        reason = path + ": " + reason;
    } else {
        ok = png::writeFile(path, bytes, reason);
    }
    if (!ok && error != nullptr) *error = reason;
    return ok;
}

void BitmapData::fillRect(const Rectangle& rect, uint32_t argb) {
    IntRect r = clipRect(rect, _width, _height);
    if (r.empty()) return;
    if (!_transparent) argb |= 0xFF000000u;
    // Pixels not made yet (or let go) and wholly refilled stay one colour, still unmade.
    if ((_filling || _dropped) && r.x0 == 0 && r.y0 == 0 && r.x1 == _width && r.y1 == _height) {
        _dropped = false;
        _filling = true;
        _fill = argb;
        changed();
        return;
    }
    unpack();
    // Packed data that fails to decode leaves no pixels, and the fill is then skipped.
    if (_pixels.empty()) return;
    for (int y = r.y0; y < r.y1; ++y) {
        std::fill_n(_pixels.data() + static_cast<size_t>(y) * _width + r.x0, r.x1 - r.x0, argb);
    }
    changed();
}

void BitmapData::copyPixels(const BitmapData& source, const Rectangle& sourceRect, const Point& destPoint,
                            const BitmapData* alphaBitmap, const Point* alphaPoint, bool mergeAlpha) {
    // A bitmap not filled yet that the copy wholly replaces takes the source's pixels at once:
    // filling it first would only be overwritten (a fresh text raster, megabytes at large scales).
    if ((_filling || _dropped) && !mergeAlpha && alphaBitmap == nullptr && &source != this &&
        source._width == _width &&
        source._height == _height && toInt(sourceRect.x) == 0 && toInt(sourceRect.y) == 0 &&
        toInt(sourceRect.width) >= _width && toInt(sourceRect.height) >= _height && toInt(destPoint.x) == 0 &&
        toInt(destPoint.y) == 0) {
        // Example: a filling 100 x 50 destination, copied from a 100 x 50 source with rect (0, 0,
        // 100, 50) at (0, 0), simply takes a copy of the source's vector. If the source cannot be
        // unpacked to the full size, the general path below runs instead.
        source.unpack();
        if (source._pixels.size() == static_cast<size_t>(_width) * _height) {
            _filling = false;
            _dropped = false;
            _pixels = source._pixels;
            // As the copy below: only an opaque destination forces the alpha.
            if (!_transparent)
                for (uint32_t& p : _pixels) p |= 0xFF000000u;
            changed();
            return;
        }
    }
    // The alpha bitmap is unpacked too, because its alpha is read pixel by pixel below.
    unpack();
    source.unpack();
    if (alphaBitmap != nullptr) alphaBitmap->unpack();
    if (_pixels.empty() || source._pixels.empty()) return;
    // Source rectangle in integer pixels, clipped to the source; the destination moves with it.
    int64_t sx0 = toInt(sourceRect.x), sy0 = toInt(sourceRect.y);
    int64_t sx1 = sx0 + toInt(sourceRect.width), sy1 = sy0 + toInt(sourceRect.height);
    // The loop runs in source coordinates, and the destination is the source position plus (dx,
    // dy). For example, sourceRect (10, 20, 30, 40) copied to (5, 5) gives dx = -5 and dy = -15.
    int64_t dx = static_cast<int64_t>(toInt(destPoint.x)) - sx0;  // dest = src + d
    int64_t dy = static_cast<int64_t>(toInt(destPoint.y)) - sy0;
    // Without alphaPoint the offset is -sx0, so the alpha bitmap's (0, 0) matches the corner of
    // sourceRect.
    int64_t ax = alphaPoint ? static_cast<int64_t>(toInt(alphaPoint->x)) - sx0 : -sx0;  // alpha = src + a
    int64_t ay = alphaPoint ? static_cast<int64_t>(toInt(alphaPoint->y)) - sy0 : -sy0;
    // The start is bounded by sourceRect, the source's own edge and the destination's left edge
    // (-dx). The end is bounded by the far edges of all three.
    int64_t x0 = std::max<int64_t>({sx0, 0, -dx}), y0 = std::max<int64_t>({sy0, 0, -dy});
    int64_t x1 = std::min<int64_t>({sx1, source._width, _width - dx});
    int64_t y1 = std::min<int64_t>({sy1, source._height, _height - dy});
    if (x1 <= x0 || y1 <= y0) return;

    const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    // Copying within one bitmap reads from a snapshot so overlapping areas stay correct.
    std::vector<uint32_t> snapshot;
    // Only the clipped w x h area is snapshotted, so writes to overlapping destination rows cannot
    // change what is still to be read.
    if (&source == this) {
        snapshot.resize(static_cast<size_t>(w) * h);
        for (int j = 0; j < h; ++j) {
            std::memcpy(snapshot.data() + static_cast<size_t>(j) * w,
                        _pixels.data() + static_cast<size_t>(y0 + j) * _width + x0, sizeof(uint32_t) * w);
        }
    }
    // An opaque source's stored alpha is ignored: every one of its pixels is read as alpha 0xFF.
    const bool srcOpaque = !source._transparent;
    for (int j = 0; j < h; ++j) {
        const int64_t y = y0 + j;
        const uint32_t* srow = snapshot.empty()
                                   ? source._pixels.data() + static_cast<size_t>(y) * source._width + x0
                                   : snapshot.data() + static_cast<size_t>(j) * w;
        uint32_t* drow = _pixels.data() + static_cast<size_t>(y + dy) * _width + (x0 + dx);
        for (int i = 0; i < w; ++i) {
            uint32_t s = srow[i];
            if (srcOpaque) s |= 0xFF000000u;
            if (alphaBitmap != nullptr) {
                uint32_t am = 0;
                int64_t px = x0 + i + ax, py = y + ay;
                if (!alphaBitmap->_pixels.empty() && px >= 0 && py >= 0 && px < alphaBitmap->_width &&
                    py < alphaBitmap->_height) {
                    am = alphaBitmap->_pixels[static_cast<size_t>(py * alphaBitmap->_width + px)] >> 24;
                }
                // The alpha is multiplied with rounding: source alpha 200 and mask 128 give (25600
                // + 127) / 255 = 100. Outside the alpha bitmap the mask is 0, so the pixel becomes
                // wholly transparent.
                uint32_t a = ((s >> 24) * am + 127) / 255;
                s = (s & 0x00FFFFFFu) | (a << 24);
            }
            // With mergeAlpha, the pixel is composited with NORMAL blending over what the
            // destination already holds. An opaque destination's result is forced back to alpha
            // 0xFF.
            uint32_t out = mergeAlpha ? pixel::blend(drow[i], pixel::unpack(s), BlendMode::NORMAL) : s;
            drow[i] = _transparent ? out : (out | 0xFF000000u);
        }
    }
    changed();
}

void BitmapData::draw(const BitmapData& source, const Matrix* matrix, const ColorTransform* colorTransform,
                      std::optional<BlendMode> blendMode, const Rectangle* clipRect, bool smoothing) {
    unpack();
    source.unpack();
    if (_pixels.empty() || source._pixels.empty()) return;
    RenderState state = makeState(matrix, colorTransform, blendMode, clipRect, smoothing);
    if (&source == this) {
        // Drawing a bitmap into itself renders from a clone, so the rasteriser never reads pixels
        // it has already written.
        std::shared_ptr<BitmapData> snapshot = clone();
        Rasterizer::renderBitmap(*this, *snapshot, state);
    } else {
        Rasterizer::renderBitmap(*this, source, state);
    }
    changed();
}

void BitmapData::draw(DisplayObject& source, const Matrix* matrix, const ColorTransform* colorTransform,
                      std::optional<BlendMode> blendMode, const Rectangle* clipRect, bool smoothing) {
    unpack();
    if (_pixels.empty()) return;
    RenderState state = makeState(matrix, colorTransform, blendMode, clipRect, smoothing);
    Rasterizer::renderDisplayObject(*this, source, state, false);
    changed();
}

// The rectangle is clipped before unpacking, so a rectangle wholly outside the bitmap leaves
// unmade pixels unmade.
void BitmapData::colorTransform(const Rectangle& rect, const ColorTransform& ct) {
    IntRect r = clipRect(rect, _width, _height);
    if (r.empty()) return;
    unpack();
    if (_pixels.empty()) return;
    for (int y = r.y0; y < r.y1; ++y) {
        uint32_t* row = _pixels.data() + static_cast<size_t>(y) * _width;
        for (int x = r.x0; x < r.x1; ++x) {
            row[x] = pixel::transform(row[x], ct);
            if (!_transparent) row[x] |= 0xFF000000u;
        }
    }
    changed();
}

// The same read as getPixel32, with the alpha byte masked off.
uint32_t BitmapData::getPixel(int x, int y) const { return getPixel32(x, y) & 0x00FFFFFFu; }

uint32_t BitmapData::getPixel32(int x, int y) const {
    // The bounds are checked before unpacking, so a read outside the bitmap, or from a disposed (0
    // x 0) one, never makes or decodes any pixels.
    if (x < 0 || y < 0 || x >= _width || y >= _height) return 0;
    unpack();
    if (_pixels.empty()) return 0;
    return _pixels[static_cast<size_t>(y) * _width + x];
}

void BitmapData::setPixel(int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    unpack();
    if (_pixels.empty()) return;
    uint32_t& p = _pixels[static_cast<size_t>(y) * _width + x];
    // The old alpha is kept. On an opaque bitmap that alpha is already 0xFF.
    p = (p & 0xFF000000u) | (rgb & 0x00FFFFFFu);
    changed();
}

void BitmapData::setPixel32(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    unpack();
    if (_pixels.empty()) return;
    if (!_transparent) argb |= 0xFF000000u;
    _pixels[static_cast<size_t>(y) * _width + x] = argb;
    changed();
}

// The copy starts at version 1. It takes neither the redraw function nor any packed data, prepared
// levels or coverage. A one-colour source stays unmade in the copy, while any other source is
// unpacked and its vector copied.
std::shared_ptr<BitmapData> BitmapData::clone() const {
    auto copy = std::make_shared<BitmapData>(0, 0, _transparent, 0);
    if (_disposed) return copy;
    copy->_width = _width;
    copy->_height = _height;
    copy->_filling = _filling;
    copy->_fill = _fill;
    if (!_filling) {
        unpack();
        copy->_pixels = _pixels;
    }
    return copy;
}

// Calling this a second time does nothing. Swapping with empty vectors frees their memory. The
// cleared texture slot, together with the version bump, lets a backend drop its texture.
void BitmapData::dispose() {
    if (_disposed) return;
    _disposed = true;
    _width = _height = 0;
    std::vector<uint32_t>().swap(_pixels);
    _packed.reset();
    _filling = false;
    _dropped = false;
    _redraw = nullptr;
    std::vector<PreparedLevel>().swap(_levels);
    _coverage.reset();
    _texture = TextureSlot{};
    changed();
}

// changed() runs before the pointer is handed out, so the redraw function and PNG source are
// forgotten and dropPixels keeps whatever the caller writes.
uint32_t* BitmapData::beginWrite() {
    unpack();
    changed();
    return _pixels.empty() ? nullptr : _pixels.data();
}

// The order matters: let-go pixels are drawn, unmade ones filled, and packed ones decoded. Taking
// the spare buffer when it is large enough lets assign reuse its memory instead of allocating
// again.
void BitmapData::unpack() const {
    if (_dropped) {
        _dropped = false;
        const size_t n = static_cast<size_t>(_width) * _height;
        if (spareBuffer().capacity() >= n) _pixels.swap(spareBuffer());
        _pixels.assign(n, 0);
        drawPixels();
        return;
    }
    if (_filling) {
        _filling = false;
        _pixels.assign(static_cast<size_t>(_width) * _height, _fill);
        return;
    }
    if (!_packed) return;
    // The PNG data is moved out before decoding, so a failed decode leaves the bitmap neither
    // packed nor held, with empty pixels. A successful decode keeps the data as `_source`, so
    // dropPixels can pack again, and counts the decode.
    std::shared_ptr<const std::vector<uint8_t>> png = std::move(_packed);
    _packed.reset();
    png::Image image;
    std::string error;
    if (png::decode(png->data(), png->size(), image, error, MAX_SIZE) && image.width == _width &&
        image.height == _height) {
        _pixels = std::move(image.pixels);
        _source = std::move(png);
        ++_decodes;
    }
}

// Kept only for held pixels that have no redraw function. Any later change forgets it.
void BitmapData::keepSource(std::shared_ptr<const std::vector<uint8_t>> png) {
    if (_disposed || _pixels.empty() || _redraw || !png) return;
    _source = std::move(png);
}

void BitmapData::packPixels(std::shared_ptr<const std::vector<uint8_t>> png) {
    if (_disposed || _filling || _pixels.empty() || !png) return;
    std::vector<uint32_t>().swap(_pixels);
    _packed = std::move(png);
}

// changed() must come before storing `draw`, because changed() clears `_redraw`. Held pixels are
// cleared and redrawn in their own buffer; otherwise the bitmap is marked let go and drawn on its
// next unpack.
void BitmapData::redrawWith(std::function<void(uint32_t*, int, int)> draw) {
    if (_disposed || _width == 0 || _height == 0 || !draw) return;
    _packed.reset();
    _filling = false;
    const bool held = !_pixels.empty();
    changed();
    _redraw = std::move(draw);
    _dropped = true;
    if (!held) return;
    // Redrawn where they are: no new buffer for a bitmap that changes often.
    _dropped = false;
    std::fill(_pixels.begin(), _pixels.end(), 0);
    drawPixels();
}

// The caller has already sized and zeroed `_pixels`. `_draws` feeds the rule in dropPixels that
// keeps pixels which keep being read.
void BitmapData::drawPixels() const {
    _redraw(_pixels.data(), _width, _height);
    if (!_transparent)
        for (uint32_t& p : _pixels) p |= 0xFF000000u;
    ++_draws;
}

// Refused when the pixels can be redrawn, when there is no PNG data to pack them as, or when they
// have been decoded again more than once since the last change. After the move the vector is
// swapped with an empty one so it is surely empty.
bool BitmapData::takePixelsAndPack(std::vector<uint32_t>& pixels) const {
    if (_pixels.empty() || _redraw || !_source || _decodes > 1) return false;
    pixels = std::move(_pixels);
    std::vector<uint32_t>().swap(_pixels);
    _packed = std::move(_source);
    _source.reset();
    return true;
}

// Without a redraw function, the pixels are only packed, and only when takePixelsAndPack accepts
// them; otherwise they stay held. Pixels drawn more than once since the last change stay held.
void BitmapData::dropPixels() const {
    if (_pixels.empty()) return;
    if (!_redraw) {
        std::vector<uint32_t> unused;
        takePixelsAndPack(unused);
        return;
    }
    if (_draws > 1) return;
    // The larger of the two buffers is kept as the spare. For example, with no spare and a 4 MB
    // buffer held, the spare takes the 4 MB buffer and the empty one is what gets freed.
    if (_pixels.capacity() > spareBuffer().capacity()) _pixels.swap(spareBuffer());
    std::vector<uint32_t>().swap(_pixels);
    _dropped = true;
}

// Tagged with the current version, so get_coverage gives null after the next change.
void BitmapData::setCoverage(std::shared_ptr<const Coverage> coverage) {
    _coverage = std::move(coverage);
    _coverageVersion = _version;
}

// Bad arguments are ignored without notice. The first level stored for a new version first clears
// the levels kept for the old one.
void BitmapData::setPreparedLevel(int level, int width, int height, std::vector<uint32_t> pixels) {
    if (level < 0 || width <= 0 || height <= 0 || pixels.size() != size_t(width) * height) return;
    if (_levelsVersion != _version) {
        _levels.clear();
        _levelsVersion = _version;
    }
    if (_levels.size() <= size_t(level)) _levels.resize(size_t(level) + 1);
    _levels[size_t(level)] = PreparedLevel{width, height, std::move(pixels)};
}

// Stale levels are freed here on read. Taking a level leaves its entry empty, so
// holdsPreparedLevel is false for it afterwards.
bool BitmapData::takePreparedLevel(int level, int& width, int& height, std::vector<uint32_t>& pixels) const {
    if (_levelsVersion != _version) {
        std::vector<PreparedLevel>().swap(_levels);
        return false;
    }
    if (level < 0 || size_t(level) >= _levels.size() || _levels[size_t(level)].pixels.empty()) return false;
    PreparedLevel& l = _levels[size_t(level)];
    width = l.width;
    height = l.height;
    pixels = std::move(l.pixels);
    std::vector<uint32_t>().swap(l.pixels);
    return true;
}

} // namespace fw
