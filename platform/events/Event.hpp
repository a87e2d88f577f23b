#pragma once
// The base event. Target and current target are raw pointers that are valid only while the event
// is being dispatched; a handler that wants to keep the object must hold its own reference.
#include <memory>
#include <string>
#include <utility>

namespace fw {

class EventDispatcher;

class Event {
public:
    static constexpr const char* ACTIVATE = "activate";
    static constexpr const char* ADDED = "added";
    static constexpr const char* ADDED_TO_STAGE = "addedToStage";
    static constexpr const char* CANCEL = "cancel";
    static constexpr const char* CHANGE = "change";
    static constexpr const char* CLOSE = "close";
    static constexpr const char* COMPLETE = "complete";
    static constexpr const char* DEACTIVATE = "deactivate";
    static constexpr const char* ENTER_FRAME = "enterFrame";
    static constexpr const char* INIT = "init";
    static constexpr const char* OPEN = "open";
    static constexpr const char* REMOVED = "removed";
    static constexpr const char* REMOVED_FROM_STAGE = "removedFromStage";
    static constexpr const char* RENDER = "render";
    static constexpr const char* RESIZE = "resize";
    static constexpr const char* SOUND_COMPLETE = "soundComplete";
    static constexpr const char* SOUND_LOOP = "soundLoop";

    enum Phase { NONE = 0, CAPTURING_PHASE = 1, AT_TARGET = 2, BUBBLING_PHASE = 3 };

    explicit Event(std::string type, bool bubbles = false, bool cancelable = false);
    virtual ~Event() = default;

    // A copy of this event (same dynamic type, fields kept, target cleared).
    virtual std::shared_ptr<Event> clone() const;
    virtual std::string toString() const;

    const std::string& get_type() const { return _type; }
    bool get_bubbles() const { return _bubbles; }
    bool get_cancelable() const { return _cancelable; }
    EventDispatcher* get_target() const { return _target; }
    EventDispatcher* get_currentTarget() const { return _currentTarget; }
    int get_eventPhase() const { return _phase; }

    // Stops the event after the listeners of the current object have run.
    void stopPropagation() { _stopped = true; }
    // Stops the event at once: no further listener runs.
    void stopImmediatePropagation() { _stopped = true; _stoppedNow = true; }
    // Marks the default action as cancelled; only for cancelable events.
    void preventDefault() { if (_cancelable) _defaultPrevented = true; }
    bool isDefaultPrevented() const { return _defaultPrevented; }

private:
    friend class EventDispatcher;

    std::string _type;
    bool _bubbles;
    bool _cancelable;
    EventDispatcher* _target = nullptr;
    EventDispatcher* _currentTarget = nullptr;
    int _phase = NONE;
    bool _stopped = false;
    bool _stoppedNow = false;
    bool _defaultPrevented = false;
};

} // namespace fw
