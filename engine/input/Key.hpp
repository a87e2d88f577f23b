#pragma once
// Key codes recorded and tested by Input, with their display names. ANY is the wildcard of the
// key queries.
#include <string>

namespace cg {

class Key {
public:
    Key() = delete;

    // The wildcard of Input's key queries: any key.
    static constexpr int ANY = -1;

    // The arrow keys.
    static constexpr int LEFT = 37, UP = 38, RIGHT = 39, DOWN = 40;

    static constexpr int ENTER = 13;  // Return, and the keypad's Enter as the SDL backend reports it
    static constexpr int COMMAND = 15;  // the Windows or Command key
    static constexpr int CONTROL = 17;  // either Control key
    static constexpr int SPACE = 32;  // the space bar
    static constexpr int SHIFT = 16;  // either Shift key
    static constexpr int BACKSPACE = 8;  // Backspace
    static constexpr int CAPS_LOCK = 20;  // Caps Lock
    static constexpr int DELETE = 46;  // Delete (forward)
    static constexpr int END = 35;  // End
    static constexpr int ESCAPE = 27;  // Escape
    static constexpr int HOME = 36;  // Home
    static constexpr int INSERT = 45;  // Insert
    static constexpr int TAB = 9;  // Tab
    static constexpr int PAGE_DOWN = 34;  // Page Down
    static constexpr int PAGE_UP = 33;  // Page Up
    static constexpr int LEFT_SQUARE_BRACKET = 219;  // the [ { key
    static constexpr int RIGHT_SQUARE_BRACKET = 221;  // the ] } key
    static constexpr int TILDE = 192;  // the backquote key, left of 1 (the console's key)

    // The letters: their upper-case ASCII codes, with or without Shift.
    static constexpr int A = 65, B = 66, C = 67, D = 68, E = 69, F = 70, G = 71, H = 72, I = 73,
                         J = 74, K = 75, L = 76, M = 77, N = 78, O = 79, P = 80, Q = 81, R = 82,
                         S = 83, T = 84, U = 85, V = 86, W = 87, X = 88, Y = 89, Z = 90;

    // The function keys.
    static constexpr int F1 = 112, F2 = 113, F3 = 114, F4 = 115, F5 = 116, F6 = 117, F7 = 118,
                         F8 = 119, F9 = 120, F10 = 121, F11 = 122, F12 = 123, F13 = 124,
                         F14 = 125, F15 = 126;

    // The digits above the letters: their ASCII codes.
    static constexpr int DIGIT_0 = 48, DIGIT_1 = 49, DIGIT_2 = 50, DIGIT_3 = 51, DIGIT_4 = 52,
                         DIGIT_5 = 53, DIGIT_6 = 54, DIGIT_7 = 55, DIGIT_8 = 56, DIGIT_9 = 57;

    // The keypad's digits.
    static constexpr int NUMPAD_0 = 96, NUMPAD_1 = 97, NUMPAD_2 = 98, NUMPAD_3 = 99,
                         NUMPAD_4 = 100, NUMPAD_5 = 101, NUMPAD_6 = 102, NUMPAD_7 = 103,
                         NUMPAD_8 = 104, NUMPAD_9 = 105;
    static constexpr int NUMPAD_ADD = 107;  // the keypad's +
    static constexpr int NUMPAD_DECIMAL = 110;  // the keypad's decimal point
    static constexpr int NUMPAD_DIVIDE = 111;  // the keypad's /
    static constexpr int NUMPAD_ENTER = 108;  // not reported by the SDL backend, which gives ENTER
    static constexpr int NUMPAD_MULTIPLY = 106;  // the keypad's *
    static constexpr int NUMPAD_SUBTRACT = 109;  // the keypad's -

    // Display name: letters and F-keys by name, "NUMPAD n", fixed names for the special keys
    // ("PAGE UP", "{", "~", ...), else the one character whose code is the key code.
    static std::string nameOfKey(int code);
};

} // namespace cg
