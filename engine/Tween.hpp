#pragma once
// The tween base: counts time toward a duration, turns the elapsed fraction into an eased
// progress in [0, 1] and dispatches TweenEvents "start", "update" and "finish". It changes
// nothing itself; the kinds in engine/tweens/ apply the progress.
//
// Time counts seconds of CGR.elapsed, or steps while CGR.fixed is set.
// Ownership: a tween is shared (std::shared_ptr); while it is in a Tweener's list that list
// holds a strong reference and `get_parent()` names the owner (a back pointer the owner clears).
// A tween must be created with std::make_shared when it is to be added to a tweener.
#include <memory>
#include <optional>

#include "engine/Fwd.hpp"
#include "engine/TweenType.hpp"
#include "platform/Properties.hpp"
#include "platform/events/EventDispatcher.hpp"

namespace cg {

class Tween : public fw::EventDispatcher,
              public fw::Reflective,
              public std::enable_shared_from_this<Tween> {
public:
    // `complete` becomes a listener of "finish". The tween starts inactive and unowned.
    explicit Tween(double duration, TweenType type = TweenType::Persist,
                   TweenCallback complete = nullptr, EaseFunction ease = nullptr);
    ~Tween() override;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // Whether its owner advances it each step: true while a run goes on.
    bool active = false;

    // One step of progress; dispatches "update". Kinds override it and call this first.
    virtual void update();
    // Begins a run: "start", or for a zero duration an inactive tween and "finish" at once.
    virtual void start();
    // Ends a run by play mode (Persist stops, Looping restarts, OneShot leaves its owner and
    // drops its completion listener), then dispatches "finish".
    virtual void finish();
    // Stops and leaves the owner, if any. No event.
    virtual void cancel();

    // Elapsed fraction _time / _target; assigning sets _time and returns it.
    virtual double get_percent() const { return _time / _target; }
    virtual double set_percent(double value) { return _time = value * _target; }
    // The eased progress.
    virtual double get_scale() const { return _t; }

    // The play mode: what happens at the end of a run.
    TweenType get_type() const { return _type; }
    // Time since the run started: seconds, or steps in fixed-step mode.
    double get_time() const { return _time; }
    // The length of a run, in the same unit.
    double get_target() const { return _target; }
    // The tweener that owns it, or null while it has none.
    Tweener* get_parent() const { return _parent; }
    // The neighbour toward the head of the owner's list (newer), or null.
    Tween* get_prev() const { return _prev; }
    // The neighbour toward the tail (older), or null.
    const std::shared_ptr<Tween>& get_next() const { return _next; }
    // True from the step that reached the end until its owner calls finish.
    bool get_finishing() const { return _finish; }

    // The properties by name: active, percent, scale, and the internal _type, _t, _time, _target,
    // _finish.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

protected:
    // Dispatches a TweenEvent of the type ("start", "update" or "finish").
    void dispatchTween(const char* type);

    TweenType _type;                 // the play mode
    EaseFunction _ease;              // null: linear
    double _t = 0;                   // the eased progress, get_scale
    double _time = 0;                // elapsed in this run
    double _target;                  // the duration
    TweenCallback _callback;         // the `complete` listener
    fw::ListenerId _callbackId = 0;  // its listener id, to drop it
    bool _finish = false;            // get_finishing

private:
    friend class Tweener;
    Tweener* _parent = nullptr;
    Tween* _prev = nullptr;
    std::shared_ptr<Tween> _next;
};

// Options of CGR::tween. Fields left empty keep the defaults (OneShot, no listener, no ease,
// the object itself when it is a Tweener, else CGR.tweener).
struct TweenOptions {
    std::optional<double> delay;      // seconds, or steps in fixed-step mode
    std::optional<TweenType> type;    // the play mode (OneShot when empty)
    TweenCallback complete;           // called at the end of each run
    EaseFunction ease;                // a function of cg::Ease, or any map of [0, 1]; null: linear
    Tweener* tweener = nullptr;       // not owned; must outlive the tween's run
};

} // namespace cg
