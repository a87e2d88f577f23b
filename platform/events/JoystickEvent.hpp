#pragma once
#include <vector>

#include "platform/events/Event.hpp"

namespace fw {

// `device` is the joystick index, `id` the button/axis/ball/hat index. For AXIS_MOVE, `axis` holds
// every axis value of the device in [-1, 1] and x, y, z the first three; for BALL_MOVE x, y are the
// ball motion; for HAT_MOVE x, y are the hat direction (-1, 0, 1).
class JoystickEvent : public Event {
public:
    static constexpr const char* AXIS_MOVE = "axisMove";
    static constexpr const char* BALL_MOVE = "ballMove";
    static constexpr const char* BUTTON_DOWN = "buttonDown";
    static constexpr const char* BUTTON_UP = "buttonUp";
    static constexpr const char* HAT_MOVE = "hatMove";

    explicit JoystickEvent(std::string type, bool bubbles = false, bool cancelable = false,
                           int device = 0, int id = 0, double x = 0, double y = 0, double z = 0)
        : Event(std::move(type), bubbles, cancelable), device(device), id(id), x(x), y(y), z(z) {}

    std::shared_ptr<Event> clone() const override { return std::make_shared<JoystickEvent>(*this); }

    int device;
    int id;
    double x;
    double y;
    double z;
    std::vector<double> axis;
};

} // namespace fw
