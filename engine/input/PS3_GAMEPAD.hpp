#pragma once
// Button ids and axis indices of a PS3 controller, for Joystick's queries and getAxis.
// PS_BUTTON (a button) and TRIANGLE_BUTTON_PRESSURE (an axis) share the value 16.
namespace cg {

struct PS3_GAMEPAD {
    PS3_GAMEPAD() = delete;

    static constexpr int TRIANGLE_BUTTON = 12;
    static constexpr int CIRCLE_BUTTON = 13;
    static constexpr int X_BUTTON = 14;
    static constexpr int SQUARE_BUTTON = 15;
    static constexpr int L1_BUTTON = 10;
    static constexpr int R1_BUTTON = 11;
    static constexpr int L2_BUTTON = 8;
    static constexpr int R2_BUTTON = 9;
    static constexpr int SELECT_BUTTON = 0;
    static constexpr int START_BUTTON = 3;
    static constexpr int PS_BUTTON = 16;
    static constexpr int LEFT_ANALOGUE_BUTTON = 1;
    static constexpr int RIGHT_ANALOGUE_BUTTON = 2;
    static constexpr int DPAD_UP = 4;
    static constexpr int DPAD_DOWN = 6;
    static constexpr int DPAD_LEFT = 7;
    static constexpr int DPAD_RIGHT = 5;
    // Axes.
    static constexpr int LEFT_ANALOGUE_X = 0;
    static constexpr int LEFT_ANALOGUE_Y = 1;
    static constexpr int TRIANGLE_BUTTON_PRESSURE = 16;
    static constexpr int CIRCLE_BUTTON_PRESSURE = 17;
    static constexpr int X_BUTTON_PRESSURE = 18;
    static constexpr int SQUARE_BUTTON_PRESSURE = 19;
};

} // namespace cg
