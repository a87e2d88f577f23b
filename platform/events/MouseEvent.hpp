/*
 * Describes mouse button, move and wheel events, with names for left, middle and right buttons. It
 * carries local and stage positions, modifier keys, button state and wheel delta, and it bubbles
 * by default.
 */
#pragma once
#include "platform/events/Event.hpp"

namespace fw {

// Positions: stageX/stageY in stage pixels; localX/localY in the current target's own space
// (the Lib sets them for the target it dispatches to).
class MouseEvent : public Event {
public:
    static constexpr const char* CLICK = "click";
    static constexpr const char* MOUSE_DOWN = "mouseDown";
    static constexpr const char* MOUSE_UP = "mouseUp";
    static constexpr const char* MOUSE_MOVE = "mouseMove";
    static constexpr const char* MOUSE_WHEEL = "mouseWheel";
    static constexpr const char* MIDDLE_MOUSE_DOWN = "middleMouseDown";
    static constexpr const char* MIDDLE_MOUSE_UP = "middleMouseUp";
    static constexpr const char* MIDDLE_CLICK = "middleClick";
    static constexpr const char* RIGHT_MOUSE_DOWN = "rightMouseDown";
    static constexpr const char* RIGHT_MOUSE_UP = "rightMouseUp";
    static constexpr const char* RIGHT_CLICK = "rightClick";

    // Only the local position is a constructor argument; the stage position starts at 0 and must
    // be assigned afterwards.
    explicit MouseEvent(std::string type, bool bubbles = true, bool cancelable = false,
                        double localX = 0, double localY = 0, bool ctrlKey = false,
                        bool altKey = false, bool shiftKey = false, bool buttonDown = false,
                        int delta = 0)
        : Event(std::move(type), bubbles, cancelable), localX(localX), localY(localY),
          ctrlKey(ctrlKey), altKey(altKey), shiftKey(shiftKey), buttonDown(buttonDown),
          delta(delta) {}

    // Copies as MouseEvent, so the position and key fields are kept in the clone.
    std::shared_ptr<Event> clone() const override { return std::make_shared<MouseEvent>(*this); }

    double localX;
    double localY;
    double stageX = 0;
    double stageY = 0;
    bool ctrlKey;
    bool altKey;
    bool shiftKey;
    // For move events, tells whether a button is held; it is passed in and never derived from the
    // event type.
    bool buttonDown;
    int delta;  // wheel lines, positive away from the user
};

} // namespace fw
