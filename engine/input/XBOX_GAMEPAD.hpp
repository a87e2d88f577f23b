/*
 * Fixed button ids and axis indices of an Xbox controller, to compare with Joystick's button ids
 * and axis positions.
 */
#pragma once
// Button ids and axis indices of an Xbox controller, for Joystick's queries and getAxis.
namespace cg {

struct XBOX_GAMEPAD {
    XBOX_GAMEPAD() = delete;

    static constexpr int A_BUTTON = 0;
    static constexpr int B_BUTTON = 1;
    static constexpr int X_BUTTON = 2;
    static constexpr int Y_BUTTON = 3;
    static constexpr int LB_BUTTON = 4;
    static constexpr int RB_BUTTON = 5;
    // BACK_BUTTON is 9 and START_BUTTON 8, the reverse of the order they are listed in.
    static constexpr int BACK_BUTTON = 9;
    static constexpr int START_BUTTON = 8;
    static constexpr int LEFT_ANALOGUE_BUTTON = 6;
    static constexpr int RIGHT_ANALOGUE_BUTTON = 7;
    static constexpr int XBOX_BUTTON = 10;
    static constexpr int DPAD_UP = 11;
    static constexpr int DPAD_DOWN = 12;
    static constexpr int DPAD_LEFT = 13;
    static constexpr int DPAD_RIGHT = 14;
    // Axes.
    static constexpr int LEFT_ANALOGUE_X = 0;
    static constexpr int LEFT_ANALOGUE_Y = 1;
    // The right stick takes axes 3 and 4, with the triggers at 2 and 5 on either side of it.
    static constexpr int RIGHT_ANALOGUE_X = 3;
    static constexpr int RIGHT_ANALOGUE_Y = 4;
    static constexpr int LEFT_TRIGGER = 2;
    static constexpr int RIGHT_TRIGGER = 5;
};

} // namespace cg
