/*
 * Checks the key constants and Key::nameOfKey. The constants come in runs whose codes rise by one,
 * so one sample per run pins the whole run. nameOfKey gives a word for named keys, a symbol for
 * some punctuation codes such as 192 giving "~", the raw character for codes like 127, and empty
 * text for Key::ANY.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/input/Key.hpp"

using cg::Key;

namespace {

TEST(KeyTest, RunsOfCodesRiseByOne) {
    EXPECT_EQ(Key::B, 66);
    EXPECT_EQ(Key::Z, 90);
    EXPECT_EQ(Key::F2, 113);
    EXPECT_EQ(Key::F15, 126);
    EXPECT_EQ(Key::DIGIT_1, 49);
    EXPECT_EQ(Key::NUMPAD_1, 97);
    EXPECT_EQ(Key::NUMPAD_9, 105);
}

TEST(KeyTest, NameOfKey) {
    const struct {
        int code;
        std::string name;
    } cases[] = {
        {Key::ANY, ""},
        {65, "A"},
        {90, "Z"},
        {96, "NUMPAD 0"},
        {100, "NUMPAD 4"},
        {112, "F1"},
        {126, "F15"},
        {48, "0"},
        {57, "9"},
        {8, "BACKSPACE"},
        {20, "CAPS LOCK"},
        {33, "PAGE UP"},
        {34, "PAGE DOWN"},
        {106, "NUMPAD MULTIPLY"},
        {111, "NUMPAD DIVIDE"},
        {192, "~"},
        {219, "{"},
        {221, "}"},
        {Key::COMMAND, std::string(1, '\x0f')},  // a control character, not a word
        {127, std::string(1, '\x7f')},
    };
    for (const auto& c : cases) EXPECT_EQ(Key::nameOfKey(c.code), c.name) << c.code;
}

TEST(KeyTest, CodesBeyondAsciiGiveValidText) {
    EXPECT_EQ(Key::nameOfKey(233), "\xC3\xA9");  // é as UTF-8
    // Negative codes and codes past the last Unicode code point both yield the same three-byte
    // UTF-8 sequence, not malformed bytes.
    EXPECT_EQ(Key::nameOfKey(-7), "\xEF\xBF\xBD");
    EXPECT_EQ(Key::nameOfKey(0x110000), "\xEF\xBF\xBD");
}

} // namespace
