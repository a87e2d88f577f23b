/*
 * Builds a chunk the size of one Piece cell, using the same per-scale size, and finds matches by
 * probing one cell width or height away in each of the four directions.
 */
#include "game/pieces/Chunk.hpp"

#include <cstdlib>
#include <vector>

#include "game/Main.hpp"

namespace nb {

Chunk::Chunk(double x, double y, int value_, Piece* owner_) : cg::Entity(x, y) {
    _class = "Chunk";
    value = value_;
    owner = owner_;
    const int d = Main::perScale(90, 105, 180);
    setHitbox(d, d, 0, 0);
    set_type("chunk");
}

void Chunk::update() { cg::Entity::update(); }

bool Chunk::checkNeighbors() {
    std::vector<cg::EntityPtr> found;
    collideInto("chunk", x + width, y, found);
    collideInto("chunk", x - width, y, found);
    collideInto("chunk", x, y + height, found);
    collideInto("chunk", x, y - height, found);
    // With no neighbour at all, the previous result is kept.
    if (found.empty()) return matched;
    for (const auto& e : found) {
        auto* c = dynamic_cast<Chunk*>(e.get());
        if (!c) continue;
        if (c->owner != owner && played && c->played && std::abs(value - c->value) == 1) {
            matched = true;
            return true;
        }
        // A neighbour that does not match clears the flag, but a later one in the list can still
        // set it and return true.
        matched = false;
    }
    return false;
}

} // namespace nb
