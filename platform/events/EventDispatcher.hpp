#pragma once
// Listener registry and dispatch.
//
// Listeners run highest priority first, equal priorities in registration order. Dispatch walks a
// snapshot: a listener removed during a dispatch is not called later in that dispatch, and one
// added during a dispatch is first called by the next one. Exceptions thrown by a listener
// propagate to the caller of dispatchEvent (the Lib's main loop turns them into its error policy).
//
// Display objects extend dispatch with a capture phase (root to parent, capture listeners only),
// the target phase and, for bubbling events, a bubble phase (parent to root).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/Event.hpp"

namespace fw {

// Identity of one registration; 0 is never issued.
using ListenerId = uint64_t;

class EventDispatcher {
public:
    using Listener = std::function<void(Event&)>;

    EventDispatcher() = default;
    virtual ~EventDispatcher() = default;
    // Listeners belong to one object: copies start without any.
    EventDispatcher(const EventDispatcher&) {}
    EventDispatcher& operator=(const EventDispatcher&) { return *this; }

    ListenerId addEventListener(const std::string& type, Listener listener, bool useCapture = false,
                                int priority = 0);
    // Removes one registration; false when the id is not registered for that type.
    bool removeEventListener(const std::string& type, ListenerId id);
    // Removes one registration of any type.
    bool removeEventListener(ListenerId id);
    void removeAllEventListeners();

    // True when a listener for the type is registered on this object.
    bool hasEventListener(const std::string& type) const;
    // True when dispatching the type here would reach a listener on this object or, for display
    // objects, on an ancestor.
    bool willTrigger(const std::string& type) const;

    // Dispatches to this object as target. Returns false when a listener called preventDefault.
    // The event's target/phase fields are set while it runs; an event may be dispatched again
    // afterwards.
    bool dispatchEvent(Event& event);

protected:
    // The chain of ancestors for capture and bubbling, nearest first. `keepAlive` receives strong
    // references that keep them alive during the dispatch.
    virtual void propagationPath([[maybe_unused]] std::vector<EventDispatcher*>& path,
                                 [[maybe_unused]] std::vector<std::shared_ptr<const void>>& keepAlive) const {}

private:
    struct Registration {
        ListenerId id;
        bool capture;
        int priority;
        std::shared_ptr<Listener> fn;
        std::shared_ptr<bool> removed;
    };
    void invoke(Event& event, bool capturePhase);

    std::map<std::string, std::vector<Registration>> _listeners;
};

} // namespace fw
