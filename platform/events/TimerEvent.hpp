/*
 * Names the ticks and the completion of a timer; it carries no data of its own and does not bubble
 * by default.
 */
#pragma once
#include "platform/events/Event.hpp"

namespace fw {

class TimerEvent : public Event {
public:
    static constexpr const char* TIMER = "timer";
    static constexpr const char* TIMER_COMPLETE = "timerComplete";

    explicit TimerEvent(std::string type, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable) {}

    std::shared_ptr<Event> clone() const override { return std::make_shared<TimerEvent>(*this); }
};

} // namespace fw
