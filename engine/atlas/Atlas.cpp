/*
 * Holds a shared AtlasData and forwards size, destruction and tile queueing to it, answering 0 or
 * doing nothing when that data is null. The static smoothing default starts false and decides for
 * tiles queued without their own choice.
 */
#include "engine/atlas/Atlas.hpp"

#include "engine/atlas/AtlasRegion.hpp"

namespace cg {

bool Atlas::smooth = false;

Atlas::Atlas(AtlasData::Ptr source) : _data(std::move(source)) {}

Atlas::~Atlas() = default;

int32_t Atlas::get_width() const { return _data ? _data->width : 0; }

int32_t Atlas::get_height() const { return _data ? _data->height : 0; }

void Atlas::destroy() {
    if (_data) _data->destroy();
}

void Atlas::prepareTile(const fw::Rectangle& rect, double x, double y, int32_t layer,
                        double scaleX, double scaleY, double angle, double red, double green,
                        double blue, double alpha, std::optional<bool> smooth) {
    if (_data)
        _data->prepareTile(rect, x, y, layer, scaleX, scaleY, angle, red, green, blue, alpha,
                           smooth);
}

std::shared_ptr<AtlasRegion> Atlas::loadImageAsRegion(const AtlasData::Ptr& atlas) {
    // A null atlas gives a 0 x 0 rectangle.
    fw::Rectangle r(0, 0, atlas ? atlas->width : 0, atlas ? atlas->height : 0);
    return std::make_shared<AtlasRegion>(atlas, r);
}

} // namespace cg
