#pragma once
// Immediate drawing outside the graphics of entities: lines, rectangles, circles, a quadratic
// curve, an entity's hit box, one graphic or one entity's graphic, and one-off text.
//
// BUFFER mode: everything lands in the target bitmap (default CGR::buffer); pixel operations
// directly, vector shapes by drawing the scratch sprite CGR::sprite into the target. Coordinates
// are logical pixels of the target.
// HARDWARE mode: vector shapes go into an overlay sprite on top of the stage, emptied at the start
// of every render; coordinates are window (stage) pixels, not scaled by the screen. Graphics go
// through their tile path into the current atlas batch.
// The surface follows CGR::renderMode: once init() ran, a path changed while the game runs
// (CGR::set_renderMode) takes the other surface at the next shape or render.
//
// Every shape coordinate is offset by minus the camera (CGR::camera unless setTarget gave one).
// Colours are 0xRRGGBB; alpha 0..1. The engine calls init() once when it reaches the stage and
// resetTarget() at the start of every render. Main thread only; all state is static.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Fwd.hpp"
#include "engine/RenderMode.hpp"
#include "platform/Value.hpp"
#include "platform/display/BlendMode.hpp"
#include "platform/geom/Point.hpp"
#include "platform/geom/Rectangle.hpp"

namespace cg {

class Draw {
public:
    Draw() = delete;

    // BUFFER mode: the blend mode for vector shapes drawn into the target; when set, the fast
    // opaque fill paths are skipped. Reset every frame.
    static std::optional<fw::BlendMode> blend;

    // HARDWARE: makes the overlay sprite (topmost child of the stage); otherwise takes the scratch
    // sprite's graphics. Removes an overlay made before.
    static void init();
    // Until the next resetTarget: shapes, pixels and text go to target, offset by camera (null:
    // CGR::zero), blended with blend. The target is shared, not copied.
    static void setTarget(const std::shared_ptr<fw::BitmapData>& target,
                          const std::shared_ptr<fw::Point>& camera = nullptr,
                          std::optional<fw::BlendMode> blend = std::nullopt);
    // Target CGR::buffer, camera CGR::camera, no blend; empties the vector surface.
    static void resetTarget();
    // Draws the scratch sprite into the target (BUFFER mode shapes end with it).
    static void drawToScreen();

    // One-pixel line (BUFFER: stepped pixels; HARDWARE: a hairline of thickness 1).
    static void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color = 0xFFFFFF);
    static void linePlus(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         uint32_t color = 0xFF000000, double alpha = 1, double thick = 1);
    static void rect(int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t color = 0xFFFFFF, double alpha = 1);
    static void rectPlus(double x, double y, double width, double height,
                         uint32_t color = 0xFFFFFF, double alpha = 1, bool fill = true,
                         double thick = 1);
    // BUFFER: a one-pixel midpoint circle; HARDWARE: an outline of thickness 1.
    static void circle(int32_t x, int32_t y, int32_t radius, uint32_t color = 0xFFFFFF);
    static void circlePlus(int32_t x, int32_t y, double radius, uint32_t color = 0xFFFFFF,
                           double alpha = 1, bool fill = true, int32_t thick = 1);
    // The entity's hit box (always filled in HARDWARE mode).
    static void hitbox(Entity& e, bool outline = true, uint32_t color = 0xFFFFFF,
                       double alpha = 1);
    // Quadratic curve from (x1, y1) through control (x2, y2) to (x3, y3).
    static void curve(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                      double thick = 1, uint32_t color = 0, double alpha = 1);
    // Draws g at (x, y) (ignored unless g is relative) with the engine camera, through the shared
    // points CGR::point and CGR::point2, which g may change. Nothing when g is invisible.
    static void graphic(Graphic& g, int32_t x = 0, int32_t y = 0, int32_t layer = 0);
    // Draws e's graphic at (x, y), or at (x, y) plus e's position with addEntityPosition.
    static void entity(Entity& e, int32_t x = 0, int32_t y = 0, bool addEntityPosition = false);
    // A one-off Text rendered on its software path into the target. Needs a target: in HARDWARE
    // mode without setTarget it draws nothing.
    // options: the text options record of Text (may be null; missing fields are filled in).
    static void text(const std::string& text, double x = 0, double y = 0,
                     fw::Value* options = nullptr);

    // Read-only views for tools and tests.
    static const std::shared_ptr<fw::BitmapData>& get_target() { return _target; }
    static const std::shared_ptr<fw::Point>& get_camera() { return _camera; }
    // The vector surface (overlay or scratch sprite graphics) of the current render path; null
    // before init.
    static fw::Graphics* get_graphics();
    static const std::shared_ptr<fw::Sprite>& get_overlay() { return _overlay; }
    // Back to the state at process start (tests); removes the overlay from its parent.
    static void resetStatics();

private:
    static bool hardware();
    static void clearIfBuffer();
    static void noLine();
    static double cx();
    static double cy();

    static std::shared_ptr<fw::BitmapData> _target;
    static std::shared_ptr<fw::Point> _camera;
    static std::shared_ptr<fw::Sprite> _surface;
    static std::shared_ptr<fw::Sprite> _overlay;
    static RenderMode _surfaceMode;  // the path _surface was made for
};

} // namespace cg
