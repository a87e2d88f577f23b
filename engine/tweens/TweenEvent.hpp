#pragma once
// The event that tweens dispatch: "start" when a run begins, "update" on every step, "finish"
// when a run ends. Never bubbles, not cancelable.
#include <string>

#include "platform/events/Event.hpp"

namespace cg {

class TweenEvent : public fw::Event {
public:
    static constexpr const char* START = "start";    // a run begins
    static constexpr const char* UPDATE = "update";  // a step of progress
    static constexpr const char* FINISH = "finish";  // a run ended (the `complete` callbacks)

    // One of the three types above.
    explicit TweenEvent
(std::string type, bool bubbles = false, bool cancelable = false)
        : fw::Event(std::move(type), bubbles, cancelable) {}

    std::shared_ptr<fw::Event> clone() const override {
        return std::make_shared<TweenEvent>(get_type(), get_bubbles(), get_cancelable());
    }
};

} // namespace cg
