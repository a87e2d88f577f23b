/*
 * Writes a layer row's "Layer <n> [<count>]" text and handles its click: after VisibleLabel's own
 * click handling, the row's display flag is copied into the scene's per-layer map, then the engine
 * and the console's overlay are redrawn.
 */
#include "engine/debug/LayerLabel.hpp"

#include <string>

#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Scene.hpp"
#include "engine/debug/Console.hpp"
#include "platform/text/TextField.hpp"

namespace cg {

LayerLabel::LayerLabel(int32_t layer, const fw::TextFormat& format)
    : VisibleLabel(format), layer(layer) {
    // Until LayerList sets the real count, the row reads "Layer <n> [0]".
    set_count(0);
}

int32_t LayerLabel::set_count(int32_t value) {
    label->set_text("Layer " + std::to_string(layer) + " [" + std::to_string(value) + "]");
    return value;
}

void LayerLabel::onClick(fw::Event& event) {
    VisibleLabel::onClick(event);
    if (auto scene = CGR::get_scene()) scene->_layerDisplay[layer] = display;
    if (CGR::engine) CGR::engine->render();
    // Passing the console its own debugDraw value keeps the setting and only redraws the entity
    // overlay.
    if (auto console = CGR::_console) console->set_debugDraw(console->debugDraw);
}

} // namespace cg
