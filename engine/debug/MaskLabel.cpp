#include "engine/debug/MaskLabel.hpp"

#include "engine/CGR.hpp"
#include "engine/debug/Console.hpp"
#include "platform/text/TextField.hpp"

namespace cg {

MaskLabel::MaskLabel(const fw::TextFormat& format) : VisibleLabel(format) { label->set_text("Masks"); }

void MaskLabel::onClick(fw::Event& event) {
    VisibleLabel::onClick(event);
    if (auto console = CGR::_console) {
        console->set_debugDraw(display);
        console->update();
    }
}

} // namespace cg
