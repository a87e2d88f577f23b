#pragma once
// Play mode of a tween: what happens when a run reaches its end.

namespace cg {

enum class TweenType {
    Persist = 0,  // stops and stays in its tweener, inactive
    Looping = 1,  // starts again
    OneShot = 2   // stops, leaves its tweener and drops its completion listener
};

} // namespace cg
