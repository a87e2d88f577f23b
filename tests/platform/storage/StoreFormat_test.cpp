/*
 * Checks the store's text format both ways. serialise and parse must give back every plain value
 * exactly. parse must refuse damaged or hostile bytes with an fw::Error whose text starts "Invalid
 * store: ". serialise must refuse, with the path of the bad value, anything the reader would later
 * refuse. nested and nestedValue build the same depth as text and as a Value, so both sides' depth
 * limit can be tested at one boundary.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Error.hpp"
#include "platform/storage/StoreFormat.hpp"

using fw::StoreFormat;
using fw::Value;

namespace {

// Traced for depth 3: "{\"a\":" plus "[[" plus "1" plus "]]" plus "}" gives {"a":[[1]]}. The
// record is one level and each array adds one; depth 1 gives {"a":1}.
std::string nested(size_t depth) {
    // A record at the top, then arrays: depth levels in all.
    std::string s = "{\"a\":";
    for (size_t i = 1; i < depth; ++i) s += "[";
    s += "1";
    for (size_t i = 1; i < depth; ++i) s += "]";
    return s + "}";
}

Value nestedValue(size_t depth) {
    Value v = 1;
    // Wraps depth - 1 times, so the result is the Value that parse(nested(depth)) yields.
    for (size_t i = 1; i < depth; ++i) v = Value::array({v});
    return Value::object({{"a", v}});
}

} // namespace

TEST(StoreFormat, EveryPlainKindRoundTripsExactly) {
    Value data = {{"null", nullptr},  {"yes", true},         {"no", false},
                  {"int", -7},        {"big", 9007199254740993LL}, {"float", 0.1},
                  {"whole", 2.0},     {"tiny", 5e-324},     {"negzero", -0.0},
                  {"text", "caf\xc3\xa9 \"q\"\n"}, {"list", {1, 2.5, "x", nullptr, {{"k", false}}}},
                  {"record", {{"z", 1}, {"a", {1, 2, 3}}}}};
    Value back = StoreFormat::parse(StoreFormat::serialise(data));
    EXPECT_EQ(back, data);
    // 2.0 must come back as a float, not an integer. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so "big" only round-trips if integers are kept apart from floats.
    EXPECT_TRUE(back["whole"].is_number_float());
    EXPECT_TRUE(back["int"].is_number_integer());
    double z = back["negzero"].get<double>();
    EXPECT_TRUE(std::signbit(z));
    EXPECT_EQ(back["record"].begin().key(), "z");  // field order is kept
}

TEST(StoreFormat, HostileOrDamagedBytesAreRefusedWithAReason) {
    const std::string cases[] = {
        "",                               // empty file (a crash before the first write)
        "{\"a\":1",                       // cut short
        "[1,2,3]",                        // not a record
        "42",
        "null",
        "{\"a\":1} trailing",
        "{\"a\":1e999}",                  // out of the float range
        "{\"a\":\"\xff\xfe\"}",           // not UTF-8
        std::string("{\"a\":\0}", 7),
        std::string("{\"a\":1}\0{\"b\"", 12),  // what comes after a NUL counts too
        nested(StoreFormat::MAX_DEPTH + 1),
        std::string(200000, '['),
        "{\"a\":NaN}",
    };
    for (const auto& bytes : cases) {
        try {
            StoreFormat::parse(bytes);
            ADD_FAILURE() << "accepted: " << bytes.substr(0, 40);
        } catch (const fw::Error& e) {
            // rfind at position 0 is a prefix test: it returns 0 only when the text begins with
            // the expected words.
            EXPECT_EQ(e.text().rfind("Invalid store: ", 0), 0u) << e.text();
        }
    }
    // Only the exception type is checked here, not the message prefix.
    EXPECT_THROW(StoreFormat::parse(std::string(StoreFormat::MAX_BYTES + 1, ' ')), fw::Error);
}

TEST(StoreFormat, TheWriterRefusesWhatTheReaderWouldRefuse) {
    // The deepest data the reader takes is written; one level more is refused on both sides.
    EXPECT_NO_THROW(StoreFormat::parse(nested(StoreFormat::MAX_DEPTH)));
    EXPECT_EQ(StoreFormat::parse(StoreFormat::serialise(nestedValue(StoreFormat::MAX_DEPTH))),
              nestedValue(StoreFormat::MAX_DEPTH));
    EXPECT_THROW(StoreFormat::serialise(nestedValue(StoreFormat::MAX_DEPTH + 1)), fw::Error);

    struct Case {
        Value data;
        const char* expected;
    };
    // {"big":"..."} serialises to MAX_BYTES plus its 10 bytes of key, quotes and braces. That is
    // over the reader's size limit, so the writer must refuse it too.
    const Case cases[] = {
        {Value::array({1}), "Cannot store a value that is not a record at /"},
        {Value{{"s", {1.0, std::nan("")}}}, "Cannot store a non-finite number at /s/1"},
        {Value{{"b", Value::binary({1, 2})}}, "Cannot store a binary value at /b"},
        {Value{{"t", "\xff"}}, "Cannot store the data: "},
        {Value{{"big", std::string(StoreFormat::MAX_BYTES, 'x')}}, "Cannot store "},
    };
    for (const auto& c : cases) {
        try {
            StoreFormat::serialise(c.data);
            ADD_FAILURE() << "stored " << c.expected;
        } catch (const fw::Error& e) {
            // A prefix match, so cases ending in ": " or "Cannot store " accept any detail after
            // it.
            EXPECT_EQ(e.text().rfind(c.expected, 0), 0u) << e.text();
        }
    }
}
