/*
 * Keeps the multitouch settings as state shared by all the static accessors: a touch-support flag
 * that the Lib sets, and an input mode checked against the three MultitouchInputMode names;
 * reset() restores both defaults.
 */
#include "platform/Multitouch.hpp"

#include "platform/Error.hpp"

namespace fw {

namespace {
bool supportsTouch = false;
std::string& inputMode() {
    // Held in a function-local static, which is built on the first call.
    static std::string mode = MultitouchInputMode::TOUCH_POINT;
    return mode;
}
} // namespace

bool Multitouch::get_supportsTouchEvents() { return supportsTouch; }
void Multitouch::set_supportsTouchEvents(bool v) { supportsTouch = v; }
const std::string& Multitouch::get_inputMode() { return inputMode(); }

void Multitouch::set_inputMode(const std::string& mode) {
    // Any other text throws fw::Error before the assignment, so the current mode stays as it was.
    if (mode != MultitouchInputMode::NONE && mode != MultitouchInputMode::TOUCH_POINT &&
        mode != MultitouchInputMode::GESTURE)
        throwError("Invalid multitouch input mode: \"" + mode + "\"");
    inputMode() = mode;
}

int Multitouch::get_maxTouchPoints() { return supportsTouch ? MAX_TOUCH_POINTS : 0; }

void Multitouch::reset() {
    supportsTouch = false;
    inputMode() = MultitouchInputMode::TOUCH_POINT;
}

} // namespace fw
