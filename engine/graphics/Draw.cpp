/*
 * Static drawing front end: init picks a vector surface for the current render mode and
 * resetTarget points drawing at the engine buffer and camera each render. Pixel shapes in BUFFER
 * mode write straight into the target bitmap. Vector shapes draw into the surface's graphics; in
 * BUFFER mode each one is then copied into the target by drawToScreen, while in HARDWARE mode they
 * pile up on the overlay until the next reset. get_graphics re-runs init whenever CGR::renderMode
 * no longer matches the mode the surface was built for, so every shape sees the current path. All
 * state is shared static data.
 */
#include "engine/graphics/Draw.hpp"

#include <cmath>
#include <cstdlib>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/Graphic.hpp"
#include "engine/RenderMode.hpp"
#include "engine/atlas/AtlasData.hpp"
#if __has_include("engine/graphics/Text.hpp")
#include "engine/graphics/Text.hpp"
#endif
#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"

namespace cg {

std::optional<fw::BlendMode> Draw::blend;
std::shared_ptr<fw::BitmapData> Draw::_target;
std::shared_ptr<fw::Point> Draw::_camera;
std::shared_ptr<fw::Sprite> Draw::_surface;
std::shared_ptr<fw::Sprite> Draw::_overlay;
// Same starting value that resetStatics restores.
RenderMode Draw::_surfaceMode = RenderMode::HARDWARE;

namespace {

// ORed into 0xRRGGBB colours so pixel writes are fully opaque, e.g. 0x336699 becomes 0xFF336699.
constexpr uint32_t OPAQUE = 0xFF000000u;

void plot(fw::BitmapData& target, int32_t x, int32_t y, uint32_t argb) {
    target.setPixel32(x, y, argb);
}

} // namespace

bool Draw::hardware() { return CGR::renderMode == RenderMode::HARDWARE; }

// A null camera, as setTarget allows, acts as the origin.
double Draw::cx() { return _camera ? _camera->x : 0.0; }
double Draw::cy() { return _camera ? _camera->y : 0.0; }

fw::Graphics* Draw::get_graphics() {
    // Every shape and every render's reset come through here: a changed path swaps the surface.
    if (_surface && _surfaceMode != CGR::renderMode) init();
    return _surface ? &_surface->get_graphics() : nullptr;
}

// Detaches and drops any earlier overlay first, so repeated calls leave at most one overlay on the
// stage; recording _surfaceMode lets get_graphics notice the next mode change.
void Draw::init() {
    if (_overlay) {
        if (auto* parent = _overlay->get_parent()) parent->removeChild(_overlay.get());
        _overlay = nullptr;
    }
    _surfaceMode = CGR::renderMode;
    if (hardware()) {
        _overlay = std::make_shared<fw::Sprite>();
        // With no stage yet the overlay still becomes the surface but is not shown.
        if (CGR::stage) CGR::stage->addChild(_overlay);
        _surface = _overlay;
    } else {
        // The scratch sprite belongs to CGR, so resetStatics only drops this pointer and never
        // detaches it.
        _surface = CGR::sprite;
    }
}

void Draw::setTarget(const std::shared_ptr<fw::BitmapData>& target,
                     const std::shared_ptr<fw::Point>& camera, std::optional<fw::BlendMode> mode) {
    _target = target;
    _camera = camera;  // null stands for the origin
    blend = mode;
}

void Draw::resetTarget() {
    _target = CGR::buffer;
    _camera = CGR::camera;
    blend = std::nullopt;
    // In HARDWARE mode this empties the overlay once per render; in BUFFER mode it empties the
    // scratch sprite.
    if (auto* g = get_graphics()) g->clear();
}

void Draw::drawToScreen() {
    // Copies the whole scratch sprite with the current blend, which is why BUFFER shapes clear it
    // before drawing.
    if (_target && _surface) _target->draw(*_surface, nullptr, nullptr, blend);
}

// In BUFFER mode the scratch sprite holds one shape at a time: each shape clears it, draws and
// copies it, so earlier shapes are not stamped into the target again. The HARDWARE overlay must
// keep everything until the next resetTarget.
void Draw::clearIfBuffer() {
    if (!hardware())
        if (auto* g = get_graphics()) g->clear();
}

// Ends an outlined shape so later fills on the overlay get no stroke.
void Draw::noLine() {
    if (auto* g = get_graphics()) g->lineStyle();
}

void Draw::line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
    if (hardware()) {
        linePlus(x1, y1, x2, y2, color, 1, 1);
        return;
    }
    if (!_target) return;
    fw::BitmapData& t = *_target;
    const uint32_t c = OPAQUE | color;
    // The camera is truncated first so pixel lines start on whole pixels, e.g. a camera at 10.7
    // shifts by 10.
    const double icx = std::trunc(cx()), icy = std::trunc(cy());
    int32_t X1 = fw::toInt(x1 - icx), Y1 = fw::toInt(y1 - icy);
    const int32_t X2 = fw::toInt(x2 - icx), Y2 = fw::toInt(y2 - icy);
    if (X1 == X2 && Y1 == Y2) {
        plot(t, X1, Y1, c);
        return;
    }
    // Straight cases test the original coordinates; the loop stops one short and the final plot
    // covers the end pixel.
    if (x1 == x2) {
        const int32_t s = Y2 > Y1 ? 1 : -1;
        for (int32_t y = Y1; y != Y2; y += s) plot(t, X1, y, c);
        plot(t, X2, Y2, c);
        return;
    }
    if (y1 == y2) {
        const int32_t s = X2 > X1 ? 1 : -1;
        for (int32_t x = X1; x != X2; x += s) plot(t, x, Y1, c);
        plot(t, X2, Y2, c);
        return;
    }
    // Stepped line: one pixel per step on the major axis, with an error starting at 0.5 that moves
    // the minor axis each time it reaches 1. For (0,0) to (4,2), slope 0.5, the pixels are (0,0),
    // (1,1), (2,1), (3,2) and then the end (4,2).
    const double dx = std::fabs(double(x2) - x1), dy = std::fabs(double(y2) - y1);
    const int32_t sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
    double e = 0.5;
    if (dx > dy) {
        const double slope = dy / dx;
        while (X1 != X2) {
            plot(t, X1, Y1, c);
            X1 += sx;
            e += slope;
            if (e >= 1) {
                Y1 += sy;
                e -= 1;
            }
        }
    } else {
        const double slope = dx / dy;
        while (Y1 != Y2) {
            plot(t, X1, Y1, c);
            Y1 += sy;
            e += slope;
            if (e >= 1) {
                X1 += sx;
                e -= 1;
            }
        }
    }
    plot(t, X2, Y2, c);
}

void Draw::linePlus(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, double alpha,
                    double thick) {
    fw::Graphics* g = get_graphics();
    if (!g) return;
    clearIfBuffer();
    // LineScaleMode NONE keeps the stroke thickness unscaled.
    g->lineStyle(thick, color, alpha, false, fw::LineScaleMode::NONE);
    g->moveTo(x1 - cx(), y1 - cy());
    g->lineTo(x2 - cx(), y2 - cy());
    // Resetting the stroke stops later fills on the shared overlay from inheriting it; in BUFFER
    // mode the shape is copied into the target instead.
    if (hardware()) noLine();
    else drawToScreen();
}

void Draw::rect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color,
                double alpha) {
    if (!hardware()) {
        // An opaque, unblended rectangle is written with fillRect through the shared CGR::rect;
        // every other case goes through the vector surface.
        if (alpha >= 1 && !blend) {
            if (!_target) return;
            CGR::rect.setTo(x - cx(), y - cy(), width, height);
            _target->fillRect(CGR::rect, OPAQUE | color);
            return;
        }
        clearIfBuffer();
    }
    fw::Graphics* g = get_graphics();
    if (!g) return;
    g->beginFill(color, alpha);
    g->drawRect(x - cx(), y - cy(), width, height);
    g->endFill();
    if (!hardware()) drawToScreen();
}

void Draw::rectPlus(double x, double y, double width, double height, uint32_t color, double alpha,
                    bool fill, double thick) {
    fw::Graphics* g = get_graphics();
    if (!g) return;
    // Drops the alpha byte so only RGB reaches the graphics, e.g. 0xFF336699 becomes 0x336699;
    // opacity comes from alpha.
    color &= 0xFFFFFF;
    clearIfBuffer();
    if (fill) g->beginFill(color, alpha);
    else g->lineStyle(thick, color, alpha);
    g->drawRect(x - cx(), y - cy(), width, height);
    g->endFill();
    if (hardware()) noLine();
    else drawToScreen();
}

void Draw::circle(int32_t x, int32_t y, int32_t radius, uint32_t color) {
    if (hardware()) {
        circlePlus(x, y, radius, color, 1, false, 1);
        return;
    }
    if (!_target) return;
    fw::BitmapData& t = *_target;
    const uint32_t c = OPAQUE | color;
    x = fw::toInt(x - std::trunc(cx()));
    y = fw::toInt(y - std::trunc(cy()));
    // The four axis points come first; a radius of 0 plots the centre four times and returns.
    plot(t, x, y + radius, c);
    plot(t, x, y - radius, c);
    plot(t, x + radius, y, c);
    plot(t, x - radius, y, c);
    if (radius < 1) return;
    // Midpoint circle: f decides when py steps inward, and every step plots eight mirrored points
    // until px passes py at the diagonal. For radius 2 the first step plots (±1,±2) and (±2,±1),
    // the second reaches px 2 > py 1 and stops.
    int32_t f = 1 - radius, ddx = 1, ddy = -2 * radius, px = 0, py = radius;
    while (px < py) {
        if (f >= 0) {
            py -= 1;
            ddy += 2;
            f += ddy;
        }
        px += 1;
        ddx += 2;
        f += ddx;
        plot(t, x + px, y + py, c);
        plot(t, x - px, y + py, c);
        plot(t, x + px, y - py, c);
        plot(t, x - px, y - py, c);
        plot(t, x + py, y + px, c);
        plot(t, x - py, y + px, c);
        plot(t, x + py, y - px, c);
        plot(t, x - py, y - px, c);
    }
}

void Draw::circlePlus(int32_t x, int32_t y, double radius, uint32_t color, double alpha, bool fill,
                      int32_t thick) {
    fw::Graphics* g = get_graphics();
    if (!g) return;
    color &= 0xFFFFFF;
    clearIfBuffer();
    if (fill) {
        g->beginFill(color, alpha);
        g->drawCircle(x - cx(), y - cy(), radius);
        g->endFill();
    } else {
        g->lineStyle(thick, color, alpha);
        g->drawCircle(x - cx(), y - cy(), radius);
    }
    if (hardware()) {
        // Only outlines set a stroke, so only they need it reset.
        if (!fill) noLine();
    } else {
        drawToScreen();
    }
}

void Draw::hitbox(Entity& e, bool outline, uint32_t color, double alpha) {
    // The box's top left corner is the position minus the origin, in camera space.
    const double left = e.get_x() - e.originX - cx();
    const double top = e.get_y() - e.originY - cy();
    fw::Graphics* g = get_graphics();
    // HARDWARE fills the box even when outline is asked for.
    if (hardware()) {
        if (!g) return;
        g->beginFill(color, alpha);
        g->drawRect(left, top, e.width, e.height);
        g->endFill();
        return;
    }
    if (outline) {
        if (!_target) return;
        // Four one-pixel strips on the truncated corner: an 8 by 4 box at (10, 5) draws rows 5 and
        // 8 and columns 10 and 17.
        const double L = std::trunc(left), T = std::trunc(top);
        const uint32_t c = OPAQUE | color;
        _target->fillRect(fw::Rectangle(L, T, e.width, 1), c);
        _target->fillRect(fw::Rectangle(L, T + e.height - 1, e.width, 1), c);
        _target->fillRect(fw::Rectangle(L, T, 1, e.height), c);
        _target->fillRect(fw::Rectangle(L + e.width - 1, T, 1, e.height), c);
        return;
    }
    if (alpha >= 1 && !blend) {
        if (_target) _target->fillRect(fw::Rectangle(left, top, e.width, e.height), OPAQUE | color);
        return;
    }
    // Already known to be BUFFER mode, so the scratch sprite is cleared directly.
    if (!g) return;
    g->clear();
    g->beginFill(color, alpha);
    g->drawRect(left, top, e.width, e.height);
    g->endFill();
    drawToScreen();
}

void Draw::curve(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                 double thick, uint32_t color, double alpha) {
    fw::Graphics* g = get_graphics();
    if (!g) return;
    clearIfBuffer();
    g->lineStyle(thick, color, alpha);
    g->moveTo(x1 - cx(), y1 - cy());
    g->curveTo(x2 - cx(), y2 - cy(), x3 - cx(), y3 - cy());
    if (hardware()) noLine();
    else drawToScreen();
}

void Draw::graphic(Graphic& g, int32_t x, int32_t y, int32_t layer) {
    if (!g.get_visible()) return;
    // A graphic that is not relative gets the origin in place of (x, y).
    if (g.relative) {
        CGR::point.x = x;
        CGR::point.y = y;
    } else {
        CGR::point.x = 0;
        CGR::point.y = 0;
    }
    // Always the engine camera, not one given to setTarget.
    CGR::point2.x = CGR::camera ? CGR::camera->x : 0;
    CGR::point2.y = CGR::camera ? CGR::camera->y : 0;
    // HARDWARE uses the graphic's atlas path on the given layer; BUFFER renders into the current
    // target and does nothing without one.
    if (hardware()) {
        g.renderAtlas(layer, CGR::point, CGR::point2);
    } else if (_target) {
        g.render(*_target, CGR::point, CGR::point2);
    }
}

void Draw::entity(Entity& e, int32_t x, int32_t y, bool addEntityPosition) {
    if (!e.visible) return;
    const GraphicPtr g = e.get_graphic();
    if (!g) return;
    // The summed position is turned into whole pixels with fw::toInt before it is passed on.
    if (addEntityPosition)
        graphic(*g, fw::toInt(x + e.get_x()), fw::toInt(y + e.get_y()));
    else
        graphic(*g, x, y);
}

void Draw::text(const std::string& text, double x, double y, fw::Value* options) {
    // Needs a software target; in HARDWARE mode without setTarget there is none.
    if (!_target) return;
#if __has_include("engine/graphics/Text.hpp")
    Text t(text, x, y, 0, 0, options);
    // Copies: the graphic may write its points, and CGR::zero must stay the origin.
    fw::Point at = CGR::zero;
    fw::Point camera = _camera ? *_camera : fw::Point();
    t.render(*_target, at, camera);
#else
    (void)text;
    (void)x;
    (void)y;
    (void)options;
#endif
}

// Leaves CGR::sprite attached; only the overlay is removed from its parent.
void Draw::resetStatics() {
    if (_overlay) {
        if (auto* parent = _overlay->get_parent()) parent->removeChild(_overlay.get());
    }
    _overlay = nullptr;
    _surface = nullptr;
    _surfaceMode = RenderMode::HARDWARE;
    _target = nullptr;
    _camera = nullptr;
    blend = std::nullopt;
}

} // namespace cg
