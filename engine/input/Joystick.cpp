/*
 * Runtime behaviour and property table of Joystick. update runs the connection time down and moves
 * one-step button states on, so PRESSED and RELEASED are seen for exactly one step. pressed,
 * released and check share one lookup helper that tests either one button entry or all of them.
 * The table converts each field to and from fw::Value and throws on a malformed value before the
 * field is assigned.
 */
#include "engine/input/Joystick.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/CGR.hpp"

namespace cg {

double Joystick::deadZone = 0.15;

double Joystick::deadZoned(double v) { return std::abs(v) < deadZone ? 0 : v; }

void Joystick::update() {
    // _timeout may fall below zero; get_connected only compares it with zero, so a long gap just
    // leaves it negative.
    _timeout -= CGR::elapsed;
    // Only the two one-step states change; ON and OFF stay as they are.
    for (auto& [id, state] : buttons) {
        if (state == JoyButtonState::BUTTON_PRESSED) state = JoyButtonState::BUTTON_ON;
        else if (state == JoyButtonState::BUTTON_RELEASED) state = JoyButtonState::BUTTON_OFF;
    }
}

namespace {
// With an id, only that entry is tested, and an id with no entry gives false; without one, true as
// soon as any entry passes, false for an empty map.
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
    // PRESSED counts as held because a button that went down this step stays PRESSED until update
    // turns it into ON.
    return anyOrOne(buttons, button, [](JoyButtonState s) {
        return s == JoyButtonState::BUTTON_ON || s == JoyButtonState::BUTTON_PRESSED;
    });
}

double Joystick::getAxis(int index) const {
    // A negative or too-large index reads as 0 rather than failing, e.g. index 6 on a controller
    // with 6 axes.
    if (index < 0 || index >= static_cast<int>(axis.size())) return 0;
    return deadZoned(axis[index]);
}

bool Joystick::set_connected(bool value) {
    _timeout = value ? CONNECTED_SECONDS : 0;
    return value;
}

namespace {
fw::Value joyButtonsValue(const std::map<int, JoyButtonState>& buttons) {
    fw::Value v = fw::Value::object();
    for (const auto& [id, state] : buttons) v[std::to_string(id)] = static_cast<int>(state);
    return v;
}

std::map<int, JoyButtonState> joyButtonsOf(const fw::Value& v) {
    if (!v.is_object()) fw::throwError("Invalid value for field:buttons");
    std::map<int, JoyButtonState> out;
    for (const auto& [key, state] : v.items()) {
        int id = 0;
        const char* end = key.data() + key.size();
        // The key must parse completely as a decimal int: "12" passes, while "12a" stops before
        // the end and fails.
        auto [ptr, ec] = std::from_chars(key.data(), end, id);
        // A non-number becomes -1 so the range test rejects it; only whole numbers from 0 to 3,
        // the BUTTON_RELEASED value, are accepted.
        const double n = state.is_number() ? state.get<double>() : -1;
        if (ec != std::errc() || ptr != end || n != std::floor(n) || n < 0 ||
            n > static_cast<int>(JoyButtonState::BUTTON_RELEASED))
            fw::throwError("Invalid value for field:buttons");
        out[id] = static_cast<JoyButtonState>(static_cast<int>(n));
    }
    return out;
}

std::vector<double> joyAxisOf(const fw::Value& v) {
    if (!v.is_array()) fw::throwError("Invalid value for field:axis");
    std::vector<double> out;
    out.reserve(v.size());
    for (const auto& a : v) {
        if (!a.is_number()) fw::throwError("Invalid value for field:axis");
        out.push_back(a.get<double>());
    }
    return out;
}

fw::Value joyPointValue(const fw::Point& p) { return fw::Value{{"x", p.x}, {"y", p.y}}; }

fw::Point joyPointOf(const fw::Value& v, const std::string& name) {
    // Both x and y must exist and be numbers; other keys are not read.
    if (!v.is_object() || !v.contains("x") || !v.contains("y") || !v["x"].is_number() || !v["y"].is_number())
        fw::throwError("Invalid value for field:" + name);
    return fw::Point(v["x"].get<double>(), v["y"].get<double>());
}
} // namespace

const fw::PropertyTable& Joystick::staticTable() {
    // Built once, on the first call, on top of the Reflective base table; later calls return the
    // same table.
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Joystick", &fw::Reflective::staticTable());
        t.declare<Joystick>(
            "buttons", [](const Joystick& o) { return joyButtonsValue(o.buttons); },
            [](Joystick& o, const fw::Value& v) { o.buttons = joyButtonsOf(v); });
        t.declare<Joystick>(
            "axis", [](const Joystick& o) { return fw::Value(o.axis); },
            [](Joystick& o, const fw::Value& v) { o.axis = joyAxisOf(v); });
        t.declare<Joystick>(
            "hat", [](const Joystick& o) { return joyPointValue(o.hat); },
            [](Joystick& o, const fw::Value& v) { o.hat = joyPointOf(v, "hat"); });
        t.declare<Joystick>(
            "ball", [](const Joystick& o) { return joyPointValue(o.ball); },
            [](Joystick& o, const fw::Value& v) { o.ball = joyPointOf(v, "ball"); });
        t.declare<Joystick>(
            "_timeout", [](const Joystick& o) { return o._timeout; },
            [](Joystick& o, double v) { o._timeout = v; });
        // Writing connected goes through set_connected, so true restarts the CONNECTED_SECONDS
        // window and false sets _timeout to 0.
        t.declare<Joystick>("connected", &Joystick::get_connected,
                            [](Joystick& o, bool v) { o.set_connected(v); });
        return t;
    }();
    return table;
}

} // namespace cg
