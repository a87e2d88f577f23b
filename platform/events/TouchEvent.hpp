/*
 * Describes touch begin, move, end and tap for one touch point, with its id, primary flag,
 * position, contact size, pressure and modifier keys; it bubbles by default.
 */
#pragma once
#include "platform/events/Event.hpp"

namespace fw {

class TouchEvent : public Event {
public:
    static constexpr const char* TOUCH_BEGIN = "touchBegin";
    static constexpr const char* TOUCH_MOVE = "touchMove";
    static constexpr const char* TOUCH_END = "touchEnd";
    static constexpr const char* TOUCH_TAP = "touchTap";

    // Size and pressure default to 1 rather than 0, so a point that reports neither still has full
    // contact and pressure.
    explicit TouchEvent(std::string type, bool bubbles = true, bool cancelable = false,
                        int touchPointID = 0, bool isPrimaryTouchPoint = false, double localX = 0,
                        double localY = 0, double sizeX = 1, double sizeY = 1,
                        double pressure = 1)
        : Event(std::move(type), bubbles, cancelable), touchPointID(touchPointID),
          isPrimaryTouchPoint(isPrimaryTouchPoint), localX(localX), localY(localY), sizeX(sizeX),
          sizeY(sizeY), pressure(pressure) {}

    std::shared_ptr<Event> clone() const override { return std::make_shared<TouchEvent>(*this); }

    int touchPointID;
    bool isPrimaryTouchPoint;
    double localX;
    double localY;
    // The stage position and the modifier keys are not constructor arguments; they start at 0 or
    // false until assigned.
    double stageX = 0;   // stage pixels
    double stageY = 0;
    double sizeX;
    double sizeY;
    double pressure;
    bool ctrlKey = false;
    bool altKey = false;
    bool shiftKey = false;
};

} // namespace fw
