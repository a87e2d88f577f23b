/*
 * Tests the error-text helpers. excerpt shortens a text to at most EXCERPT_BYTES, keeping its
 * start and end around "...", escaping control bytes and bytes outside valid UTF-8 as \xHH, and
 * never splitting a multi-byte sequence. excerptAt names an offset and quotes the bytes around it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Excerpt.hpp"

using fw::EXCERPT_BYTES;
using fw::excerpt;
using fw::excerptAt;

TEST(Excerpt, ShortTextIsWholeAndLongTextKeepsItsEnds) {
    struct Case {
        std::string text, shown;
    };
    // Each end keeps 28 bytes: "begin" plus 23 x, then 25 x plus "end".
    const std::string big = "begin" + std::string(3'000'000, 'x') + "end";
    const std::string e = "\xC3\xA9";  // two bytes, never split
    std::string es;
    for (int i = 0; i < 40; ++i) es += e;
    std::string ehead;
    for (int i = 0; i < 14; ++i) ehead += e;  // 28 bytes: all a half holds
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += "\\x0A";
    // A text one byte over the limit is cut to 28 + 3 + 28 = 59 bytes.
    const Case cases[] = {
        {"", ""},
        {"PICTURE", "PICTURE"},
        {std::string(EXCERPT_BYTES, 'a'), std::string(EXCERPT_BYTES, 'a')},
        {std::string(EXCERPT_BYTES + 1, 'a'), std::string(28, 'a') + "..." + std::string(28, 'a')},
        {big, "begin" + std::string(23, 'x') + "..." + std::string(25, 'x') + "end"},
        {es, ehead + "..." + ehead},
        {"a\nb\x01\x7F\"q\"", "a\\x0Ab\\x01\\x7F\"q\""},
        {"\xFF\xC3(\xED\xA0\x80ok", "\\xFF\\xC3(\\xED\\xA0\\x80ok"},  // not UTF-8, byte by byte
        {std::string(20, '\n'), seven + "..." + seven},  // escapes count in the length
    };
    for (const Case& c : cases) {
        const std::string shown = excerpt(c.text);
        EXPECT_EQ(shown, c.shown) << c.text.substr(0, 80);
        // Every result stays within the limit, however long the input.
        EXPECT_LE(shown.size(), EXCERPT_BYTES);
    }
}

TEST(Excerpt, AnOffsetIsQuotedWithTheBytesBeforeItAndAFewAfter) {
    struct Case {
        std::string input;
        size_t offset;
        std::string shown;
    };
    const std::string number = "{\"n\": " + std::string(3'000'000, '1') + "}";
    // The quote shows up to 36 bytes before the offset and 18 starting at it, with "..." where the
    // input goes on. An offset past the end is clamped to the input's size, so 99 becomes 7.
    const Case cases[] = {
        {"", 0, "at offset 0 near ''"},
        {"{\"a\" 1}", 5, "at offset 5 near '{\"a\" 1}'"},
        {"{\"a\" 1}", 99, "at offset 7 near '{\"a\" 1}'"},  // past the end: the end
        {number, number.size() - 2,
         "at offset 3000005 near '..." + std::string(37, '1') + "}'"},
        {number, 3, "at offset 3 near '{\"n\": " + std::string(15, '1') + "...'"},
        {number, 1'000'000, "at offset 1000000 near '..." + std::string(37 + 17, '1') + "...'"},
        {"ab\x01" + std::string(100, 'c'), 2, "at offset 2 near 'ab\\x01" + std::string(17, 'c') + "...'"},
    };
    for (const Case& c : cases) {
        const std::string shown = excerptAt(c.input, c.offset);
        EXPECT_EQ(shown, c.shown) << c.input.substr(0, 80);
    }
}
