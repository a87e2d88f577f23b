/*
 * One picture is drawn either from a bitmap (blit, software) or from an atlas region (hardware),
 * chosen by the source's type at construction. On the software path, the shown rectangle is copied
 * into a private buffer and the colour transform is applied there. Every alpha, colour, tint or
 * flip change refills that buffer from `_source`. Flipping swaps `_source` with a mirrored bitmap,
 * shared per source bitmap unless `_privateFlip` is set. On the hardware path, tint and mirroring
 * go to the atlas draw calls instead. The shape factories paint white into the shared sprite, wrap
 * the result for the current render mode, and then tint it.
 */
#include "engine/graphics/Image.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Screen.hpp"
#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "engine/atlas/AtlasRegion.hpp"
#include "engine/masks/Polygon.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/display/Bitmap.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Graphics.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"

namespace cg {

namespace {

// Mirrored copies of source bitmaps, keyed by the bitmap object. The key is weak and compared by
// its control block, which outlives the bitmap while the key exists, so a freed bitmap's address
// can never match a later bitmap.
using FlipCache = std::map<std::weak_ptr<fw::BitmapData>, BitmapDataPtr,
                           std::owner_less<std::weak_ptr<fw::BitmapData>>>;

// A function-local static, created on first use and shared by every Image.
FlipCache& flips() {
    static FlipCache cache;
    return cache;
}

// This runs only when mirrorOf misses and is about to insert, so dead entries linger until the
// next new mirror is made.
void pruneFlips() {
    auto& cache = flips();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->first.expired()) it = cache.erase(it);
        else ++it;
    }
}

// Without a stage this reports false, so images start smoothed.
bool stageQualityIsLow() {
    return CGR::stage && CGR::stage->get_quality() == fw::StageQuality::LOW;
}

void fullScale(double& fsx, double& fsy) {
    fsx = CGR::screen ? CGR::screen->fullScaleX : 1.0;
    fsy = CGR::screen ? CGR::screen->fullScaleY : 1.0;
}

} // namespace

// The matrix pointer starts at the shared CGR matrix. init sets it again, so both constructors end
// the same way.
Image::Image(const ImageType& source, const RectanglePtr& clipRect) : _matrix(&CGR::matrix) {
    construct(&source, clipRect);
}

// The fields are filled before construct, and the null source skips its type branch. The prefilled
// `blit` alone then decides whether a buffer is made.
Image::Image(const Prefilled& prefilled) : _matrix(&CGR::matrix) {
    _source = prefilled.source;
    _sourceRect = prefilled.sourceRect;
    _region = prefilled.region;
    blit = prefilled.blit;
    construct(nullptr, nullptr);
}

Image::~Image() = default;

void Image::construct(const ImageType* source, const RectanglePtr& clip) {
    _class = "Image";
    _tintMode = 0;
    _tintFactor = 1;
    init();

    // A Right source is an atlas region and gives the hardware path, with the rectangle at the
    // region's size. A Left source is a bitmap and gives the software path, with the bitmap's own
    // rectangle.
    if (source) {
        const auto& type = source->get_type();
        if (type.isRight()) {
            blit = false;
            _region = type.right();
            double w = _region ? _region->get_width() : 0;
            double h = _region ? _region->get_height() : 0;
            _sourceRect = std::make_shared<fw::Rectangle>(0, 0, w, h);
        } else {
            blit = true;
            _source = type.left();
            _sourceRect = std::make_shared<fw::Rectangle>(
                _source ? _source->get_rect() : fw::Rectangle());
        }
    }
    // Even with no source and no prefilled rectangle, `_sourceRect` is never null afterwards,
    // since later code dereferences it unchecked.
    if (!_sourceRect) _sourceRect = std::make_shared<fw::Rectangle>();

    // A zero clip side takes the source's size. With a 64x32 source, clip (8, 0, 0, 16) becomes
    // (8, 0, 64, 16). The caller's rectangle itself is edited and kept as `_sourceRect`.
    if (clip) {
        if (clip->width == 0) clip->width = _sourceRect->width;
        if (clip->height == 0) clip->height = _sourceRect->height;
        if (!blit && _region) _region = _region->clip(*clip);
        _sourceRect = clip;
    }

    if (blit) {
        // The Bitmap wraps the buffer once createBuffer runs. render reads its smoothing flag.
        _bitmap = std::make_shared<fw::Bitmap>(nullptr, fw::PixelSnapping::AUTO, false);
        _colorTransform = fw::ColorTransform();
        createBuffer();
        updateBuffer(false);
    }

    smooth = !stageQualityIsLow();
}

const fw::PropertyTable& Image::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Image", &Graphic::staticTable());
        t.declare<Image>("angle", [](const Image& i) { return i.angle; },
                         [](Image& i, double v) { i.angle = v; });
        t.declare<Image>("scaleX", [](const Image& i) { return i.scaleX; },
                         [](Image& i, double v) { i.scaleX = v; });
        t.declare<Image>("scaleY", [](const Image& i) { return i.scaleY; },
                         [](Image& i, double v) { i.scaleY = v; });
        t.declare<Image>("originX", [](const Image& i) { return i.originX; },
                         [](Image& i, double v) { i.originX = v; });
        t.declare<Image>("originY", [](const Image& i) { return i.originY; },
                         [](Image& i, double v) { i.originY = v; });
        t.declare<Image>("smooth", [](const Image& i) { return i.smooth; },
                         [](Image& i, bool v) { i.smooth = v; });
        t.declare<Image>("scale", [](const Image& i) { return i.get_scale(); },
                         [](Image& i, double v) { i.set_scale(v); });
        t.declare<Image>("alpha", [](const Image& i) { return i.get_alpha(); },
                         [](Image& i, double v) { i.set_alpha(v); });
        t.declare<Image>("color", [](const Image& i) { return i.get_color(); },
                         [](Image& i, int32_t v) { i.set_color(v); });
        t.declare<Image>("tinting", [](const Image& i) { return i.get_tinting(); },
                         [](Image& i, double v) { i.set_tinting(v); });
        t.declare<Image>("tintMode", [](const Image& i) { return i.get_tintMode(); },
                         [](Image& i, double v) { i.set_tintMode(v); });
        t.declare<Image>("flipped", [](const Image& i) { return i.get_flipped(); },
                         [](Image& i, bool v) { i.set_flipped(v); });
        t.declare<Image>("scaledWidth", [](const Image& i) { return i.get_scaledWidth(); },
                         [](Image& i, double v) { i.set_scaledWidth(v); });
        t.declare<Image>("scaledHeight", [](const Image& i) { return i.get_scaledHeight(); },
                         [](Image& i, double v) { i.set_scaledHeight(v); });
        t.declare<Image>("width", [](const Image& i) { return i.get_width(); });
        t.declare<Image>("height", [](const Image& i) { return i.get_height(); });
        return t;
    }();
    return table;
}

// Resets transform and tint state. setTint(1, 1, 1) matches the white `_color` set just before.
void Image::init() {
    angle = 0;
    scaleX = scaleY = _scale = 1;
    originX = originY = 0;
    _alpha = 1;
    _flipped = false;
    _color = 0xFFFFFF;
    setTint(1, 1, 1);
    _matrix = &CGR::matrix;
}

void Image::createBuffer() {
    // The buffer takes the size of the shown rectangle, not of the whole source, and starts fully
    // transparent.
    _buffer = CGR::createBitmap(fw::toInt(_sourceRect->width), fw::toInt(_sourceRect->height),
                                true, 0);
    _bufferRect = _buffer->get_rect();
    if (_bitmap) _bitmap->set_bitmapData(_buffer);
}

void Image::updateBuffer(bool clearBefore) {
    // On the hardware path there is neither source nor buffer, so this is a no-op.
    if (!_source || !_buffer) return;
    if (clearBefore) _buffer->fillRect(_bufferRect, 0);
    fw::Rectangle rect = *_sourceRect;
    // The mirrored source holds the picture reversed, so the shown rectangle is mirrored too:
    // a clipped image shows the mirror of its own part, as the hardware tile does.
    if (_flipped) rect.x = _source->get_width() - rect.width - rect.x;
    // With merging off, the copy replaces the buffer's pixels, so a stale tint is overwritten even
    // without `clearBefore`.
    _buffer->copyPixels(*_source, rect, CGR::zero, nullptr, nullptr, false);
    if (_tint) _buffer->colorTransform(_bufferRect, *_tint);
}

void Image::updateColorTransform() {
    const double t = _tintFactor;
    const double m = _tintMode;
    // No transform is needed when fully opaque and either untinted or in multiply mode with white.
    // The buffer is then refilled plain.
    if (_alpha == 1 && (t == 0 || (m == 0 && _color == 0xFFFFFF))) {
        _tint = nullptr;
        updateBuffer(false);
        return;
    }
    _tint = &_colorTransform;
    const double r = (_color >> 16) & 0xFF;
    const double g = (_color >> 8) & 0xFF;
    const double b = _color & 0xFF;
    // Mode 0 multiplies: c 128 at tinting 1 gives about 0.502 with no offset. Mode 1 replaces: red
    // 255 at tinting 0.5 gives multiplier 0.5 and offset 127.5. Fractional modes blend the two.
    auto mult = [&](double c) { return ((c / 255 - 1) * t + 1) * (1 - m) + (1 - t) * m; };
    _colorTransform.redMultiplier = mult(r);
    _colorTransform.greenMultiplier = mult(g);
    _colorTransform.blueMultiplier = mult(b);
    _colorTransform.redOffset = r * t * m;
    _colorTransform.greenOffset = g * t * m;
    _colorTransform.blueOffset = b * t * m;
    _colorTransform.alphaMultiplier = _alpha;
    updateBuffer(false);
}

void Image::clear() {
    if (_buffer) _buffer->fillRect(_bufferRect, 0);
}

double Image::set_alpha(double value) {
    // Alpha is clamped into [0, 1], so 1.5 is stored as 1 and -2 as 0.
    value = value < 0 ? 0 : (value > 1 ? 1 : value);
    if (value == _alpha) return _alpha;
    _alpha = value;
    packTint();
    if (blit) updateColorTransform();
    return _alpha;
}

int32_t Image::set_color(int32_t value) {
    // Only the low 24 bits are kept, so 0x12345678 becomes 0x345678.
    value &= 0xFFFFFF;
    if (value == _color) return _color;
    _color = value;
    tintFromColor();
    if (blit) updateColorTransform();
    return _color;
}

void Image::tintFromColor() {
    // Each channel becomes a fraction: 0xFF8000 gives 1, about 0.502 and 0.
    setTint(((_color >> 16) & 0xFF) / 255.0, ((_color >> 8) & 0xFF) / 255.0, (_color & 0xFF) / 255.0);
}

void Image::setTint(double red, double green, double blue) {
    _red = red;
    _green = green;
    _blue = blue;
    packTint();
}

double Image::set_tinting(double value) {
    // On the hardware path, and for an unchanged value, the argument is returned without being
    // stored.
    if (value == _tintFactor || !blit) return value;
    _tintFactor = value;
    updateColorTransform();
    return _tintFactor;
}

double Image::set_tintMode(double value) {
    if (value == _tintMode || !blit) return value;
    _tintMode = value;
    updateColorTransform();
    return _tintMode;
}

// Draws `source` mirrored left-right into `mirror` through the shared CGR matrix, which it
// overwrites. A pixel at x lands at width - x.
void Image::drawMirror(fw::BitmapData& mirror, const fw::BitmapData& source) {
    mirror.fillRect(mirror.get_rect(), 0);
    fw::Matrix& m = CGR::matrix;
    m.identity();
    m.a = -1;
    m.tx = mirror.get_width();
    mirror.draw(source, &m, nullptr, std::nullopt, nullptr, false);
}

BitmapDataPtr Image::mirrorOf(const BitmapDataPtr& source) {
    auto make = [&] {
        auto mirror = CGR::createBitmap(source->get_width(), source->get_height(), true, 0);
        drawMirror(*mirror, *source);
        return mirror;
    };
    // A private flip gets its own uncached copy, so redrawing it never changes other images.
    // Otherwise every image on one source bitmap shares one mirror.
    if (_privateFlip) return make();
    auto& cache = flips();
    auto it = cache.find(source);
    if (it != cache.end()) return it->second;
    pruneFlips();
    auto mirror = make();
    cache.emplace(source, mirror);
    return mirror;
}

void Image::refreshMirror() {
    // While flipped with a private mirror, `_flip` holds the unmirrored bitmap and `_source` the
    // mirror. This redraws the mirror after the original has changed, resizing it if needed.
    if (!_privateFlip || !_flipped || !_flip || !_source) return;
    if (_source->get_width() != _flip->get_width() || _source->get_height() != _flip->get_height())
        _source = CGR::createBitmap(_flip->get_width(), _flip->get_height(), true, 0);
    drawMirror(*_source, *_flip);
    updateBuffer(false);
}

// `_flip` always ends up holding the previous `_source`, so repeated toggles alternate between the
// original and the mirror without remaking it. The first flip, with `_flip` still null, creates
// the mirror. On hardware only the flag changes, and renderAtlas mirrors with a negative scale.
bool Image::set_flipped(bool value) {
    if (value == _flipped) return value;
    _flipped = value;
    if (!blit) return _flipped;
    BitmapDataPtr previous = _source;
    if (!_flip && value) {
        if (previous) _source = mirrorOf(previous);
    } else {
        _source = _flip;
        // A private mirror may be stale: the unmirrored source was redrawn since.
        if (_privateFlip && value && _source && previous) {
            if (_source->get_width() != previous->get_width() ||
                _source->get_height() != previous->get_height())
                _source = CGR::createBitmap(previous->get_width(), previous->get_height(), true, 0);
            drawMirror(*_source, *previous);
        }
    }
    _flip = previous;
    updateBuffer(false);
    return _flipped;
}

void Image::centerOrigin() {
    // Half the size passes through fw::toInt, so the origin is a whole number even for odd sizes.
    originX = fw::toInt(get_width() * 0.5);
    originY = fw::toInt(get_height() * 0.5);
}

void Image::centerOO() {
    // The picture is drawn at x - originX: keep that where it is while the origin moves.
    x -= originX;
    y -= originY;
    centerOrigin();
    x += originX;
    y += originY;
}

int32_t Image::get_width() const {
    if (blit) return fw::toInt(_bufferRect.width);
    if (!_region) return 0;
    // A rotated region is stored on its side, so its width and height are swapped to give the
    // shown size.
    return fw::toInt(_region->rotated ? _region->get_height() : _region->get_width());
}

int32_t Image::get_height() const {
    if (blit) return fw::toInt(_bufferRect.height);
    if (!_region) return 0;
    return fw::toInt(_region->rotated ? _region->get_width() : _region->get_height());
}

double Image::get_scaledWidth() const { return get_width() * scaleX * _scale; }
// The requested size is split by the shared scale. Width 50, `_scale` 2 and value 200 give scaleX
// 2.
double Image::set_scaledWidth(double value) { return scaleX = (value / _scale) / get_width(); }
double Image::get_scaledHeight() const { return get_height() * scaleY * _scale; }
double Image::set_scaledHeight(double value) { return scaleY = (value / _scale) / get_height(); }

void Image::render(fw::BitmapData& target, fw::Point& point, fw::Point& camera) {
    const double sx = _scale * scaleX;
    const double sy = _scale * scaleY;
    // This is the top-left corner on the target. For example, x 100, originX 10 and camera.x 50 at
    // scrollX 0.5 give 65.
    _point.x = point.x + x - originX - camera.x * scrollX;
    _point.y = point.y + y - originY - camera.y * scrollY;
    if (!_buffer) return;
    // Unscaled, unturned and unblended images take a straight pixel copy, which merges alpha, and
    // skip the matrix draw.
    if (sx == 1 && sy == 1 && angle == 0 && !blend) {
        target.copyPixels(*_buffer, _bufferRect, _point, nullptr, nullptr, true);
        return;
    }
    fw::Matrix& m = *_matrix;
    // The matrix scales about the origin, turns there (degrees negated into radians), then moves
    // the origin to `_point` plus origin.
    m.setTo(sx, 0, 0, sy, -sx * originX, -sy * originY);
    if (angle != 0) m.rotate(angle * std::numbers::pi / -180);
    m.tx += _point.x + originX;
    m.ty += _point.y + originY;
    target.draw(*_buffer, &m, nullptr, blend, nullptr, _bitmap ? _bitmap->get_smoothing() : false);
}

void Image::renderAtlas(int32_t layer, fw::Point& point, fw::Point& camera) {
    const double sx = _scale * scaleX;
    const double sy = _scale * scaleY;
    if (angle != 0 || !_region) {
        renderAtlasTurned(layer, point, camera, sx, sy);
        return;
    }
    double fsx, fsy;
    fullScale(fsx, fsy);
    // The origin is scaled (at scale 1 this is the unscaled sum, to the bit).
    _point.x = point.x + x - originX * sx - camera.x * scrollX;
    _point.y = point.y + y - originY * sy - camera.y * scrollY;
    // A flipped tile starts at its right edge and is drawn leftward with a negative x scale. Width
    // 32 at scale 2 from x 100 starts at 164 and covers 100 to 164.
    if (_flipped) _point.x += _sourceRect->width * sx;
    // Window pixels are the game position times the screen's full scale (1 without a screen).
    _point.x *= fsx;
    _point.y *= fsy;
    const double a = _flipped ? -sx * fsx : sx * fsx, d = sy * fsy;
    // When drawScaled declines, the tile is drawn with the separate colour channels and alpha
    // instead.
    if (!_region->drawScaled(_point.x, _point.y, a, d, _tileColor, smooth)) {
        renderAtlasAsRecord(_point.x, _point.y, a, d);
    }
}

void Image::renderAtlasAsRecord(double x, double y, double scaleX, double scaleY) {
    _region->draw(x, y, 0, scaleX, scaleY, 0, _red, _green, _blue, _alpha, smooth);
}

void Image::renderAtlasTurned(int32_t, const fw::Point& point, const fw::Point& camera,
                              double sx, double sy) {
    // This also runs for a missing region, so `_point` is still updated before the early return.
    _point.x = point.x + x - originX - camera.x * scrollX;
    _point.y = point.y + y - originY - camera.y * scrollY;
    if (!_region) return;
    double fsx, fsy;
    fullScale(fsx, fsy);
    const double sxf = _flipped ? -sx : sx;
    const double r = angle * std::numbers::pi / -180;
    const double a = sxf * std::cos(r);
    const double b = sxf * std::sin(r);
    const double c = -sy * std::sin(r);
    const double d = sy * std::cos(r);
    // The translation is solved so the tile's origin point (originX, originY), after scaling and
    // turning, lands at `_point` plus origin. The result is then taken to window pixels.
    const double tx = (_point.x + originX - (a * originX + c * originY)) * fsx;
    const double ty = (_point.y + originY - (b * originX + d * originY)) * fsy;
    const double ma = a * fsx, mb = b * fsy, mc = c * fsx, md = d * fsy;
    if (!_region->drawTurned(tx, ty, ma, mb, mc, md, _tileColor, smooth)) {
        _region->drawMatrix(tx, ty, ma, mb, mc, md, 0, _red, _green, _blue, _alpha, smooth);
    }
}

// ---- Shape factories ----

ImagePtr Image::fromShapeBitmap(const BitmapDataPtr& bitmap) {
    // In hardware mode the fresh bitmap is loaded as an atlas region. Otherwise it is used
    // directly as a software source.
    if (CGR::renderMode == RenderMode::HARDWARE) {
        auto region = Atlas::loadImageAsRegion(AtlasData::create(bitmap));
        return std::make_shared<Image>(ImageType(ImageType::Type::Right(region)));
    }
    return std::make_shared<Image>(ImageType(ImageType::Type::Left(bitmap)));
}

ImagePtr Image::createRect(int32_t width, int32_t height, int32_t color, double alpha) {
    // Zero is checked first, so a 0 by -1 request reports a zero size.
    if (width == 0 || height == 0) fw::throwError("Illegal rect, sizes cannot be 0.");
    if (width < 0 || height < 0) fw::throwError("Illegal rect, sizes cannot be negative.");
    // The rectangle is opaque white, and set_color then tints it to the requested colour.
    auto bitmap = CGR::createBitmap(width, height, true, 0xFFFFFFFF);
    auto image = fromShapeBitmap(bitmap);
    image->set_color(color);
    image->set_alpha(alpha);
    return image;
}

ImagePtr Image::createCircle(int32_t radius, int32_t color, double alpha) {
    if (radius == 0) fw::throwError("Illegal circle, radius cannot be 0.");
    if (radius < 0) fw::throwError("Illegal circle, radius cannot be negative.");
    // The bitmap is twice the radius, so the radius is limited to half the largest bitmap side.
    if (radius > fw::BitmapData::MAX_SIZE / 2) fw::throwError("Illegal circle, radius is too large.");
    fw::Graphics& g = CGR::sprite->graphics;
    // The sprite is shared, so its previous drawing is cleared before the white disc is painted.
    g.clear();
    g.beginFill(0xFFFFFF);
    g.drawCircle(radius, radius, radius);
    auto bitmap = CGR::createBitmap(radius * 2, radius * 2, true, 0);
    bitmap->draw(*CGR::sprite);
    auto image = fromShapeBitmap(bitmap);
    image->set_color(color);
    image->set_alpha(alpha);
    return image;
}

ImagePtr Image::createPolygon(const PolygonShape& polygon, int32_t color, double alpha, bool fill,
                              int32_t thick) {
    const double savedAngle = polygon.angle();
    // The points are read with the angle at 0, and every exit, including both errors, restores the
    // saved angle first.
    polygon.setAngle(0);
    const std::vector<fw::Point> points = polygon.points();
    if (points.empty()) {
        polygon.setAngle(savedAngle);
        fw::throwError("Illegal polygon, it needs at least one point.");
    }
    // The bounds come from the unturned points themselves: the polygon's own cached bounds are
    // only refreshed while it belongs to an entity.
    double minX = 1.79e308, minY = 1.79e308, maxX = -1.79e308, maxY = -1.79e308;
    for (const auto& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const double w = std::ceil(maxX - minX);
    const double h = std::ceil(maxY - minY);
    // Written as a negated test, so NaN sizes are also rejected.
    if (!(w <= fw::BitmapData::MAX_SIZE && h <= fw::BitmapData::MAX_SIZE)) {
        polygon.setAngle(savedAngle);
        fw::throwError("Illegal polygon, it is too large.");
    }
    if (color > 0xFFFFFF) color &= 0xFFFFFF;

    fw::Graphics& g = CGR::sprite->graphics;
    g.clear();
    if (fill) g.beginFill(0xFFFFFF);
    else g.lineStyle(thick, 0xFFFFFF, 1, false, fw::LineScaleMode::NORMAL, fw::CapsStyle::ROUND,
                     fw::JointStyle::MITER);
    // The path starts at the last point, so it closes through every edge, including last to first.
    g.moveTo(points.back().x, points.back().y);
    for (const auto& p : points) g.lineTo(p.x, p.y);
    g.endFill();

    CGR::matrix.identity();
    // The shift puts the bounds' corner at (0, 0) of the bitmap.
    CGR::matrix.translate(-minX, -minY);
    auto bitmap = CGR::createBitmap(fw::toInt(w), fw::toInt(h), true, 0);
    bitmap->draw(*CGR::sprite, &CGR::matrix);

    auto image = fromShapeBitmap(bitmap);
    const fw::Point origin = polygon.origin();
    image->x = polygon.offsetX() + origin.x;
    image->y = polygon.offsetY() + origin.y;
    // The left edge is drawn at x - originX = minX. For example, x 50 and minX -10 give originX 60
    // and a left edge at -10. The saved angle then turns the image about the polygon's origin.
    image->originX = image->x - minX;
    image->originY = image->y - minY;
    image->angle = savedAngle;
    polygon.setAngle(savedAngle);
    image->set_color(color);
    image->set_alpha(alpha);
    return image;
}

ImagePtr Image::createPolygon(Polygon& polygon, int32_t color, double alpha, bool fill,
                              int32_t thick) {
    // The lambdas hold the polygon by reference, which is only valid because the shape is used
    // within this call.
    PolygonShape shape;
    shape.points = [&polygon] { return polygon.get_points(); };
    shape.origin = [&polygon] { return polygon.origin; };
    shape.angle = [&polygon] { return polygon.get_angle(); };
    shape.setAngle = [&polygon](double value) { polygon.set_angle(value); };
    shape.offsetX = [&polygon] { return polygon.get_x(); };
    shape.offsetY = [&polygon] { return polygon.get_y(); };
    return createPolygon(shape, color, alpha, fill, thick);
}

} // namespace cg
