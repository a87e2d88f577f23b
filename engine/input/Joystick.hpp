#pragma once
// One game controller as the framework's controller events report it: buttons with a one-step
// pressed and released state, raw axis values, a hat (direction pad) and a ball. Input owns the
// controllers, feeds them from its event handlers and updates them at the end of every step. A
// controller that sent nothing for 3 seconds of game time reads as not connected; its state stays.
#include <map>
#include <optional>
#include <vector>

#include "platform/Properties.hpp"
#include "platform/geom/Point.hpp"

namespace cg {

enum class JoyButtonState {
    BUTTON_ON = 0,        // held
    BUTTON_OFF = 1,       // up
    BUTTON_PRESSED = 2,   // went down since the last step
    BUTTON_RELEASED = 3,  // went up since the last step
};

class Joystick : public fw::Reflective {
public:
    // Values whose absolute value is below this read as 0 (exactly 0.15 reads as 0.15).
    static double deadZone;
    // Seconds of game time a controller counts as connected after its latest event.
    static constexpr double CONNECTED_SECONDS = 3;

    Joystick() = default;

    // Button id to state; ids that never reported an event have no entry.
    std::map<int, JoyButtonState> buttons;
    // The latest axis values the framework reported, raw (the dead zone applies on reading).
    std::vector<double> axis;
    // The hat (direction pad): x and y each -1, 0 or 1 (right and down positive).
    fw::Point hat;
    // The ball's last motion, each component already dead-zoned.
    fw::Point ball;
    // Game seconds during which the controller still counts as connected.
    double _timeout = 0;

    // End of step: the connection time runs down by the step's elapsed time; pressed buttons
    // become held and released ones up.
    virtual void update();
    // With a button id: that button went down since the last step. Without one: any did.
    virtual bool pressed(std::optional<int> button = std::nullopt) const;
    // With a button id: that button went up since the last step. Without one: any did.
    virtual bool released(std::optional<int> button = std::nullopt) const;
    // With a button id: that button is held or went down this step. Without one: any is.
    virtual bool check(std::optional<int> button = std::nullopt) const;
    // The dead-zoned value of an axis; 0 for an index outside the array.
    virtual double getAxis(int index) const;
    // Whether it sent an event within the last CONNECTED_SECONDS.
    virtual bool get_connected() const { return _timeout > 0; }
    // True gives the controller another CONNECTED_SECONDS; false disconnects it at once.
    virtual bool set_connected(bool value);

    // v, or 0 when its absolute value is below deadZone.
    static double deadZoned(double v);

    // Every field by name: "buttons" as a record from the id's decimal text to the state's number,
    // "axis" as an array of numbers, "hat" and "ball" as records with x and y, "_timeout", and
    // "connected" through its accessors. A value of another shape throws
    // "Invalid value for field:<name>" and leaves the field as it was.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }
};

} // namespace cg
