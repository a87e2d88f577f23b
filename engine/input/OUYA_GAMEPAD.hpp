#pragma once
// Button ids and axis indices of an OUYA controller, for Joystick's queries and getAxis.
// BACK_BUTTON and START_BUTTON share the id 20; HOME_BUTTON is 0x1000012.
namespace cg {

struct OUYA_GAMEPAD {
    OUYA_GAMEPAD() = delete;

    static constexpr int O_BUTTON = 0;
    static constexpr int U_BUTTON = 1;
    static constexpr int Y_BUTTON = 2;
    static constexpr int A_BUTTON = 3;
    static constexpr int LB_BUTTON = 4;
    static constexpr int RB_BUTTON = 5;
    static constexpr int BACK_BUTTON = 20;
    static constexpr int START_BUTTON = 20;
    static constexpr int LEFT_ANALOGUE_BUTTON = 6;
    static constexpr int RIGHT_ANALOGUE_BUTTON = 7;
    static constexpr int LEFT_TRIGGER_BUTTON = 12;
    static constexpr int RIGHT_TRIGGER_BUTTON = 13;
    static constexpr int DPAD_UP = 8;
    static constexpr int DPAD_DOWN = 9;
    static constexpr int DPAD_LEFT = 10;
    static constexpr int DPAD_RIGHT = 11;
    static constexpr int HOME_BUTTON = 16777234;
    // Axes.
    static constexpr int LEFT_ANALOGUE_X = 0;
    static constexpr int LEFT_ANALOGUE_Y = 1;
    static constexpr int RIGHT_ANALOGUE_X = 5;
    static constexpr int RIGHT_ANALOGUE_Y = 4;
    static constexpr int LEFT_TRIGGER = 2;
    static constexpr int RIGHT_TRIGGER = 3;
};

} // namespace cg
