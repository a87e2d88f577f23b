#pragma once
// The layer panel's row for one layer: "Layer <n> [<count>]". A click hides or shows the layer in
// the current scene, renders the engine once and refreshes the console's overlay.
#include <cstdint>

#include "engine/debug/VisibleLabel.hpp"

namespace cg {

class LayerLabel : public VisibleLabel {
public:
    LayerLabel(int32_t layer, const fw::TextFormat& format);

    int32_t layer;

    // Write-only: shows the count in the row's text.
    virtual int32_t set_count(int32_t value);
    void onClick(fw::Event& event) override;
};

} // namespace cg
