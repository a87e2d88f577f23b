/*
 * Registers the read-only frame properties currentFrame and totalFrames on top of Sprite's table.
 * The table is built once, on first call.
 */
#include "platform/display/MovieClip.hpp"

namespace fw {

MovieClip::~MovieClip() = default;

const PropertyTable& MovieClip::staticTable() {
    static const PropertyTable table = [] {
        PropertyTable t("MovieClip", &Sprite::staticTable());
        t.declare<MovieClip>("currentFrame", &MovieClip::get_currentFrame);
        t.declare<MovieClip>("totalFrames", &MovieClip::get_totalFrames);
        return t;
    }();
    return table;
}

} // namespace fw
