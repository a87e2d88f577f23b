/*
 * Checks the JSON layer and fw::toNumber. Floats must round-trip bit for bit, and records must
 * keep insertion order and value types. Non-finite numbers must be refused with their path.
 * Malformed or too deep input must raise fw::Error with an "Invalid JSON: " prefix, and
 * fw::JsonLimits can tighten the size and depth limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/Error.hpp"
#include "platform/Json.hpp"

using fw::parseJson;
using fw::stringifyJson;
using fw::Value;

TEST(Json, FloatsReadBackExactly) {
    const double values[] = {0.1, 1.0 / 3.0, -2.5e-300, 5e-324, 1.7976931348623157e308, 123456789.12345679,
                             9007199254740993.0, -0.0, 1.0, 0.30000000000000004};
    for (double v : values) {
        Value back = parseJson(stringifyJson(Value(v)));
        ASSERT_TRUE(back.is_number_float()) << v;  // 1.0 stays a float, not an integer
        double got = back.get<double>();
        EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;  // bit for bit, sign of zero included
    }
}

TEST(Json, RecordsKeepFieldOrderAndTypes) {
    Value v = {{"zeta", 1}, {"alpha", "text \"quoted\" \xc3\xa9"}, {"list", {true, nullptr, 2.5, -7}},
               {"nested", {{"b", 1}, {"a", 2}}}};
    std::string text = stringifyJson(v);
    // The text starts with {" so the first key sits at index 2; finding zeta there shows keys are
    // written in insertion order, not sorted.
    EXPECT_EQ(text.find("zeta"), 2u);
    Value back = parseJson(text);
    EXPECT_EQ(back, v);
    EXPECT_TRUE(back["zeta"].is_number_integer());
    EXPECT_EQ(back["nested"].begin().key(), "b");
    EXPECT_EQ(parseJson(stringifyJson(v, 2)), v);
}

TEST(Json, NonFiniteNumbersAreRefusedWithThePath) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double b : bad) {
        Value v = {{"scores", {1.0, 2.0, b}}};
        try {
            stringifyJson(v);
            FAIL() << "wrote " << b;
        } catch (const fw::Error& e) {
            // The path names the bad element as key scores, index 2.
            EXPECT_NE(e.text().find("/scores/2"), std::string::npos) << e.text();
        }
    }
}

TEST(Json, BadInputIsAnErrorNeverACrash) {
    // A depth of 65 is one past the 64 that LimitsAreInclusive accepts.
    std::string deep(65, '[');
    deep += std::string(65, ']');
    std::string deepRecords;
    // This builds 100000 unclosed records, which must end in an error rather than a crash.
    for (int i = 0; i < 100000; ++i) deepRecords += "{\"a\":";
    const std::string cases[] = {
        "",
        "   ",
        "{\"a\": 1",
        "[1, 2,",
        "\"unterminated",
        "{\"a\" 1}",
        "nul",
        "garbage",
        "[1] trailing",
        "{\"a\":1,}",
        "\"\xff\xfe\"",
        "1e400",
        "[\"\\uD800\"]",
        deep,
        deepRecords,
        std::string("[1,\0 2]", 7),
        std::string("{\"a\":1}\0garbage", 15),  // a NUL does not end the text
        std::string("[1]\0", 4),
    };
    for (const auto& text : cases) {
        try {
            parseJson(text);
            FAIL() << "accepted: " << text.substr(0, 40);
        } catch (const fw::Error& e) {
            // An rfind at position 0 checks that the message starts with the prefix.
            EXPECT_EQ(e.text().rfind("Invalid JSON: ", 0), 0u) << e.text();
        }
    }
}

TEST(Json, LimitsAreInclusive) {
    std::string deepest(64, '[');
    deepest += std::string(64, ']');
    EXPECT_NO_THROW(parseJson(deepest));
    // Brackets inside strings do not count as nesting.
    EXPECT_EQ(parseJson("[\"[[[[{{{{\"]")[0], "[[[[{{{{");

    fw::JsonLimits small;
    // [1,2,3] is 7 bytes and passes; [1,2,3,4] is 9 bytes and fails.
    small.maxBytes = 8;
    EXPECT_NO_THROW(parseJson("[1,2,3]", small));
    EXPECT_THROW(parseJson("[1,2,3,4]", small), fw::Error);
    small.maxDepth = 1;
    // [[1]] is only 5 bytes, so it passes the byte limit still in place and fails only on its
    // depth of 2.
    EXPECT_THROW(parseJson("[[1]]", small), fw::Error);
}

TEST(Value, StandardNumberConversion) {
    struct Case {
        Value v;
        double want;
    };
    // A string converts by its longest leading number after leading spaces: "12.5px" gives 12.5,
    // and "1e" gives 1 because the incomplete exponent is dropped. Text with no number, empty
    // text, arrays and objects give 0. Overflow gives HUGE_VAL and underflow gives 0.
    const Case cases[] = {
        {nullptr, 0},          {true, 1},          {false, 0},        {42, 42},
        {-2.5, -2.5},          {"12.5px", 12.5},   {"  -3e2x", -300}, {"abc", 0},
        {"", 0},               {"+.5", 0.5},       {"1e", 1},         {"1e999", HUGE_VAL},
        {Value::array(), 0},   {Value::object(), 0},  {"-1e999", -HUGE_VAL},  {"1e-999", 0},
        // Out of range by the number's size, whatever its exponent's sign says.
        {"0." + std::string(400, '0') + "1", 0},
        {"1" + std::string(400, '0') + "e-1", HUGE_VAL},
    };
    for (const auto& c : cases) EXPECT_EQ(fw::toNumber(c.v), c.want) << c.v.dump();
}
