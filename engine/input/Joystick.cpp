#include "engine/input/Joystick.hpp"

#include <cmath>

#include "engine/CGR.hpp"

namespace cg {

double Joystick::deadZone = 0.15;

double Joystick::deadZoned(double v) { return std::abs(v) < deadZone ? 0 : v; }

void Joystick::update() {
    _timeout -= CGR::elapsed;
    for (auto& [id, state] : buttons) {
        if (state == JoyButtonState::BUTTON_PRESSED) state = JoyButtonState::BUTTON_ON;
        else if (state == JoyButtonState::BUTTON_RELEASED) state = JoyButtonState::BUTTON_OFF;
    }
}

namespace {
template <class Test>
bool anyOrOne(const std::map<int, JoyButtonState>& buttons, std::optional<int> button, Test test) {
    if (button) {
        auto it = buttons.find(*button);
        return it != buttons.end() && test(it->second);
    }
    for (const auto& entry : buttons)
        if (test(entry.second)) return true;
    return false;
}
} // namespace

bool Joystick::pressed(std::optional<int> button) const {
    return anyOrOne(buttons, button, [](JoyButtonState s) { return s == JoyButtonState::BUTTON_PRESSED; });
}

bool Joystick::released(std::optional<int> button) const {
    return anyOrOne(buttons, button, [](JoyButtonState s) { return s == JoyButtonState::BUTTON_RELEASED; });
}

bool Joystick::check(std::optional<int> button) const {
    return anyOrOne(buttons, button, [](JoyButtonState s) {
        return s == JoyButtonState::BUTTON_ON || s == JoyButtonState::BUTTON_PRESSED;
    });
}

double Joystick::getAxis(int index) const {
    if (index < 0 || index >= static_cast<int>(axis.size())) return 0;
    return deadZoned(axis[index]);
}

bool Joystick::set_connected(bool value) {
    _timeout = value ? CONNECTED_SECONDS : 0;
    return value;
}

const fw::PropertyTable& Joystick::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Joystick", &fw::Reflective::staticTable());
        t.declare<Joystick>(
            "_timeout", [](const Joystick& o) { return o._timeout; },
            [](Joystick& o, double v) { o._timeout = v; });
        t.declare<Joystick>("connected", &Joystick::get_connected,
                            [](Joystick& o, bool v) { o.set_connected(v); });
        return t;
    }();
    return table;
}

} // namespace cg
