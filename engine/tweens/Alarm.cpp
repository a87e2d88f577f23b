/*
 * Gives the tween base a duration and a completion callback but no target, so it only counts time
 * and finishes, and exposes that timing read-only by name.
 */
#include "engine/tweens/Alarm.hpp"

namespace cg {

Alarm::Alarm(double duration, TweenCallback complete, TweenType type)
    : Tween(duration, type, std::move(complete), nullptr) {}

void Alarm::reset(double duration) {
    // The new length is stored before start() so the run that begins uses it.
    _target = duration;
    start();
}

const fw::PropertyTable& Alarm::staticTable() {
    static const fw::PropertyTable table = [] {
        // Chained to the base table so the tween's own properties resolve too; only getters are
        // declared, so these three cannot be set by name.
        fw::PropertyTable t("Alarm", &Tween::staticTable());
        t.declare<Alarm>("elapsed", &Alarm::get_elapsed);
        t.declare<Alarm>("duration", &Alarm::get_duration);
        t.declare<Alarm>("remaining", &Alarm::get_remaining);
        return t;
    }();
    return table;
}

} // namespace cg
