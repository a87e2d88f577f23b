#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/NumberText.hpp"

// The C++ library's own floating-point conversions, where it has them, are the reference: the
// desktop's saves were written with them.
#if defined(__cpp_lib_to_chars)
#define NUMBER_TEXT_HAS_REFERENCE 1
#else
#define NUMBER_TEXT_HAS_REFERENCE 0
#endif

using fw::numberText;
using fw::parseNumber;

namespace {

uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::from_chars_result parse(const std::string& text, double& value) {
    return parseNumber(text.data(), text.data() + text.size(), value);
}

#if NUMBER_TEXT_HAS_REFERENCE
double fromBits(uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

std::string referenceText(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}
#endif

// The text reads back to the very same bits, sign of zero included.
::testing::AssertionResult readsBack(double v, const std::string& text) {
    double back = 0;
    auto res = parse(text, back);
    if (res.ec != std::errc{} || res.ptr != text.data() + text.size())
        return ::testing::AssertionFailure() << "\"" << text << "\" is not read whole";
    if (bitsOf(back) != bitsOf(v)) return ::testing::AssertionFailure() << "\"" << text << "\" reads as another double";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(NumberText, AwkwardDoublesAreWrittenAsTheDesktopWroteThem) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {5e-324, "5e-324"},
        {-5e-324, "-5e-324"},
        {2.225073858507201e-308, "2.225073858507201e-308"},  // the largest denormal
        {DBL_MIN, "2.2250738585072014e-308"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {-DBL_MAX, "-1.7976931348623157e+308"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {-2.0 / 3, "-0.6666666666666666"},
        {1.0, "1"},
        {-7.0, "-7"},
        {100.0, "100"},
        {1234567.0, "1234567"},
        {123.456, "123.456"},
        {-1.5, "-1.5"},
        // Fixed or scientific, whichever is shorter, fixed on a tie.
        {1e4, "10000"},
        {1e5, "1e+05"},
        {1.5e6, "1500000"},
        {1.5e7, "1.5e+07"},
        {1e-3, "0.001"},
        {1e-4, "1e-04"},
        {1.2e-4, "0.00012"},
        {1.23e-4, "0.000123"},
        {1e-7, "1e-07"},
        {std::ldexp(1.0, -20), "9.5367431640625e-07"},
        {1e15, "1e+15"},
        {1e16, "1e+16"},
        {1e100, "1e+100"},
        {1.5e-100, "1.5e-100"},
        // Whole numbers past 2^53, and the 1e21 and 1e22 boundaries: fixed form has every exact digit.
        {9007199254740992.0, "9007199254740992"},
        {9007199254740994.0, "9007199254740994"},
        {std::ldexp(1.0, 70), "1180591620717411303424"},
        {1.2345678901234568e20, "123456789012345683968"},
        {999999999999999868928.0, "999999999999999868928"},  // the double below 1e21
        {1e21, "1e+21"},
        {1e22, "1e+22"},
        {1e23, "1e+23"},
        // Two shortest texts equally near: the even digit.
        {1125899906842624.25, "1125899906842624.2"},
        {1125899906842624.75, "1125899906842624.8"},
        {HUGE_VAL, "inf"},
        {-HUGE_VAL, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const auto& c : cases) {
        const std::string text = numberText(c.value);
        EXPECT_EQ(text, c.text);
#if NUMBER_TEXT_HAS_REFERENCE
        EXPECT_EQ(referenceText(c.value), c.text) << "the table is wrong";
#endif
        if (std::isfinite(c.value)) {
            EXPECT_TRUE(readsBack(c.value, text));
        }
    }
}

#if NUMBER_TEXT_HAS_REFERENCE
// Seeded, so a failure names a value that fails again. Some of the draws are aimed where the
// layout changes: exponents near the fixed/scientific switch, whole numbers, and quarters in the
// binade where two shortest texts can tie. Short decimals are read by both readers too.
TEST(NumberText, WritesAndReadsAsTheLibraryOverRandomBitPatterns) {
    std::mt19937_64 rng(20240611);
    const uint64_t exponentMask = uint64_t{0x7ff} << 52;
    std::vector<std::string> failures;
    for (int i = 0; i < 300000 && failures.size() < 10; ++i) {
        uint64_t bits = rng();
        double v = 0;
        switch (i % 4) {
        case 1: v = fromBits((bits & ~exponentMask) | (uint64_t{990 + rng() % 100} << 52)); break;
        case 2: v = static_cast<double>(static_cast<int64_t>(bits) >> (rng() % 64)); break;
        case 3: v = std::floor(fromBits((bits & ~exponentMask) | (uint64_t{1023 + 50} << 52))) + 0.25 * (rng() % 4); break;
        default: v = fromBits(bits); break;
        }
        const std::string want = referenceText(v);
        const std::string got = numberText(v);
        if (got != want) failures.push_back("bits " + std::to_string(bitsOf(v)) + ": " + got + " for " + want);
        if (!std::isfinite(v)) continue;
        if (!readsBack(v, got)) failures.push_back("bits " + std::to_string(bitsOf(v)) + ": " + got + " reads back wrong");
        double reference = 0;
        std::from_chars(want.data(), want.data() + want.size(), reference);
        if (bitsOf(reference) != bitsOf(v)) failures.push_back("the library misreads " + want);

        // A short decimal, as a person or another program writes one.
        std::string text = std::to_string(rng() % 100000);
        if (rng() % 2) text += "." + std::to_string(rng() % 1000000);
        if (rng() % 2) text += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
        double mine = 0, theirs = 0;
        auto res = parse(text, mine);
        auto ref = std::from_chars(text.data(), text.data() + text.size(), theirs);
        if (res.ec != ref.ec || res.ptr != ref.ptr || (ref.ec == std::errc{} && bitsOf(mine) != bitsOf(theirs)))
            failures.push_back("reading " + text);
    }
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}
#endif

TEST(NumberText, ReadsWhatFromCharsRead) {
    const double inf = HUGE_VAL;
    const std::string zeros(400, '0');
    struct Case {
        std::string text;
        std::errc ec;
        size_t used;  // characters taken; 0 when refused
        double value;
    };
    const std::vector<Case> cases = {
        {"0", {}, 1, 0.0},
        {"-0", {}, 2, -0.0},
        {"-1.5", {}, 4, -1.5},
        {".5", {}, 2, 0.5},
        {"5.", {}, 2, 5.0},
        {"-.5e3", {}, 5, -500.0},
        {"1E5", {}, 3, 1e5},
        {"1e+05", {}, 5, 1e5},
        {"0.1", {}, 3, 0.1},
        // An exponent counts only with its digits; anything after the number is left.
        {"1e", {}, 1, 1.0},
        {"1e+", {}, 1, 1.0},
        {"2e-x", {}, 1, 2.0},
        {"12.5px", {}, 4, 12.5},
        {"0x10", {}, 1, 0.0},
        {"1.5.5", {}, 3, 1.5},
        {"7 ", {}, 1, 7.0},
        // Correct rounding: halfway goes to even, and a far digit breaks the tie.
        {"9007199254740993", {}, 16, 9007199254740992.0},
        {"9007199254740995", {}, 16, 9007199254740996.0},
        {"9007199254740993.00000000000000000000001", {}, 40, 9007199254740994.0},
        {"0.1000000000000000055511151231257827021181583404541015625", {}, 57, 0.1},
        {"1" + zeros + "e-400", {}, 406, 1.0},
        {"1.7976931348623158e308", {}, 22, DBL_MAX},
        {"2.4703282292062328e-324", {}, 23, 5e-324},
        {"0e99999999999999999999", {}, 22, 0.0},
        // Beyond the range: an infinity or a zero by the number's size, with its sign.
        {"1.7976931348623159e308", std::errc::result_out_of_range, 22, inf},
        {"1e400", std::errc::result_out_of_range, 5, inf},
        {"-1e400", std::errc::result_out_of_range, 6, -inf},
        {"1e99999999999999999999", std::errc::result_out_of_range, 22, inf},
        {"1" + zeros, std::errc::result_out_of_range, 401, inf},
        {"1" + zeros + "e-1", std::errc::result_out_of_range, 404, inf},
        {"2.4703282292062327e-324", std::errc::result_out_of_range, 23, 0.0},
        {"1e-400", std::errc::result_out_of_range, 6, 0.0},
        {"-1e-400", std::errc::result_out_of_range, 7, -0.0},
        {"0." + zeros + "1", std::errc::result_out_of_range, 403, 0.0},
        // No number: refused, the value left alone.
        {"", std::errc::invalid_argument, 0, 0},
        {"+1", std::errc::invalid_argument, 0, 0},
        {" 1", std::errc::invalid_argument, 0, 0},
        {"-", std::errc::invalid_argument, 0, 0},
        {".", std::errc::invalid_argument, 0, 0},
        {"-.", std::errc::invalid_argument, 0, 0},
        {"-.e1", std::errc::invalid_argument, 0, 0},
        {"e5", std::errc::invalid_argument, 0, 0},
        {"--1", std::errc::invalid_argument, 0, 0},
        {"x1", std::errc::invalid_argument, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string shown = c.text.substr(0, 40);
        double value = 12345.0;
        auto res = parse(c.text, value);
        EXPECT_EQ(res.ec, c.ec) << shown;
        EXPECT_EQ(static_cast<size_t>(res.ptr - c.text.data()), c.used) << shown;
        const double want = c.ec == std::errc::invalid_argument ? 12345.0 : c.value;
        EXPECT_EQ(bitsOf(value), bitsOf(want)) << shown << " gave " << value;
#if NUMBER_TEXT_HAS_REFERENCE
        double reference = 12345.0;
        auto ref = std::from_chars(c.text.data(), c.text.data() + c.text.size(), reference);
        EXPECT_EQ(ref.ec, c.ec) << "the table is wrong for " << shown;
        EXPECT_EQ(ref.ptr, res.ptr) << "the table is wrong for " << shown;
        if (ref.ec == std::errc{}) {
            EXPECT_EQ(bitsOf(reference), bitsOf(value)) << shown;
        }
#endif
    }
}

TEST(NumberText, RefusesTheWordsFromCharsTakes) {
    // The library's reader also takes infinity and NaN words; nothing here writes them as numbers.
    for (const std::string text : {"inf", "-inf", "infinity", "nan", "NaN", "nan(1)"}) {
        double value = 1.0;
        auto res = parse(text, value);
        EXPECT_EQ(res.ec, std::errc::invalid_argument) << text;
        EXPECT_EQ(res.ptr, text.data()) << text;
        EXPECT_EQ(value, 1.0) << text;
    }
}
