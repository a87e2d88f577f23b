#include "platform/display/Bitmap.hpp"

#include "platform/Error.hpp"
#include "platform/display/BitmapData.hpp"

namespace fw {

Bitmap::Bitmap(std::shared_ptr<BitmapData> bitmapData, std::string pixelSnapping, bool smoothing)
    : _bitmapData(std::move(bitmapData)), _smoothing(smoothing) {
    set_pixelSnapping(pixelSnapping);
    set_mouseEnabled(false);  // a bitmap is hit, but its container takes the event
}

Bitmap::~Bitmap() = default;

void Bitmap::refresh() const {
    _stale = false;
    // Drawing on demand is what the bitmap would have held all along, so reading it stays const.
    const_cast<Bitmap*>(this)->redraw();
}

void Bitmap::set_pixelSnapping(const std::string& v) {
    if (v != PixelSnapping::NEVER && v != PixelSnapping::AUTO && v != PixelSnapping::ALWAYS)
        throwError("Invalid pixel snapping: \"" + v + "\"");
    _pixelSnapping = v;
}

Rectangle Bitmap::getLocalBounds() const {
    if (!_bitmapData || _bitmapData->isDisposed()) return Rectangle();
    return Rectangle(0, 0, _bitmapData->get_width(), _bitmapData->get_height());
}

const PropertyTable& Bitmap::staticTable() {
    static const PropertyTable table = [] {
        PropertyTable t("Bitmap", &DisplayObject::staticTable());
        t.declare<Bitmap>("smoothing", &Bitmap::get_smoothing, &Bitmap::set_smoothing);
        t.declare<Bitmap>("pixelSnapping", [](const Bitmap& b) { return b.get_pixelSnapping(); },
                          &Bitmap::set_pixelSnapping);
        return t;
    }();
    return table;
}

} // namespace fw
