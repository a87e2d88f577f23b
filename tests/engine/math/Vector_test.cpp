/*
 * Tests the Vector helpers on fw::Point (scaling, products, angles, rotation and arithmetic) and
 * Projection's interval overlap and text form, checking exact values, which calls change their
 * argument and how zero, NaN and touching cases come out.
 */
#include "engine/math/Vector.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/math/Projection.hpp"

using namespace cg;

namespace {

TEST(Vector, NormalizeScalesInPlaceAndZeroStaysPositiveZero) {
    fw::Point v(3, 4);
    // A length-5 vector asked for length 10 doubles, (3, 4) becoming (6, 8), changed in place.
    Vector::normalize(v, 10);
    EXPECT_DOUBLE_EQ(v.x, 6);
    EXPECT_DOUBLE_EQ(v.y, 8);

    fw::Point z(-0.0, 0);
    Vector::normalize(z);
    EXPECT_EQ(z.x, 0);
    EXPECT_FALSE(std::signbit(z.x));
    EXPECT_FALSE(std::signbit(z.y));

    fw::Point n(NAN, 1);  // an undefined length takes the division path
    Vector::normalize(n);
    EXPECT_TRUE(std::isnan(n.x));
    EXPECT_TRUE(std::isnan(n.y));

    // Unlike normalize, get_unit of a zero vector divides by zero and gives NaN.
    fw::Point unit = Vector::get_unit(fw::Point(0, 0));
    EXPECT_TRUE(std::isnan(unit.x));
    EXPECT_TRUE(std::isnan(unit.y));
}

TEST(Vector, ProductsAnglesAndRotation) {
    const fw::Point a(1, 2), b(3, 4);
    // 1*3 + 2*4 = 11; the cross below is 1*3 - 2*4 = -5.
    EXPECT_EQ(Vector::dot(a, b), 11);
    EXPECT_EQ(Vector::cross(a, b), -5);  // like components, subtracted
    EXPECT_EQ(Vector::get_squareLength(b), 25);
    EXPECT_EQ(Vector::get_length(b), 5);
    EXPECT_DOUBLE_EQ(Vector::get_angle(fw::Point(0, -1)), -std::numbers::pi / 2);

    const fw::Point x(1, 0);
    fw::Point r = Vector::rotate(x, std::numbers::pi / 2);  // towards +y: clockwise on screen
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, 1, 1e-12);
    // rotate leaves its argument unchanged and returns a new point.
    EXPECT_EQ(x.x, 1);

    fw::Point v(0, 1);
    // invert negates in place and returns the same object, so 0 becomes -0.
    fw::Point& same = Vector::invert(v);
    EXPECT_EQ(&same, &v);
    EXPECT_TRUE(std::signbit(v.x));
    EXPECT_EQ(v.y, -1);
}

TEST(Vector, ArithmeticMakesNewPoints) {
    const fw::Point a(1, 2), b(3, 5);
    struct Case {
        fw::Point got;
        double x, y;
    } cases[] = {
        {Vector::add(a, b), 4, 7},
        {Vector::sub(a, b), -2, -3},
        {Vector::scalar_mult(b, 2), 6, 10},
        {Vector::scalar_divide(b, 2), 1.5, 2.5},
        {Vector::fromPoint(b), 3, 5},
        {Vector::_new(), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.x, c.x);
        EXPECT_EQ(c.got.y, c.y);
    }
    EXPECT_EQ(a.x, 1);
}

TEST(Projection, OverlapAndText) {
    Projection a, b;
    a.min = 0;
    a.max = 10;
    b.min = 10;
    b.max = 20;
    // Touching endpoints count as overlapping, checked in both directions.
    EXPECT_TRUE(a.overlaps(b));  // touching
    EXPECT_TRUE(b.overlaps(a));
    b.min = 10.001;
    EXPECT_FALSE(a.overlaps(b));
    EXPECT_FALSE(b.overlaps(a));
    b.min = 4;
    // [0, 10] against [4, 20] gives 20 - 0; against [4, 8] gives 10 - 4.
    EXPECT_EQ(a.getOverlap(b), 20);  // measured from the interval that reaches further
    b.max = 8;
    EXPECT_EQ(a.getOverlap(b), 6);

    Projection t;
    t.min = -1;
    t.max = 2.5;
    EXPECT_EQ(t.toString(), "[ -1, 2.5 ]");
}

} // namespace
