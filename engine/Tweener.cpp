#include "engine/Tweener.hpp"

#include "engine/Tween.hpp"
#include "platform/Error.hpp"

namespace cg {

Tweener::~Tweener() {
    // Unlink iteratively: the strong _next chain would otherwise recurse, and tweens that
    // outlive us must not point back here.
    std::shared_ptr<Tween> t = std::move(_tween);
    while (t) {
        std::shared_ptr<Tween> n = std::move(t->_next);
        t->_prev = nullptr;
        t->_parent = nullptr;
        t = std::move(n);
    }
}

std::shared_ptr<Tween> Tweener::addTween(const std::shared_ptr<Tween>& t, bool start) {
    if (!t || t->_parent) fw::throwError("Cannot add a Tween object more than once.");
    t->_parent = this;
    t->_prev = nullptr;
    t->_next = _tween;
    if (_tween) _tween->_prev = t.get();
    _tween = t;
    if (start) t->start();
    else t->active = false;
    return t;
}

std::shared_ptr<Tween> Tweener::removeTween(Tween* t) {
    if (!t || t->_parent != this) fw::throwError("Core object does not contain Tween.");
    std::shared_ptr<Tween> keep = t->_prev ? t->_prev->_next : _tween;
    if (t->_next) t->_next->_prev = t->_prev;
    if (t->_prev) t->_prev->_next = t->_next;
    else _tween = t->_next;
    t->_prev = nullptr;
    t->_next = nullptr;
    t->_parent = nullptr;
    t->active = false;
    return keep;
}

void Tweener::clearTweens() {
    std::shared_ptr<Tween> t = _tween;
    while (t) {
        std::shared_ptr<Tween> n = t->_next;
        removeTween(t.get());
        t = std::move(n);
    }
}

void Tweener::updateTweens() {
    // Listeners may remove, re-add or add tweens here, so walk a snapshot of strong references.
    // The member buffer avoids an allocation per step; a nested walk of this same tweener (from
    // a listener) uses its own.
    std::vector<std::shared_ptr<Tween>> nested;
    const bool outer = !_walking;
    if (outer && !_walk) _walk = std::make_unique<std::vector<std::shared_ptr<Tween>>>();
    std::vector<std::shared_ptr<Tween>>& walk = outer ? *_walk : nested;
    struct Reset {
        std::vector<std::shared_ptr<Tween>>& walk;
        bool& walking;
        bool outer;
        ~Reset() {
            walk.clear();
            if (outer) walking = false;
        }
    } reset{walk, _walking, outer};
    _walking = true;
    for (std::shared_ptr<Tween> t = _tween; t; t = t->_next) walk.push_back(t);
    for (size_t i = 0; i < walk.size(); ++i) {
        Tween* t = walk[i].get();
        if (t->_parent != this || !t->active) continue;
        t->update();
        if (t->_finish) t->finish();
    }
}

const fw::PropertyTable& Tweener::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Tweener", &fw::Reflective::staticTable());
        t.declare<Tweener>("active", [](const Tweener& o) { return o.active; },
                           [](Tweener& o, bool v) { o.active = v; });
        t.declare<Tweener>("autoClear", [](const Tweener& o) { return o.autoClear; },
                           [](Tweener& o, bool v) { o.autoClear = v; });
        t.declare<Tweener>("hasTween", &Tweener::get_hasTween);
        return t;
    }();
    return table;
}

} // namespace cg
