#pragma once
// A clickable row of the console's layer panel: an eye icon (open while `display` is true) and a
// line of text. A click anywhere on the row flips `display`.
#include <memory>
#include <string>

#include "platform/display/Sprite.hpp"
#include "platform/text/TextFormat.hpp"

namespace fw {
class Bitmap;
class BitmapData;
class Event;
class TextField;
} // namespace fw

namespace cg {

class VisibleLabel : public fw::Sprite {
public:
    static constexpr const char* VISIBLE_ID = "graphics/debug/console_visible.png";
    static constexpr const char* HIDDEN_ID = "graphics/debug/console_hidden.png";
    // Row size in the panel's pixels.
    static constexpr double ROW_WIDTH = 180;
    static constexpr double ROW_HEIGHT = 20;

    explicit VisibleLabel(const fw::TextFormat& format);
    ~VisibleLabel() override;

    bool display = true;
    std::shared_ptr<fw::Bitmap> active;
    std::shared_ptr<fw::Bitmap> inactive;
    std::shared_ptr<fw::TextField> label;

    virtual bool set_display(bool value);
    virtual void onClick(fw::Event& event);

    // The decoded icon for an id, decoded once and shared by every row; null when it is missing.
    static std::shared_ptr<fw::BitmapData> icon(const std::string& id);
};

} // namespace cg
