#pragma once
// The effect that replaces a cleared piece: its strip animation in the highlight colour, the clear
// sounds and a burst of sparkles. The tapped piece's effect also updates the board when it arrives
// and scores the group when its animation ends.
#include <memory>

#include "engine/Entity.hpp"

namespace cg {
class Spritemap;
}

namespace nb {

class PieceClear : public cg::Entity {
public:
    PieceClear(double x, double y, bool isVertical, bool shouldUpdateBoard, bool singleCleared);

    void update() override;
    void added() override;
    void render() override;

    std::shared_ptr<cg::Spritemap> sprite;
    bool shouldUpdateBoard = false;
    bool singleCleared = false;
};

} // namespace nb
