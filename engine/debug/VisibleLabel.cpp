#include "engine/debug/VisibleLabel.hpp"

#include <map>

#include "platform/Assets.hpp"
#include "platform/display/Bitmap.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/events/MouseEvent.hpp"
#include "platform/text/TextField.hpp"

namespace cg {

std::shared_ptr<fw::BitmapData> VisibleLabel::icon(const std::string& id) {
    // Rows are rebuilt on every refresh of the panel; decoding the icons each time would be waste.
    static std::map<std::string, std::shared_ptr<fw::BitmapData>> cache;
    auto& slot = cache[id];
    if (!slot || slot->isDisposed()) slot = fw::Assets::getBitmapData(id);
    return slot;
}

VisibleLabel::VisibleLabel(const fw::TextFormat& format) {
    active = std::make_shared<fw::Bitmap>(icon(VISIBLE_ID));
    inactive = std::make_shared<fw::Bitmap>(icon(HIDDEN_ID));
    label = std::make_shared<fw::TextField>();
    label->set_defaultTextFormat(format);
    label->set_selectable(false);
    label->set_width(150);
    // Tall enough for the pixel font at 16 pixels with its gutter.
    label->set_height(ROW_HEIGHT);
    label->set_x(24);
    label->set_y(2);
    set_x(6);
    // An invisible fill makes the whole row a click target, not only its text.
    graphics.beginFill(0, 0);
    graphics.drawRect(0, 0, ROW_WIDTH, ROW_HEIGHT);
    graphics.endFill();
    addChild(active);
    addChild(label);
    // Clicks on the text reach the row in the capture phase; clicks on the icon or the empty
    // part of the row make the row itself the target (and a click on the text bubbles up
    // afterwards, which must not flip the row back).
    addEventListener(fw::MouseEvent::CLICK, [this](fw::Event& e) { onClick(e); }, true);
    addEventListener(fw::MouseEvent::CLICK, [this](fw::Event& e) {
        if (e.get_eventPhase() == fw::Event::AT_TARGET) onClick(e);
    });
}

VisibleLabel::~VisibleLabel() = default;

bool VisibleLabel::set_display(bool value) {
    if (value == display) return value;
    display = value;
    if (value) {
        if (inactive->get_parent() == this) removeChild(inactive);
        addChild(active);
    } else {
        if (active->get_parent() == this) removeChild(active);
        addChild(inactive);
    }
    return value;
}

void VisibleLabel::onClick(fw::Event&) { set_display(!display); }

} // namespace cg
