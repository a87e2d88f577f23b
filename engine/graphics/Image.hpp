#pragma once
// A picture graphic: a rectangle of pixels placed at the graphic's position, with an origin
// (pivot), a uniform and a per-axis scale, a rotation, an alpha, a tint colour and a horizontal
// flip. Base of Text and Spritemap.
//
// The source, fixed at construction by its ImageType, picks the render path:
// - a bitmap: software path (`blit` true). The image keeps a private tinted copy of its visible
//   rectangle (the buffer) and copies or matrix-draws it into the target. Never smoothed.
// - an atlas region: hardware path (`blit` false). Each frame queues one tile through the region,
//   with scale, rotation, colour and alpha handed to the tile batch.
//
// Units: pixels, degrees (a positive angle turns counter-clockwise on the y-down screen).
// Ownership: the image owns its buffer and colour transform; the source bitmap, the region and
// the clip rectangle are shared (a clip rectangle given to the constructor stays the caller's
// object: moving it moves what the image shows). Mirrored copies of source bitmaps are made once
// per bitmap and shared by every image over it.
// Images must be made after the engine is on the stage (the constructor reads the stage quality;
// without a stage, `smooth` is true). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Graphic.hpp"
#include "platform/display/BlendMode.hpp"
#include "platform/display/TileQuads.hpp"
#include "platform/geom/ColorTransform.hpp"
#include "platform/geom/Matrix.hpp"
#include "platform/geom/Point.hpp"
#include "platform/geom/Rectangle.hpp"

namespace fw {
class Bitmap;
}

namespace cg {

class Image;
using ImagePtr = std::shared_ptr<Image>;
using RectanglePtr = std::shared_ptr<fw::Rectangle>;

// What Image::createPolygon needs of a convex polygon mask: its outline points (in the mask's own
// coordinates), its pivot, its current turn in degrees, a way to turn it, and its integer offset.
// The polygon mask adapts itself to this; tests can fill it by hand.
struct PolygonShape {
    std::function<std::vector<fw::Point>()> points;  // the outline, in the mask's coordinates
    std::function<fw::Point()> origin;               // the pivot
    std::function<double()> angle;                   // the current turn, in degrees
    std::function<void(double)> setAngle;            // turns it to an angle
    std::function<int32_t()> offsetX;                // the integer offset from its entity
    std::function<int32_t()> offsetY;
};

class Image : public Graphic {
public:
    static constexpr double TINTING_MULTIPLY = 0;    // tint mode: the colour multiplies the pixels
    static constexpr double TINTING_COLORIZE = 1.0;  // tint mode: the pixels take the colour, alpha kept

    // source: a bitmap or an atlas region. clipRect (optional): the part of the source shown, in
    // source pixels; a width or height of exactly 0 is replaced by the source's (the given object
    // is changed) and the image keeps this very object as its source rectangle.
    explicit Image(const ImageType& source, const RectanglePtr& clipRect = nullptr);
    ~Image() override;

    // By name: angle, scaleX, scaleY, originX, originY, smooth (fields); scale, alpha, color,
    // tinting, tintMode, flipped, scaledWidth, scaledHeight (accessors); width, height (read only).
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    double angle = 0;    // rotation in degrees, counter-clockwise, around the origin
    // Scale along each axis, times get_scale.
    double scaleX = 1;
    double scaleY = 1;
    // The pivot in the image's pixels: it is drawn at x - originX, y - originY (centerOrigin).
    double originX = 0;
    double originY = 0;
    // Blend mode of the software draw; any value forces the matrix draw.
    std::optional<fw::BlendMode> blend;
    // Hardware path: draw in the smoothed tile batch. Not read by the software path.
    bool smooth = true;

protected:
    // Read by every hardware draw, so kept next to the fields above.
    bool _flipped = false;

private:
    // The tint as the tile's colour bytes (fw::packTileColor of the four channels below), packed
    // whenever a channel changes, so that the per-frame draw does not pack it. It sits in the
    // padding before _scale.
    uint32_t _tileColor = 0xFFFFFFFFu;

protected:
    double _scale = 1;  // get_scale
    // Read by every hardware draw; the tint's channels below are not.
    AtlasRegionPtr _region;

private:
    // The hardware tint's channels. Private so that every change repacks _tileColor: subclasses
    // set them with setTint and read alpha through get_alpha.
    double _red = 1;
    double _green = 1;
    double _blue = 1;
    double _alpha = 1;

public:
    // Storage behind the framework's clipRect field; nothing reads it (get_clipRect returns the
    // source rectangle).
    RectanglePtr clipRect;

    void render(fw::BitmapData& target, fw::Point& point, fw::Point& camera) override;
    void renderAtlas(int32_t layer, fw::Point& point, fw::Point& camera) override;

    // The uniform scale, times scaleX and scaleY (1 by default).
    virtual double get_scale() const { return _scale; }
    virtual double set_scale(double value) { return _scale = value; }
    // Resets angle, scales, origin, alpha, flip and colour; rebuilds nothing.
    virtual void init();
    // A new transparent buffer of the source rectangle's size.
    virtual void createBuffer();
    // Copies the source rectangle into the buffer (replacing its pixels) and applies the tint.
    virtual void updateBuffer(bool clearBefore = false);
    // Rebuilds the tint from colour, alpha, tinting and tint mode, then refills the buffer.
    virtual void updateColorTransform();
    // Makes the buffer transparent.
    virtual void clear();

    // The opacity: 0 transparent .. 1 opaque (the default).
    virtual double get_alpha() const { return _alpha; }
    // Clamped to [0, 1].
    virtual double set_alpha(double value);
    // The tint, 0xRRGGBB; white (the default) leaves the pixels as they are.
    virtual int32_t get_color() const { return _color; }
    // Masked to 24 bits.
    virtual int32_t set_color(int32_t value);
    // Tint strength and mode (0 multiply .. 1 colorize). Software images only: a hardware image
    // ignores them and keeps 1 and 0.
    virtual double get_tinting() const { return _tintFactor; }
    virtual double set_tinting(double value);
    // TINTING_MULTIPLY (the default) or TINTING_COLORIZE, or between. Software images only.
    virtual double get_tintMode() const { return _tintMode; }
    virtual double set_tintMode(double value);
    // Mirrored left to right.
    virtual bool get_flipped() const { return _flipped; }
    // Horizontal mirror. A clipped image shows the mirror of its own rectangle in both paths.
    virtual bool set_flipped(bool value);

    // Origin to the centre (truncated to whole pixels).
    virtual void centerOrigin();
    // Origin to the centre, moving x and y so the picture stays where it is.
    virtual void centerOO();

    // Size of the shown rectangle in pixels (a rotated region reports its turned size).
    virtual int32_t get_width() const;
    virtual int32_t get_height() const;
    // The drawn size in pixels (the size times the scales); setting it sets scaleX (scaleY).
    virtual double get_scaledWidth() const;
    virtual double set_scaledWidth(double value);
    virtual double get_scaledHeight() const;
    virtual double set_scaledHeight(double value);
    // The source rectangle (shared, not a copy).
    virtual RectanglePtr get_clipRect() const { return _sourceRect; }

    // Read access for subclasses, the drawing helpers and tests.
    const BitmapDataPtr& get_source() const { return _source; }
    const BitmapDataPtr& get_buffer() const { return _buffer; }  // the tinted copy (software path)
    const AtlasRegionPtr& get_region() const { return _region; }  // the atlas region (hardware path)
    // The colour transform in force, or null when none is needed.
    const fw::ColorTransform* get_tint() const { return _tint; }

    // A filled white rectangle coloured through the tint. Throws "Illegal rect, sizes cannot be
    // 0." for a zero side and "Illegal rect, sizes cannot be negative." for a negative one.
    static ImagePtr createRect(int32_t width, int32_t height, int32_t color = 0xFFFFFF,
                               double alpha = 1);
    // A filled white circle of the radius, in a 2r x 2r image. Throws "Illegal circle, radius
    // cannot be 0." / "Illegal circle, radius cannot be negative.".
    static ImagePtr createCircle(int32_t radius, int32_t color = 0xFFFFFF, double alpha = 1);
    // The polygon's unturned outline, filled or stroked (thick pixels) in white, placed and
    // turned like the polygon. The polygon is turned back to its angle afterwards. Throws
    // "Illegal polygon, it needs at least one point." for a polygon without points.
    static ImagePtr createPolygon(const PolygonShape& polygon, int32_t color = 0xFFFFFF,
                                  double alpha = 1, bool fill = true, int32_t thick = 1);
    // The same for a polygon mask, read through its points, origin, angle and offset.
    static ImagePtr createPolygon(Polygon& polygon, int32_t color = 0xFFFFFF, double alpha = 1,
                                  bool fill = true, int32_t thick = 1);

protected:
    // For subclasses that fill the source fields themselves before the image part is built
    // (Text): the fields are stored first, then the image is constructed as with no source.
    struct Prefilled {
        BitmapDataPtr source;      // the bitmap (software path)
        RectanglePtr sourceRect;   // the part shown
        AtlasRegionPtr region;     // the region (hardware path)
        bool blit = false;         // the render path: true for software
    };
    // An image over the prefilled source.
    explicit Image(const Prefilled& prefilled);

    // The hardware tint's channels, taken from the colour.
    void tintFromColor();
    // Sets the hardware tint's colour channels (each 0..1); alpha is set_alpha's.
    void setTint(double red, double green, double blue);

    // The mirror of `source` (same size) for the flip: shared through the program-wide cache,
    // keyed by the bitmap object, unless `_privateFlip` is set.
    BitmapDataPtr mirrorOf(const BitmapDataPtr& source);
    // Redraws `mirror` as the horizontal mirror of `source` (same size).
    static void drawMirror(fw::BitmapData& mirror, const fw::BitmapData& source);
    // The unmirrored source: what a subclass that redraws its source in place draws into.
    const BitmapDataPtr& unmirroredSource() const { return _flipped && _flip ? _flip : _source; }
    // After such a redraw of a flipped image: redraws the mirror from the unmirrored source and
    // refills the buffer. Only for `_privateFlip` images (a shared mirror is never redrawn).
    void refreshMirror();

    BitmapDataPtr _source;                // the bitmap shown (software path), or null
    RectanglePtr _sourceRect;             // the part of the source shown
    BitmapDataPtr _buffer;                // the tinted copy of that part
    fw::Rectangle _bufferRect;            // the buffer's bounds
    std::shared_ptr<fw::Bitmap> _bitmap;  // the display object over the buffer
    int32_t _color = 0xFFFFFF;            // get_color
    double _tintFactor = 1;               // get_tinting
    double _tintMode = 0;                 // get_tintMode
    fw::ColorTransform* _tint = nullptr;  // null or &_colorTransform
    fw::ColorTransform _colorTransform;   // the tint in force, when _tint points at it
    fw::Matrix* _matrix;                  // the shared CGR::matrix
    BitmapDataPtr _flip;                  // the mirror of the source, while flipped
    // Set by a subclass that redraws its source in place (Text): its mirror is private, never
    // shared through the cache, and must be refreshed by the subclass after each redraw.
    bool _privateFlip = false;

private:
    void construct(const ImageType* source, const RectanglePtr& clipRect);
    void packTint() { _tileColor = fw::packTileColor(_red, _green, _blue, _alpha); }
    // renderAtlas through the region's record path (a region stored turned in its atlas, or one
    // with nothing to draw on), out of the common path.
    void renderAtlasAsRecord(double x, double y, double scaleX, double scaleY);
    // renderAtlas of a turned image (or one without a region), away from the common path.
    void renderAtlasTurned(int32_t layer, const fw::Point& point, const fw::Point& camera,
                           double sx, double sy);
    static ImagePtr fromShapeBitmap(const BitmapDataPtr& bitmap);
};

} // namespace cg
