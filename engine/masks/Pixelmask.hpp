#pragma once
// A mask shaped by a bitmap: a pixel belongs to it when its alpha is not zero. The box inherited
// from Hitbox is the bitmap's size at offset (x, y) from the parent. Two pixel masks collide when
// some world pixel is opaque in both; against boxes, plain masks and grids a pixel mask never
// collides.
//
// Ownership: the mask shares the bitmap; changing the bitmap's pixels changes the shape.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/masks/Hitbox.hpp"

namespace fw {
class BitmapData;
}

namespace cg {

class Pixelmask : public Hitbox {
public:
    // This class's bit in MaskKind.
    static constexpr uint32_t KIND = MaskKind::Pixelmask;

    // Throws "Invalid Pixelmask source image." for a null bitmap.
    explicit Pixelmask(const std::shared_ptr<fw::BitmapData>& source, int32_t x = 0, int32_t y = 0);
    // The bitmap of an asset path (CGR::getBitmap); throws "Invalid Pixelmask source image." when
    // there is no such asset.
    explicit Pixelmask(const std::string& source, int32_t x = 0, int32_t y = 0);

    // Alpha threshold; no test reads it (a pixel counts when its alpha is not 0).
    int32_t threshold = 1;

    // The bitmap whose opaque pixels are solid; null for an empty mask.
    const std::shared_ptr<fw::BitmapData>& get_data() const { return _data; }
    // Takes the bitmap and its size, then updates the parent's hit box. A null bitmap leaves a
    // 0 x 0 mask that collides with nothing.
    const std::shared_ptr<fw::BitmapData>& set_data(const std::shared_ptr<fw::BitmapData>& value);

    // Whether some world pixel is opaque in both bitmaps.
    virtual bool collidePixelmask(Pixelmask& other);
    // Always false: the pixel shape is not tested against boxes.
    bool collideMask(Mask& other) override;
    bool collideHitbox(Hitbox& other) override;

private:
    void init(int32_t x, int32_t y);

    std::shared_ptr<fw::BitmapData> _data;
};

} // namespace cg
