#pragma once
#include <string>

namespace fw {

struct MultitouchInputMode {
    static constexpr const char* NONE = "NONE";
    static constexpr const char* TOUCH_POINT = "TOUCH_POINT";
    static constexpr const char* GESTURE = "GESTURE";
};

class Multitouch {
public:
    // Whether the device delivers touch events; the Lib sets it from the backend.
    static bool get_supportsTouchEvents();
    static void set_supportsTouchEvents(bool v);
    // One of MultitouchInputMode; another value throws fw::Error. Default "TOUCH_POINT". The Lib
    // delivers touch events only in "TOUCH_POINT" mode.
    static const std::string& get_inputMode();
    static void set_inputMode(const std::string& mode);
    // SDL2 does not report how many fingers a device tracks, so this is a fixed figure: 10 while
    // touch is supported, 0 without.
    static constexpr int MAX_TOUCH_POINTS = 10;
    static int get_maxTouchPoints();
    // Back to the defaults (no touch, "TOUCH_POINT").
    static void reset();
};

} // namespace fw
