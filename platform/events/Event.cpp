/*
 * Builds events, copies them and formats them as text.
 */
#include "platform/events/Event.hpp"

namespace fw {

Event::Event(std::string type, bool bubbles, bool cancelable)
    : _type(std::move(type)), _bubbles(bubbles), _cancelable(cancelable) {}

std::shared_ptr<Event> Event::clone() const {
    // The copy carries only type, bubbles and cancelable; target, phase and stop flags start at
    // their defaults.
    auto copy = std::make_shared<Event>(_type, _bubbles, _cancelable);
    return copy;
}

std::string Event::toString() const {
    return "[Event type=\"" + _type + "\" bubbles=" + (_bubbles ? "true" : "false") +
           " cancelable=" + (_cancelable ? "true" : "false") + "]";
}

} // namespace fw
