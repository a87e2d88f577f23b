/*
 * Checks the easing functions reached through Ease::byName. A parameterised table compares each
 * kind with its expected values at 0, 0.5 and 1, within 1e-12. A second test pins exact bit-level
 * results and the class's constants with EXPECT_EQ. A third checks that each in-out kind is
 * continuous across 0.5 and rises over it. Unknown names come back from byName as null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/tweens/Ease.hpp"

using cg::Ease;

namespace {

// One table row: the name handed to Ease::byName and the values expected at t = 0, 0.5 and 1.
struct EaseCase {
    const char* name;
    double at0, atHalf, at1;
};

class EaseValuesTest : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseValuesTest, ValuesAtStartHalfAndEnd) {
    const EaseCase& c = GetParam();
    Ease::Function f = Ease::byName(c.name);
    // ASSERT rather than EXPECT, so an unknown name ends this case before a null function is
    // called.
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_NEAR(f(0), c.at0, 1e-12) << c.name << "(0)";
    EXPECT_NEAR(f(0.5), c.atHalf, 1e-12) << c.name << "(0.5)";
    EXPECT_NEAR(f(1), c.at1, 1e-12) << c.name << "(1)";
}

// The power kinds follow their exponent at the half point: 0.5² = 0.25, 0.5³ = 0.125, 0.5⁴ =
// 0.0625, 0.5⁵ = 0.03125, and each Out row is 1 minus its In row. Only the expo rows miss exactly
// 0 or 1 at the ends, and the back rows leave [0, 1] at the half point. The lambda makes each
// row's name the test name, so names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    AllFunctions, EaseValuesTest,
    ::testing::Values(
        EaseCase{"quadIn", 0, 0.25, 1}, EaseCase{"quadOut", 0, 0.75, 1},
        EaseCase{"quadInOut", 0, 0.5, 1}, EaseCase{"cubeIn", 0, 0.125, 1},
        EaseCase{"cubeOut", 0, 0.875, 1}, EaseCase{"cubeInOut", 0, 0.5, 1},
        EaseCase{"quartIn", 0, 0.0625, 1}, EaseCase{"quartOut", 0, 0.9375, 1},
        EaseCase{"quartInOut", 0, 0.5, 1}, EaseCase{"quintIn", 0, 0.03125, 1},
        EaseCase{"quintOut", 0, 0.96875, 1}, EaseCase{"quintInOut", 0, 0.5, 1},
        EaseCase{"sineIn", 0, 0.29289321881345254, 1},
        EaseCase{"sineOut", 0, 0.7071067811865476, 1}, EaseCase{"sineInOut", 0, 0.5, 1},
        EaseCase{"bounceIn", 0, 0.234375, 1}, EaseCase{"bounceOut", 0, 0.765625, 1},
        EaseCase{"bounceInOut", 0, 0.5, 1}, EaseCase{"circIn", 0, 0.1339745962155614, 1},
        EaseCase{"circOut", 0, 0.8660254037844386, 1}, EaseCase{"circInOut", 0, 0.5, 1},
        EaseCase{"expoIn", 0.0009765625, 0.03125, 1},
        EaseCase{"expoOut", 0, 0.96875, 0.9990234375},
        EaseCase{"expoInOut", 0.00048828125, 0.5, 0.99951171875},
        EaseCase{"backIn", 0, -0.0876975, 1}, EaseCase{"backOut", 0, 1.0876975, 1},
        EaseCase{"backInOut", 0, 0.5, 1}),
    [](const ::testing::TestParamInfo<EaseCase>& info) { return std::string(info.param.name); });

// Exact values where the halfway comparison or the last bit matters.
TEST(EaseTest, ExactEdgeValues) {
    // EXPECT_EQ compares doubles bit for bit, so these rows fail on a last-bit difference that the
    // 1e-12 table would accept.
    EXPECT_EQ(Ease::get_PI2(), 1.5707963267948966);
    EXPECT_EQ(Ease::get_PI(), 3.141592653589793);
    EXPECT_EQ(Ease::get_EL(), 13.962634015954636);
    // At exactly B1 = 1 / 2.75 the bounce takes its second segment.
    EXPECT_EQ(Ease::bounceOut(1 / 2.75), 0.9999999999999999);
    // Unlike backInOut below, bounceInOut returns exactly 0.5 at the middle.
    EXPECT_EQ(Ease::bounceInOut(0.5), 0.5);
    // The back family evaluates 0.5 with its second half.
    EXPECT_EQ(Ease::backInOut(0.5), 0.5000000000000001);
    // backIn(1) and sineIn(1) fall just short of 1, while sineOut and sineInOut reach it exactly,
    // so code comparing an eased result with 1 cannot rely on the In kinds.
    EXPECT_EQ(Ease::backIn(1), 0.9999999999999998);
    EXPECT_EQ(Ease::sineIn(1), 0.9999999999999999);
    EXPECT_EQ(Ease::sineOut(1), 1.0);
    EXPECT_EQ(Ease::sineInOut(1), 1.0);
    // The expo ends are offset by the same amount: 1 − 0.9990234375 = 0.0009765625, which is
    // expoIn(0), and expoInOut halves that offset to 0.00048828125 at both ends.
    EXPECT_EQ(Ease::expoIn(0), 0.0009765625);
    EXPECT_EQ(Ease::expoOut(1), 0.9990234375);
    EXPECT_EQ(Ease::expoInOut(0), 0.00048828125);
    EXPECT_EQ(Ease::expoInOut(1), 0.99951171875);
}

// Just past the middle, the in-out kinds must already use their second half.
TEST(EaseTest, InOutHalvesMeetAtTheMiddle) {
    for (const char* name : {"quadInOut", "cubeInOut", "quartInOut", "quintInOut",
                             "bounceInOut", "circInOut", "expoInOut", "backInOut", "sineInOut"}) {
        Ease::Function f = Ease::byName(name);
        // A step of 1e-9 on either side of 0.5 with a 1e-4 tolerance detects a jump between the
        // halves without demanding equality where the curve is steep.
        EXPECT_NEAR(f(0.5 - 1e-9), 0.5, 1e-4) << name;  // circInOut is steep here
        EXPECT_NEAR(f(0.5 + 1e-9), 0.5, 1e-4) << name;
        // Only two sample points are ordered here; this does not prove the curve rises everywhere.
        EXPECT_LT(f(0.25), f(0.75)) << name;
    }
    // circIn outside [0, 1] yields NaN rather than clamping or throwing, so callers must keep t in
    // range.
    EXPECT_TRUE(std::isnan(Ease::circIn(2)));  // no argument check
    // A kind missing from the lookup, such as an elastic one, gives null rather than an error.
    EXPECT_EQ(Ease::byName("elasticIn"), nullptr);
}

} // namespace
