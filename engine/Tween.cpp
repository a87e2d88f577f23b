/*
 * Times one run of a tween and reports it through events. update adds the step's time, maps the
 * elapsed fraction through the ease and raises the finishing flag at the end. The owning Tweener
 * then calls finish, which applies the play mode and dispatches "finish". start and cancel bracket
 * a run, and finish, start and cancel hold a strong reference to the tween while listeners run.
 */
#include "engine/Tween.hpp"

#include <cmath>

#include "engine/CGR.hpp"
#include "engine/Tweener.hpp"
#include "engine/tweens/TweenEvent.hpp"

namespace cg {

Tween::Tween(double duration, TweenType type, TweenCallback complete, EaseFunction ease)
    : _type(type), _ease(std::move(ease)), _target(duration), _callback(std::move(complete)) {
    // The completion callback becomes a "finish" listener; an event that is not a TweenEvent
    // reaches it as a new TweenEvent of the same type.
    if (_callback) {
        _callbackId = addEventListener(TweenEvent::FINISH, [cb = _callback](fw::Event& e) {
            if (auto* te = dynamic_cast<TweenEvent*>(&e)) {
                cb(*te);
            } else {
                TweenEvent copy(e.get_type());
                cb(copy);
            }
        });
    }
}

Tween::~Tween() = default;

void Tween::dispatchTween(const char* type) {
    TweenEvent event(type);
    dispatchEvent(event);
}

void Tween::update() {
    _time += CGR::fixed ? 1.0 : CGR::elapsed;
    _t = _time / _target;
    // Easing is skipped at 0 and at 1, so both ends stay exact; with duration 2 and time 0.5, _t
    // is 0.25 before easing.
    if (_t > 0 && _t < 1 && _ease) _t = _ease(_t);
    if (_time >= _target) {
        _t = 1;
        _finish = true;
    }
    dispatchTween(TweenEvent::UPDATE);
}

void Tween::start() {
    auto keep = weak_from_this().lock();
    _time = 0;
    // A zero duration finishes at once and leaves the tween inactive, so its owner never calls
    // update and nothing divides by it.
    if (_target == 0) {
        active = false;
        dispatchTween(TweenEvent::FINISH);
        return;
    }
    active = true;
    dispatchTween(TweenEvent::START);
}

void Tween::finish() {
    // Listeners and the removal below may drop the last other reference.
    auto keep = weak_from_this().lock();
    switch (_type) {
    case TweenType::Persist:
        _time = _target;
        active = false;
        break;
    case TweenType::Looping:
        _time = std::fmod(_time, _target);
        _t = _time / _target;
        if (_t > 0 && _t < 1 && _ease) _t = _ease(_t);
        // For a loop, start dispatches "start" before this run's "finish" below.
        start();
        break;
    case TweenType::OneShot:
        _time = _target;
        active = false;
        // A listener may already have taken it out of its list.
        if (_parent) _parent->removeTween(this);
        break;
    }
    // The flag is cleared before the event, so "finish" listeners already see get_finishing as
    // false.
    _finish = false;
    dispatchTween(TweenEvent::FINISH);
    // Persist and Looping keep the callback for later runs; OneShot drops it after its one call.
    if (_type == TweenType::OneShot && _callback) {
        removeEventListener(TweenEvent::FINISH, _callbackId);
        _callback = nullptr;
        _callbackId = 0;
    }
}

void Tween::cancel() {
    auto keep = weak_from_this().lock();
    active = false;
    if (_parent) _parent->removeTween(this);
}

const fw::PropertyTable& Tween::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Tween", &fw::Reflective::staticTable());
        t.declare<Tween>("active", [](const Tween& o) { return o.active; },
                         [](Tween& o, bool v) { o.active = v; });
        t.declare<Tween>("percent", &Tween::get_percent,
                         [](Tween& o, double v) { o.set_percent(v); });
        t.declare<Tween>("scale", &Tween::get_scale);
        t.declare<Tween>("_type", [](const Tween& o) { return static_cast<int>(o._type); },
                         [](Tween& o, int v) {
                             // Values outside the three play modes are ignored.
                             if (v >= 0 && v <= 2) o._type = static_cast<TweenType>(v);
                         });
        t.declare<Tween>("_t", [](const Tween& o) { return o._t; },
                         [](Tween& o, double v) { o._t = v; });
        t.declare<Tween>("_time", [](const Tween& o) { return o._time; },
                         [](Tween& o, double v) { o._time = v; });
        t.declare<Tween>("_target", [](const Tween& o) { return o._target; },
                         [](Tween& o, double v) { o._target = v; });
        t.declare<Tween>("_finish", [](const Tween& o) { return o._finish; },
                         [](Tween& o, bool v) { o._finish = v; });
        return t;
    }();
    return table;
}

} // namespace cg
