/*
 * Screen keeps the display transform (offset, origin, scale and rotation) as one matrix set on its
 * sprite. In BUFFER render mode it also owns two bitmaps used as a double buffer and points
 * CGR::buffer at the current one. resize builds the buffers at CGR's size, refresh clears the
 * current buffer to the colour, swap moves drawing to the other buffer, and redraw shows the
 * current buffer and hides the other. The position, origin, scale and angle setters rebuild the
 * matrix when the value changes, and the scale setters also flag needsResize. A shake adds a
 * random offset on each update and takes it back when its time runs out.
 */
#include "engine/Screen.hpp"

#include <chrono>
#include <random>

#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/RenderMode.hpp"
#include "engine/atlas/Atlas.hpp"
#include "engine/graphics/Image.hpp"
#include "platform/Num.hpp"
#include "platform/display/Bitmap.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"

namespace cg {


namespace {
// The run-time's general random source: seeded from the clock and the system's entropy, not from
// CGR's generator, so a replayed seed does not replay a shake.
std::mt19937& shakeRandom() {
    // Seeded once, on first use, from the low 32 bits of the clock ticks XORed with one
    // random_device draw.
    static std::mt19937 gen(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                            std::random_device()());
    return gen;
}

// Returns a value in [0, range), so a range of 7 gives 0 to 6; a range of zero or below gives 0.
int randomInt(int range) {
    if (range <= 0) return 0;
    return static_cast<int>(shakeRandom()() % static_cast<uint32_t>(range));
}

bool bufferMode() { return CGR::renderMode == RenderMode::BUFFER; }
} // namespace

const fw::PropertyTable& Screen::staticTable() {
    // Built once and chained to Reflective's table. fullScale, needsResize, width and height are
    // plain fields reached through lambdas. mouseX and mouseY have only getters, so they are
    // read-only.
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Screen", &fw::Reflective::staticTable());
        t.declare<Screen>("color", &Screen::get_color, &Screen::set_color);
        t.declare<Screen>("x", &Screen::get_x, &Screen::set_x);
        t.declare<Screen>("y", &Screen::get_y, &Screen::set_y);
        t.declare<Screen>("originX", &Screen::get_originX, &Screen::set_originX);
        t.declare<Screen>("originY", &Screen::get_originY, &Screen::set_originY);
        t.declare<Screen>("scaleX", &Screen::get_scaleX, &Screen::set_scaleX);
        t.declare<Screen>("scaleY", &Screen::get_scaleY, &Screen::set_scaleY);
        t.declare<Screen>("scale", &Screen::get_scale, &Screen::set_scale);
        t.declare<Screen>(
            "fullScaleX", [](const Screen& s) { return s.fullScaleX; },
            [](Screen& s, double v) { s.fullScaleX = v; });
        t.declare<Screen>(
            "fullScaleY", [](const Screen& s) { return s.fullScaleY; },
            [](Screen& s, double v) { s.fullScaleY = v; });
        t.declare<Screen>(
            "needsResize", [](const Screen& s) { return s.needsResize; },
            [](Screen& s, bool v) { s.needsResize = v; });
        t.declare<Screen>("angle", &Screen::get_angle, &Screen::set_angle);
        t.declare<Screen>("smoothing", &Screen::get_smoothing, &Screen::set_smoothing);
        t.declare<Screen>(
            "width", [](const Screen& s) { return s.width; }, [](Screen& s, int v) { s.width = v; });
        t.declare<Screen>(
            "height", [](const Screen& s) { return s.height; },
            [](Screen& s, int v) { s.height = v; });
        t.declare<Screen>("mouseX", &Screen::get_mouseX);
        t.declare<Screen>("mouseY", &Screen::get_mouseY);
        return t;
    }();
    return table;
}

// The sprite must exist before init, because init's setters write its matrix through
// updateTransformation.
Screen::Screen() : _sprite(std::make_shared<fw::Sprite>()) { init(); }

Screen::~Screen() = default;

bool Screen::attachedToEngine() const {
    return CGR::engine && _sprite->get_parent() == static_cast<fw::DisplayObjectContainer*>(CGR::engine);
}

// The setters return early on unchanged values, so the reset matrix rests on the
// updateTransformation call inside attachInBufferMode. _current and _angle are set directly,
// without a rebuild of their own.
void Screen::init() {
    set_originY(0);
    set_originX(0);
    set_y(0);
    set_x(0);
    _current = 0;
    _angle = 0;
    set_scaleY(1);
    set_scaleX(1);
    set_scale(1);
    // Detaching first means the sprite rejoins the engine only if the mode is still BUFFER.
    if (attachedToEngine()) CGR::engine->removeChild(_sprite);
    attachInBufferMode();
    // Switching to BUFFER at run time: make the buffers before the next render draws.
    if (bufferMode() && _bitmap.size() < 2) needsResize = true;
}

// An expired weak_from_this means no shared_ptr owns the engine yet.
void Screen::attachInBufferMode() {
    // An engine still inside its constructor is not owned yet and cannot take children.
    if (bufferMode() && CGR::engine && !CGR::engine->weak_from_this().expired() &&
        !attachedToEngine())
        CGR::engine->addChild(_sprite);
    // The offset is part of the matrix only while the sprite is not carried by the engine.
    updateTransformation();
}

void Screen::onStageReady() {
    // Applies a colour that was set before the stage existed.
    if (_colorPending && CGR::stage) CGR::stage->set_color(static_cast<uint32_t>(_color));
    _colorPending = false;
    attachInBufferMode();
}

void Screen::disposeBitmap(const std::shared_ptr<fw::Bitmap>& bitmap) {
    if (!bitmap) return;
    // The bitmap is removed only when it is a child of this sprite; its pixel data is disposed
    // either way.
    if (bitmap->get_parent() == _sprite.get()) _sprite->removeChild(bitmap);
    if (auto data = bitmap->get_bitmapData()) data->dispose();
}

void Screen::resize() {
    width = CGR::width;
    height = CGR::height;
    // Outside BUFFER mode no bitmaps are made; only the size, buffer index and flag are updated.
    if (!bufferMode()) {
        _current = 0;
        needsResize = false;
        return;
    }
    for (const auto& b : _bitmap) disposeBitmap(b);
    _bitmap.clear();
    for (int i = 0; i < 2; ++i) {
        // std::max gives a zero-sized screen a 1x1 buffer instead of an empty one.
        auto data = CGR::createBitmap(std::max(width, 1), std::max(height, 1), true, 0);
        auto bitmap = std::make_shared<fw::Bitmap>(data, "NEVER", false);
        _bitmap.push_back(bitmap);
    }
    // Buffer 0 starts visible and receives drawing; buffer 1 is hidden until a swap and a redraw.
    _sprite->addChild(_bitmap[0]);
    _bitmap[0]->set_visible(true);
    _sprite->addChild(_bitmap[1]);
    _bitmap[1]->set_visible(false);
    CGR::buffer = _bitmap[0]->get_bitmapData();
    _current = 0;
    needsResize = false;
}

void Screen::swap() {
    if (!bufferMode() || _bitmap.size() < 2) return;
    // Flips 0 to 1 and 1 to 0. Visibility does not change until redraw.
    _current = 1 - _current;
    CGR::buffer = _bitmap[_current]->get_bitmapData();
}

void Screen::addFilter(std::vector<fw::Value> filters) {
    _sprite->set_filters(std::move(filters));
}

void Screen::refresh() {
    if (!bufferMode() || !CGR::buffer) return;
    // The colour is forced opaque: 0x336699 fills as 0xFF336699.
    CGR::buffer->fillRect(CGR::bounds, 0xFF000000u | static_cast<uint32_t>(get_color()));
}

void Screen::redraw() {
    if (!bufferMode() || _bitmap.size() < 2) return;
    _bitmap[_current]->set_visible(true);
    _bitmap[1 - _current]->set_visible(false);
}

void Screen::updateTransformation() {
    // This is a scale followed by a rotation about the scaled origin. Take origin (10, 0),
    // fullScaleX 2 and angle 0: tx = -20 + 20 = 0, so with no rotation the origin has no effect.
    _matrix.a = fullScaleX;
    _matrix.b = 0;
    _matrix.c = 0;
    _matrix.d = fullScaleY;
    _matrix.tx = -_originX * fullScaleX;
    _matrix.ty = -_originY * fullScaleY;
    if (_angle != 0) _matrix.rotate(_angle);
    _matrix.tx += _originX * fullScaleX;
    _matrix.ty += _originY * fullScaleY;
    // In BUFFER mode the sprite is a child of the engine sprite, which already carries the
    // offset; adding it here as well would show the buffer moved twice.
    if (!attachedToEngine()) {
        _matrix.tx += _x;
        _matrix.ty += _y;
    }
    _sprite->set_matrix(_matrix);
}

void Screen::applyShakeOffset(int dx, int dy) {
    // Goes through the setters so the engine and the matrix follow the move.
    set_x(_x + dx);
    set_y(_y + dy);
}

void Screen::update() {
    if (_shakeTime > 0) {
        // The offset lies in [-m, m]. Only its difference from the last offset is applied, so one
        // shake offset is present at a time: going from 3 to -2 moves the screen by -5.
        int sx = randomInt(_shakeMagnitude * 2 + 1) - _shakeMagnitude;
        int sy = randomInt(_shakeMagnitude * 2 + 1) - _shakeMagnitude;
        applyShakeOffset(sx - _shakeX, sy - _shakeY);
        _shakeX = sx;
        _shakeY = sy;
        _shakeTime -= CGR::elapsed;
        // Clamped so the else branch runs on the next update.
        if (_shakeTime < 0) _shakeTime = 0;
    } else if (_shakeX != 0 || _shakeY != 0) {
        // The time is up: remove the remaining offset, which restores the base position.
        applyShakeOffset(-_shakeX, -_shakeY);
        _shakeX = 0;
        _shakeY = 0;
    }
}

int Screen::get_color() const {
    // Reads the stage's colour once the stage exists, otherwise the stored value.
    return CGR::stage ? static_cast<int>(CGR::stage->get_color()) : _color;
}

int Screen::set_color(int value) {
    _color = value;
    // Left pending for onStageReady while there is no stage.
    _colorPending = !CGR::stage;
    if (CGR::stage) CGR::stage->set_color(static_cast<uint32_t>(value));
    return value;
}

int Screen::set_x(int value) {
    if (_x == value) return _x;
    _x = value;
    // The engine is moved too. In BUFFER mode this is what shows the offset, since
    // updateTransformation then leaves it out.
    if (CGR::engine) CGR::engine->set_x(value);
    updateTransformation();
    return _x;
}

int Screen::set_y(int value) {
    if (_y == value) return _y;
    _y = value;
    if (CGR::engine) CGR::engine->set_y(value);
    updateTransformation();
    return _y;
}

int Screen::set_originX(int value) {
    if (_originX == value) return _originX;
    _originX = value;
    updateTransformation();
    return _originX;
}

int Screen::set_originY(int value) {
    if (_originY == value) return _originY;
    _originY = value;
    updateTransformation();
    return _originY;
}

double Screen::set_scaleX(double value) {
    if (_scaleX == value) return _scaleX;
    _scaleX = value;
    // fullScale is the axis scale times the overall scale; the buffers are rebuilt at the next
    // resize.
    fullScaleX = _scaleX * _scale;
    updateTransformation();
    needsResize = true;
    return _scaleX;
}

double Screen::set_scaleY(double value) {
    if (_scaleY == value) return _scaleY;
    _scaleY = value;
    fullScaleY = _scaleY * _scale;
    updateTransformation();
    needsResize = true;
    return _scaleY;
}

double Screen::set_scale(double value) {
    if (_scale == value) return _scale;
    _scale = value;
    fullScaleX = _scaleX * _scale;
    fullScaleY = _scaleY * _scale;
    updateTransformation();
    needsResize = true;
    return _scale;
}

// _angle is stored in radians. set_angle converts its degree input and returns the value converted
// back.
double Screen::get_angle() const { return _angle * CGR::get_DEG(); }

double Screen::set_angle(double value) {
    double r = value * CGR::get_RAD();
    if (r != _angle) {
        _angle = r;
        updateTransformation();
    }
    return get_angle();
}

bool Screen::get_smoothing() const {
    // Reads the first buffer, so it is false before resize has made the buffers.
    if (bufferMode()) return !_bitmap.empty() && _bitmap[0]->get_smoothing();
    return Atlas::smooth;
}

bool Screen::set_smoothing(bool value) {
    if (bufferMode()) {
        for (size_t i = _bitmap.size(); i-- > 0;) _bitmap[i]->set_smoothing(value);
    } else {
        Atlas::smooth = value;
    }
    return get_smoothing();
}

int Screen::get_mouseX() const {
    if (!CGR::stage) return 0;
    // The stage pointer mapped back through the screen transformation, offset included once.
    fw::Matrix m = _matrix;
    // While attached, the matrix lacks the offset that the engine carries, so it is added here
    // before inverting. The result is 0 without a stage or when the matrix cannot be inverted, as
    // at scale 0.
    if (attachedToEngine()) m.translate(_x, _y);
    if (!m.invert()) return 0;
    double sx = CGR::stage->get_pointerX(), sy = CGR::stage->get_pointerY();
    return fw::toInt(m.a * sx + m.c * sy + m.tx);
}

int Screen::get_mouseY() const {
    if (!CGR::stage) return 0;
    fw::Matrix m = _matrix;
    if (attachedToEngine()) m.translate(_x, _y);
    if (!m.invert()) return 0;
    double sx = CGR::stage->get_pointerX(), sy = CGR::stage->get_pointerY();
    return fw::toInt(m.b * sx + m.d * sy + m.ty);
}

std::shared_ptr<Image> Screen::capture() {
    if (!bufferMode()) fw::throwError("Screen.capture only supported with buffer rendering");
    if (_bitmap.size() < 2) fw::throwError("Screen.capture: the buffers do not exist yet");
    // Throws outside BUFFER mode or before resize has built the buffers; the image holds a clone
    // of the current buffer's data.
    return std::make_shared<Image>(ImageType(_bitmap[_current]->get_bitmapData()->clone()));
}

void Screen::shake(int magnitude, double duration) {
    // A longer duration extends the shake and a shorter one keeps the time left. The magnitude is
    // always replaced.
    if (duration > _shakeTime) _shakeTime = duration;
    _shakeMagnitude = magnitude;
}

// The next update sees no time left and removes the offset.
void Screen::shakeStop() { _shakeTime = 0; }

} // namespace cg
