#pragma once
// Start-up's fallback application object for a game class without a static main: a Main whose
// stage is always the display root's stage.
#include "game/Main.hpp"

namespace nb {

class DocumentClass : public Main {
public:
    explicit DocumentClass(int width = 0, int height = 0, double frameRate = 60, bool fixed = false,
                           std::optional<cg::RenderMode> renderMode = std::nullopt);

    // Hides DisplayObject::get_stage: the display root's stage, whether or not this object is on it.
    fw::Stage* get_stage() const;
};

} // namespace nb
