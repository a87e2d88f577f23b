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
        // The click came with this step's input, which the engine's tick hands the console
        // anyway: handling it here too would act on every key of the step twice.
        console->update(false);
    }
}

} // namespace cg
