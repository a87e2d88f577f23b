#pragma once
// One number cell of a piece: an invisible entity of exactly one board cell (type "chunk") that
// carries one of the piece's numbers and finds its neighbours through the scene's collision
// queries. The match rule of the whole game lives in checkNeighbors.
#include <memory>

#include "engine/Entity.hpp"

namespace cg {
class Image;
}

namespace nb {

class Piece;

class Chunk : public cg::Entity {
public:
    // `owner` is a back pointer: the piece creates its cells and removes them with itself.
    Chunk(double x, double y, int value, Piece* owner);

    void update() override;

    // Recomputes `matched`: true when an orthogonally adjacent cell of another played piece holds
    // a number one higher or lower. Leaves it unchanged when no cell is adjacent at all.
    virtual bool checkNeighbors();

    int value = 0;
    bool matched = false;
    Piece* owner = nullptr;
    bool played = false;
    std::shared_ptr<cg::Image> image;
    bool hasPlayedSound = false;
};

} // namespace nb
