#pragma once
// The engine's one display surface (CGR::screen): the transformation from logical game pixels to
// stage pixels (offset, origin, scale, angle), the background colour, the screen shake, smoothing,
// the pointer in logical pixels and, in BUFFER render mode only, the two buffer bitmaps that
// software rendering draws into alternately. Created by the Engine constructor; main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Properties.hpp"
#include "platform/geom/Matrix.hpp"

namespace fw {
class Bitmap;
class BitmapData;
class Sprite;
} // namespace fw

namespace cg {

class Image;

// Readable and writable by name: x, y, originX, originY, scaleX, scaleY, scale, angle, smoothing
// and color through their accessors; fullScaleX, fullScaleY, needsResize, width and height as
// fields; mouseX and mouseY read-only. Property tweens move the screen by writing x and y.
class Screen : public fw::Reflective {
public:
    // Fields at their initial values, a new sprite, no buffers; then init.
    Screen();
    ~Screen() override;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The properties by name: color, x, y, originX, originY, scaleX, scaleY, scale, angle,
    // smoothing, and read only mouseX, mouseY.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    // Resets position, origin, angle and scales, and puts the sprite on the engine in BUFFER mode
    // (off it otherwise). Without an engine, or while the engine is still being constructed,
    // nothing is attached (the engine attaches it on stage). When BUFFER mode has no buffers
    // yet, needsResize is raised so the next render makes them.
    virtual void init();
    // Removes the bitmap from the sprite and disposes its pixels; null does nothing.
    virtual void disposeBitmap(const std::shared_ptr<fw::Bitmap>& bitmap);
    // Takes the logical size (CGR::width x CGR::height); in BUFFER mode makes two new buffers.
    virtual void resize();
    // BUFFER mode: flips the current buffer and points CGR::buffer at it.
    virtual void swap();
    // Replaces the sprite's filters.
    virtual void addFilter(std::vector<fw::Value> filters);
    // BUFFER mode: fills CGR::buffer over CGR::bounds with the opaque background colour.
    virtual void refresh();
    // BUFFER mode: shows the current buffer and hides the other.
    virtual void redraw();
    // Rebuilds the matrix: scale and rotate about the origin, then offset by (x, y).
    virtual void updateTransformation();
    // One step of the screen shake (uses CGR::elapsed).
    virtual void update();
    // Called by the engine once it is on the stage: gives a colour set earlier to the stage and,
    // in BUFFER mode, puts the sprite on the engine if init could not yet.
    void onStageReady();

    // The stage's background colour 0xRRGGBB. Before a stage exists the value is kept here and
    // given to the stage by the engine when it arrives.
    virtual int get_color() const;
    virtual int set_color(int value);

    // Offset in stage pixels; moves the engine sprite, and with it everything drawn.
    int get_x() const { return _x; }
    int get_y() const { return _y; }
    virtual int set_x(int value);
    virtual int set_y(int value);
    // Transformation origin in logical pixels.
    int get_originX() const { return _originX; }
    int get_originY() const { return _originY; }
    virtual int set_originX(int value);
    virtual int set_originY(int value);
    // Per-axis scale, times the overall scale; a change raises needsResize.
    double get_scaleX() const { return _scaleX; }
    double get_scaleY() const { return _scaleY; }
    virtual double set_scaleX(double value);
    virtual double set_scaleY(double value);
    // The overall scale; a change raises needsResize.
    double get_scale() const { return _scale; }
    virtual double set_scale(double value);
    // Degrees, counter-clockwise on the y-down screen.
    virtual double get_angle() const;
    virtual double set_angle(double value);
    // BUFFER mode: the buffers' smoothing (false, and ignored, before the first resize).
    // HARDWARE mode: the atlas-wide smoothing flag.
    virtual bool get_smoothing() const;
    virtual bool set_smoothing(bool value);
    // The pointer in logical pixels, truncated toward zero; 0 without a stage.
    virtual int get_mouseX() const;
    virtual int get_mouseY() const;

    // BUFFER mode only: a copy of the current buffer as an image; otherwise throws
    // "Screen.capture only supported with buffer rendering".
    virtual std::shared_ptr<Image> capture();
    // Starts or extends a shake: the longer duration (seconds) wins, the magnitude (pixels) is
    // always taken.
    virtual void shake(int magnitude, double duration);
    // Ends the shake; the offset is removed at the next update.
    virtual void shakeStop();

    // scaleX * scale and scaleY * scale: stage pixels per logical pixel.
    double fullScaleX = 1;
    double fullScaleY = 1;
    // Raised by the scale setters; the engine's next render resizes.
    bool needsResize = false;
    // Buffer size: the logical size at the latest resize.
    int width = 0;
    int height = 0;

    // The display object the screen shows (the buffers' parent in BUFFER mode).
    const std::shared_ptr<fw::Sprite>& get_sprite() const { return _sprite; }
    // The buffers (BUFFER mode after a resize: exactly two), and the index of the current one.
    const std::vector<std::shared_ptr<fw::Bitmap>>& get_bitmaps() const { return _bitmap; }
    int get_current() const { return _current; }  // the index of the current buffer
    const fw::Matrix& get_matrix() const { return _matrix; }  // the transform applied to the sprite


private:
    bool attachedToEngine() const;
    void attachInBufferMode();
    void applyShakeOffset(int dx, int dy);

    int _x = 0;
    int _y = 0;
    int _originX = 0;
    int _originY = 0;
    double _scaleX = 1;
    double _scaleY = 1;
    double _scale = 1;
    int _color = 0;
    bool _colorPending = false;
    std::shared_ptr<fw::Sprite> _sprite;
    std::vector<std::shared_ptr<fw::Bitmap>> _bitmap;
    int _current = 0;
    fw::Matrix _matrix;
    double _angle = 0;
    double _shakeTime = 0;
    int _shakeMagnitude = 0;
    int _shakeX = 0;
    int _shakeY = 0;
};

} // namespace cg
