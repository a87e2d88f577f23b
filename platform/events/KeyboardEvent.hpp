/*
 * Describes a key press or release by character code, key code, key location and the state of
 * ctrl, alt and shift, and it bubbles by default.
 */
#pragma once
#include "platform/events/Event.hpp"

namespace fw {

// Key codes are the framework's (see InputRecord in platform/Backend.hpp).
class KeyboardEvent : public Event {
public:
    static constexpr const char* KEY_DOWN = "keyDown";
    static constexpr const char* KEY_UP = "keyUp";

    explicit KeyboardEvent(std::string type, bool bubbles = true, bool cancelable = false,
                           int charCode = 0, int keyCode = 0, int keyLocation = 0,
                           bool ctrlKey = false, bool altKey = false, bool shiftKey = false)
        : Event(std::move(type), bubbles, cancelable), charCode(charCode), keyCode(keyCode),
          keyLocation(keyLocation), ctrlKey(ctrlKey), altKey(altKey), shiftKey(shiftKey) {}

    // Copies as the subclass, so the key fields survive cloning.
    std::shared_ptr<Event> clone() const override { return std::make_shared<KeyboardEvent>(*this); }

    int charCode;
    int keyCode;
    int keyLocation;
    bool ctrlKey;
    bool altKey;
    bool shiftKey;
};

} // namespace fw
