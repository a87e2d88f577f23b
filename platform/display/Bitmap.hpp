#pragma once
// Shows a BitmapData at the object's position; (0, 0) is the bitmap's top-left corner. The bitmap
// data is shared: several Bitmaps may show one, and changes to its pixels show at the next render.
#include <memory>
#include <string>

#include "platform/display/DisplayObject.hpp"

namespace fw {

class BitmapData;

struct PixelSnapping {
    static constexpr const char* NEVER = "NEVER";
    static constexpr const char* AUTO = "AUTO";
    static constexpr const char* ALWAYS = "ALWAYS";
};

class Bitmap : public DisplayObject {
public:
    explicit Bitmap(std::shared_ptr<BitmapData> bitmapData = nullptr,
                    std::string pixelSnapping = PixelSnapping::AUTO, bool smoothing = false);
    ~Bitmap() override;

    // A subclass that draws its bitmap on demand (a text field) draws it here when it is stale.
    const std::shared_ptr<BitmapData>& get_bitmapData() const {
        if (_stale) refresh();
        return _bitmapData;
    }
    void set_bitmapData(std::shared_ptr<BitmapData> data) { _bitmapData = std::move(data); }
    bool get_smoothing() const { return _smoothing; }
    void set_smoothing(bool v) { _smoothing = v; }
    const std::string& get_pixelSnapping() const { return _pixelSnapping; }
    // Throws fw::Error for a value other than "NEVER", "AUTO" or "ALWAYS".
    void set_pixelSnapping(const std::string& v);

    // (0, 0, width, height) of the bitmap data; empty without one.
    Rectangle getLocalBounds() const override;

    static const PropertyTable& staticTable();
    const PropertyTable& propertyTable() const override { return staticTable(); }

protected:
    // The bitmap no longer shows the object: redraw() runs before it is next read.
    void markStale() { _stale = true; }
    virtual void redraw() {}

private:
    void refresh() const;

    std::shared_ptr<BitmapData> _bitmapData;
    mutable bool _stale = false;
    std::string _pixelSnapping;
    bool _smoothing;
};

} // namespace fw
