#pragma once
// The gesture recogniser's state, following how many fingers are down. MULTI_MOVE is never
// entered; set by hand it behaves as FINISHED.
namespace cg {

enum class GestureMode {
    READY = 0,
    SINGLE_TOUCH = 1,
    SINGLE_MOVE = 2,
    MULTI_TOUCH = 3,
    MULTI_MOVE = 4,
    FINISHED = 5,
};

} // namespace cg
