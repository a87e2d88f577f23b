/*
 * Builds a key's display name, trying in order the letters, keypad digits, function keys, a table
 * of fixed names, and finally the code read as a Unicode code point and written as UTF-8.
 */
#include "engine/input/Key.hpp"

namespace cg {

std::string Key::nameOfKey(int code) {
    if (code == ANY) return "";
    if (code >= A && code <= Z) return std::string(1, static_cast<char>(code));
    // NUMPAD_0 is 96, so code 99 gives "NUMPAD 3"; likewise F1 is 112 and 112 - 111 gives "F1".
    if (code >= NUMPAD_0 && code <= NUMPAD_9) return "NUMPAD " + std::to_string(code - 96);
    if (code >= F1 && code <= F15) return "F" + std::to_string(code - 111);
    switch (code) {
    case 8: return "BACKSPACE";
    case 9: return "TAB";
    case 13: return "ENTER";
    case 16: return "SHIFT";
    case 17: return "CONTROL";
    case 20: return "CAPS LOCK";
    case 27: return "ESCAPE";
    case 32: return "SPACE";
    case 33: return "PAGE UP";
    case 34: return "PAGE DOWN";
    case 35: return "END";
    case 36: return "HOME";
    case 37: return "LEFT";
    case 38: return "UP";
    case 39: return "RIGHT";
    case 40: return "DOWN";
    case 45: return "INSERT";
    case 46: return "DELETE";
    case 106: return "NUMPAD MULTIPLY";
    case 107: return "NUMPAD ADD";
    case 108: return "NUMPAD ENTER";
    case 109: return "NUMPAD SUBTRACT";
    case 110: return "NUMPAD DECIMAL";
    case 111: return "NUMPAD DIVIDE";
    case 192: return "~";
    case 219: return "{";
    case 221: return "}";
    default: break;
    }
    // The character with that code. Codes outside one UTF-8 unit are written as UTF-8.
    if (code >= 0 && code < 0x80) return std::string(1, static_cast<char>(code));
    std::string out;
    unsigned c = static_cast<unsigned>(code);
    // Codes past the Unicode range or in the surrogate block, and negative codes other than ANY
    // (huge once unsigned), get one fixed replacement string.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return "\xEF\xBF\xBD";
    // Two-byte form: 233 gives 0xC3 here, then 0x80 | 41 = 0xA9 from the tail below.
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    // Every multi-byte form ends with the code's low six bits.
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

} // namespace cg
