#pragma once
// The layer panel's "Masks" row: a click switches the drawing of collision masks in the console's
// entity overlay.
#include "engine/debug/VisibleLabel.hpp"

namespace cg {

class MaskLabel : public VisibleLabel {
public:
    explicit MaskLabel(const fw::TextFormat& format);

    void onClick(fw::Event& event) override;
};

} // namespace cg
