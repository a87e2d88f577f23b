#pragma once
// An owner of tweens in an intrusive list, advanced once per step by updateTweens. The base of
// Scene and Entity; CGR.tweener is the engine-wide one.
//
// New tweens go to the head, so the list runs newest to oldest. The list holds a strong
// reference to each tween; the tween's parent pointer is cleared on removal and when the
// tweener is destroyed. Listeners may add, remove or cancel tweens of this tweener while it
// walks: the walk works on a snapshot, processes only tweens still owned, and leaves tweens
// added during the walk for the next call.
#include <memory>
#include <vector>

#include "engine/Fwd.hpp"
#include "platform/Properties.hpp"

namespace cg {

class Tweener : public fw::Reflective {
public:
    Tweener() = default;
    ~Tweener() override;
    Tweener(const Tweener&) = delete;
    Tweener& operator=(const Tweener&) = delete;

    // Updated by its owner when true; for a scene or an entity also its own active flag.
    bool active = true;
    // Scene and engine clear the tweens of an object with this set when it leaves its scene.
    bool autoClear = false;

private:
    // Beside the flags: the fields a scene reads on every step (flags, tween list) share the
    // object's first bytes with its vtable pointer (an entity's own close the entity).
    bool _walking = false;

public:

    // Per-step hook of the owner; does nothing here.
    virtual void update() {}
    // Links t at the head; starts it when asked, else makes it inactive. Throws
    // "Cannot add a Tween object more than once." when t already has an owner.
    virtual std::shared_ptr<Tween> addTween(const std::shared_ptr<Tween>& t, bool start = false);
    template <class T>
    std::shared_ptr<T> addTween(const std::shared_ptr<T>& t, bool start = false) {
        addTween(std::static_pointer_cast<Tween>(t), start);
        return t;
    }
    // Unlinks t and returns it. Throws "Core object does not contain Tween." when this tweener
    // does not own t.
    virtual std::shared_ptr<Tween> removeTween(Tween* t);
    std::shared_ptr<Tween> removeTween(const std::shared_ptr<Tween>& t) {
        return removeTween(t.get());
    }
    // Removes every tween, from the head on.
    virtual void clearTweens();
    // Advances every active tween once and finishes those that reached their end.
    virtual void updateTweens();
    // Whether it owns any tween.
    virtual bool get_hasTween() const { return _tween != nullptr; }
    // The newest tween (the list's head), or null.
    const std::shared_ptr<Tween>& get_firstTween() const { return _tween; }

    // The properties by name: active, autoClear, hasTween (read only).
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

protected:
    std::shared_ptr<Tween> _tween;  // the list's head: the newest tween

private:
    // The reused snapshot buffer, made on the first walk: most tweeners never walk.
    std::unique_ptr<std::vector<std::shared_ptr<Tween>>> _walk;
};

} // namespace cg
