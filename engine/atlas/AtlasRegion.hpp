#pragma once
// A rectangle of an atlas bitmap with the atlas that draws it: what every hardware-mode graphic
// holds and draws. Regions of one atlas share its batches; destroying any of them destroys the
// atlas data for all (a named atlas leaves the pool and its bitmap is disposed).
//
// A region with no parent (destroyed, or cut from an atlas whose image could not be loaded) and
// a region whose bitmap was disposed draw nothing; their size and clip still work.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Fwd.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "platform/display/TileQuads.hpp"
#include "platform/geom/Point.hpp"
#include "platform/geom/Rectangle.hpp"

namespace cg {

// Final: images queue their tiles through drawScaled and drawTurned, which stand in for draw()
// and drawMatrix().
class AtlasRegion final {
public:
    // The region owns rect (atlas pixels); parent may be null.
    AtlasRegion(AtlasData::Ptr parent, const fw::Rectangle& rect);
    virtual ~AtlasRegion();
    AtlasRegion(const AtlasRegion&) = delete;
    AtlasRegion& operator=(const AtlasRegion&) = delete;

    // The picture is stored turned a quarter turn in the atlas; drawing turns it back.
    bool rotated = false;

    // A new region over clipRect (in this region's own pixels), cut to this region's right and
    // bottom edges (a negative clip x or y is kept). Never rotated. center has no effect.
    virtual std::shared_ptr<AtlasRegion> clip(const fw::Rectangle& clipRect,
                                              const fw::Point* center = nullptr);
    // Queues the region as one tile whose top-left corner lands at (x, y), scaled, then turned by
    // angle degrees (counter-clockwise on screen) about that corner; a rotated region adds 90.
    // layer has no effect; smooth unset takes Atlas::smooth.
    virtual void draw(double x, double y, int32_t layer, double scaleX = 1, double scaleY = 1,
                      double angle = 0, double red = 1, double green = 1, double blue = 1,
                      double alpha = 1, std::optional<bool> smooth = std::nullopt);
    // draw() with angle 0 for the per-frame path of images: the same tile, without the virtual
    // calls, written straight as the quad the renderer submits, its colour packed by
    // fw::packTileColor. False, having queued nothing, when the tile must go through draw()
    // instead: a region stored turned, or one with no bitmap to draw from.
    bool drawScaled(double x, double y, double scaleX, double scaleY, uint32_t rgba, bool smooth) {
        if (__builtin_expect(rotated || !drawable(), 0)) return false;
        if (_cornersValid) _parent->queueUnturnedQuad(_corners, x, y, scaleX, scaleY, rgba, smooth);
        return true;
    }
    // drawMatrix for the per-frame path of turned images: the same tile, written as a quad, its
    // colour packed as for drawScaled. False, having queued nothing, when the tile must go
    // through drawMatrix() instead (the same cases as drawScaled).
    bool drawTurned(double tx, double ty, double a, double b, double c, double d, uint32_t rgba,
                    bool smooth) {
        if (rotated || !drawable()) return false;
        if (_cornersValid) _parent->queueQuad(_corners, tx, ty, a, b, c, d, rgba, smooth);
        return true;
    }
    // Queues the region with an explicit 2x2 matrix (turned a quarter turn for a rotated region).
    virtual void drawMatrix(double tx, double ty, double a, double b, double c, double d,
                            int32_t layer, double red = 1, double green = 1, double blue = 1,
                            double alpha = 1, std::optional<bool> smooth = std::nullopt);
    // Destroys the parent atlas data (once) and forgets it.
    virtual void destroy();
    // The stored rectangle's size (the same for a rotated region).
    virtual double get_width() const { return _rect.width; }
    virtual double get_height() const { return _rect.height; }
    // "[AtlasRegion (x=.., y=.., w=.., h=..)]".
    virtual std::string toString() const;

    const fw::Rectangle& get_rect() const { return _rect; }
    const AtlasData::Ptr& get_parent() const { return _parent; }

private:
    bool drawable() const {
        if (!_parent) return false;
        const fw::BitmapData* bitmap = _parent->get_bitmap().get();
        return bitmap != nullptr && !bitmap->isDisposed();
    }

    // Read for every tile an image draws, so they come first: with `rotated`, one or two cache
    // lines.
    bool _cornersValid = false;
    AtlasData::Ptr _parent;
    // The rectangle clipped to the parent's bitmap, worked out once for the quad path; not valid
    // when nothing of it is on the bitmap (it draws nothing).
    fw::TileCorners _corners;
    fw::Rectangle _rect;
};

} // namespace cg
