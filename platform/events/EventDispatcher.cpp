/*
 * Keeps each event type's registrations sorted by descending priority and delivers an event to the
 * ancestors' capture listeners, then the target, then, if it bubbles, the ancestors again in
 * reverse. Before calling anyone, invoke copies the matching listeners into a snapshot held at its
 * own scratch nesting level. Each registration shares a removed flag with those snapshots, so a
 * removal during dispatch is honoured even after the list itself has changed. propagationPath
 * supplies the ancestors, nearest first.
 */
#include "platform/events/EventDispatcher.hpp"

#include <algorithm>

#include "platform/events/ScratchStack.hpp"

namespace fw {

namespace {

// Shared by every dispatcher and pre-incremented, so ids start at 1 and one id names one
// registration across all objects.
ListenerId nextListenerId = 0;

// The ancestors a dispatch walks, and the references that keep them alive meanwhile.
struct PathScratch {
    std::vector<EventDispatcher*> path;
    std::vector<std::shared_ptr<const void>> keepAlive;
    void clear() {
        path.clear();
        keepAlive.clear();
    }
};

// The listeners one object calls for one phase, fixed before the first of them runs.
struct Call {
    std::shared_ptr<EventDispatcher::Listener> fn;
    std::shared_ptr<bool> removed;
};
using CallScratch = std::vector<Call>;

} // namespace

ListenerId EventDispatcher::addEventListener(const std::string& type, Listener listener,
                                             bool useCapture, int priority) {
    ListenerId id = ++nextListenerId;
    Registration r{id, useCapture, priority,
                   std::make_shared<Listener>(std::move(listener)), std::make_shared<bool>(false)};
    auto& list = _listeners[type];
    // Inserts before the first lower priority, so equal priorities keep registration order: into
    // 5, 0, 0 a new 0 goes last and a new 3 goes between 5 and the first 0.
    auto pos = std::find_if(list.begin(), list.end(),
                            [priority](const Registration& o) { return o.priority < priority; });
    list.insert(pos, std::move(r));
    return id;
}

bool EventDispatcher::removeEventListener(const std::string& type, ListenerId id) {
    auto it = _listeners.find(type);
    if (it == _listeners.end()) return false;
    auto& list = it->second;
    for (auto r = list.begin(); r != list.end(); ++r) {
        if (r->id == id) {
            *r->removed = true;
            list.erase(r);
            // Dropping the empty list keeps the map free of types that have no listeners.
            if (list.empty()) _listeners.erase(it);
            return true;
        }
    }
    return false;
}

bool EventDispatcher::removeEventListener(ListenerId id) {
    for (auto& [type, list] : _listeners)
        for (const auto& r : list)
            if (r.id == id) {
                std::string t = type;  // the erase below may end the map entry
                return removeEventListener(t, id);
            }
    return false;
}

void EventDispatcher::removeAllEventListeners() {
    for (auto& [type, list] : _listeners)
        for (auto& r : list) *r.removed = true;
    _listeners.clear();
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    auto it = _listeners.find(type);
    return it != _listeners.end() && !it->second.empty();
}

bool EventDispatcher::willTrigger(const std::string& type) const {
    if (hasEventListener(type)) return true;
    ScratchStack<PathScratch>::Use scratch;
    propagationPath(scratch->path, scratch->keepAlive);
    for (auto* p : scratch->path)
        if (p->hasEventListener(type)) return true;
    return false;
}

void EventDispatcher::invoke(Event& event, bool capturePhase) {
    auto it = _listeners.find(event._type);
    if (it == _listeners.end()) return;
    ScratchStack<CallScratch>::Use scratch;
    CallScratch& snapshot = *scratch;
    for (const auto& r : it->second)
        if (r.capture == capturePhase) snapshot.push_back({r.fn, r.removed});
    // From here on only the snapshot is used: a listener may change the list or destroy `this`.
    for (const auto& r : snapshot) {
        if (*r.removed) continue;
        (*r.fn)(event);
        // An immediate stop ends this object's remaining listeners; the plain stop flag is checked
        // by dispatchEvent between objects.
        if (event._stoppedNow) break;
    }
}

bool EventDispatcher::dispatchEvent(Event& event) {
    ScratchStack<PathScratch>::Use scratch;
    const std::vector<EventDispatcher*>& path = scratch->path;
    propagationPath(scratch->path, scratch->keepAlive);

    event._target = this;
    event._stopped = false;
    event._stoppedNow = false;
    event._defaultPrevented = false;

    event._phase = Event::CAPTURING_PHASE;
    // Counts down from the farthest ancestor, so for path [parent, grandparent] the grandparent
    // runs first; `i-- > 0` also covers an empty path.
    for (size_t i = path.size(); i-- > 0 && !event._stopped;) {
        event._currentTarget = path[i];
        path[i]->invoke(event, true);
    }
    if (!event._stopped) {
        event._phase = Event::AT_TARGET;
        event._currentTarget = this;
        invoke(event, false);
    }
    // The bubble loop checks the stop flag too, so a stop during capture or at the target also
    // prevents bubbling.
    if (event._bubbles) {
        event._phase = Event::BUBBLING_PHASE;
        for (size_t i = 0; i < path.size() && !event._stopped; ++i) {
            event._currentTarget = path[i];
            path[i]->invoke(event, false);
        }
    }
    // Clearing phase and current target leaves the event ready for another dispatch; the target
    // keeps its last value.
    event._phase = Event::NONE;
    event._currentTarget = nullptr;
    return !event._defaultPrevented;
}

} // namespace fw
