/*
 * Checks CGR's static helpers: the seeded Park-Miller generator and the draws built on it, number,
 * angle and distance maths, list and frame helpers, colour conversion, and position helpers on
 * points, records and entities. It also checks shared state: volume and pan, resize and screen,
 * camera, console hooks, and the bitmap cache with its preloads. The fixture resets the statics
 * with staticInit before and after each test. Cache and preload tests register a counting asset
 * library, and one installs a banded backend; each removes these again at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Screen.hpp"
#include "platform/Assets.hpp"
#include "platform/Backend.hpp"
#include "platform/Error.hpp"
#include "platform/Value.hpp"
#include "platform/display/BitmapData.hpp"
#include "support/NullBackend.hpp"

using namespace cg;

namespace {

class CGRTest : public ::testing::Test {
protected:
    void SetUp() override { CGR::staticInit(); }
    void TearDown() override {
        // The hooks set in tests capture the test's locals by reference, so they are cleared to
        // keep later code from calling into a finished test's frame.
        CGR::onSoundGlobalUpdated = nullptr;
        CGR::consoleFactory = nullptr;
        CGR::consoleLog = nullptr;
        CGR::consoleWatch = nullptr;
        CGR::staticInit();
    }
};

// ---- Seeded generator ----

TEST_F(CGRTest, ParkMillerSequenceFromAKnownSeed) {
    // From seed 1, the first state is 1 * 16807 = 16807, and random() returns the state divided by
    // 2147483647.
    CGR::set_randomSeed(1);
    EXPECT_EQ(CGR::random(), 16807 / 2147483647.0);
    EXPECT_EQ(CGR::_seed, 16807);
    CGR::random();
    // 16807 * 16807 = 282475249 is still below 2147483647, so the second state has not wrapped
    // yet.
    EXPECT_EQ(CGR::_seed, 16807 * 16807);
    // The generator's published check: from seed 1, the 10000th state is 1043618065.
    CGR::set_randomSeed(1);
    for (int i = 0; i < 10000; ++i) CGR::random();
    EXPECT_EQ(CGR::_seed, 1043618065);
    // randomSeed keeps the seed that was given, while _seed advances with each draw.
    EXPECT_EQ(CGR::randomSeed, 1);
}

TEST_F(CGRTest, SeedsAreKeptInRange) {
    const struct {
        int32_t given, stored;
    } cases[] = {{0, 1}, {-5, 1}, {CGR::INT_MIN_VALUE, 1}, {2147483647, 2147483646}, {42, 42}};
    for (const auto& c : cases) {
        EXPECT_EQ(CGR::set_randomSeed(c.given), c.stored) << c.given;
        EXPECT_EQ(CGR::_seed, c.stored);
        EXPECT_EQ(CGR::get_randomSeed(), c.stored);
    }
    CGR::randomizeSeed();
    // A randomized seed lands in the same range as a set one.
    EXPECT_GE(CGR::_seed, 1);
    EXPECT_LE(CGR::_seed, 2147483646);
}

TEST_F(CGRTest, RandAndChooseDrawFromTheGenerator) {
    CGR::set_randomSeed(7);
    // rand(0) returns 0 but still draws once, so the state moves to 7 * 16807 = 117649.
    EXPECT_EQ(CGR::rand(0), 0);
    EXPECT_EQ(CGR::_seed, 7 * 16807);  // advanced once
    for (int i = 0; i < 200; ++i) {
        int32_t r = CGR::rand(6);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 6);
    }

    CGR::set_randomSeed(99);
    // The variadic and vector forms of choose draw alike, and both pick list[floor(random() * 3)].
    int a = CGR::choose(10, 20, 30);
    CGR::set_randomSeed(99);
    int b = CGR::choose(std::vector<int>{10, 20, 30});
    EXPECT_EQ(a, b);
    CGR::set_randomSeed(99);
    EXPECT_EQ(a, (std::vector<int>{10, 20, 30})[static_cast<size_t>(CGR::random() * 3)]);
}

TEST_F(CGRTest, ChooseFromNothingThrowsWithoutDrawing) {
    CGR::set_randomSeed(5);
    try {
        // An empty choice throws before drawing, so _seed stays at 5.
        CGR::choose(std::vector<int>{});
        FAIL();
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "Can't choose a random element on an empty array");
    }
    // The variadic form with no arguments throws too.
    EXPECT_THROW(CGR::choose(), fw::Error);
    EXPECT_EQ(CGR::_seed, 5);
}

TEST_F(CGRTest, ShuffleDrawsOneValueFewerThanTheLength) {
    CGR::set_randomSeed(3);
    std::vector<int> list{1, 2, 3, 4, 5};
    // Shuffling 5 items draws 4 values, which is n - 1; the four bare draws below end in the same
    // state.
    CGR::shuffle(list);
    int32_t after = CGR::_seed;
    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5}));

    CGR::set_randomSeed(3);
    for (int i = 0; i < 4; ++i) CGR::random();
    EXPECT_EQ(CGR::_seed, after);

    // Same seed, same order.
    CGR::set_randomSeed(3);
    std::vector<int> again{1, 2, 3, 4, 5};
    CGR::shuffle(again);
    EXPECT_EQ(again, list);

    // One-item and empty lists draw nothing, so the state stays where the repeat shuffle left it.
    std::vector<int> one{1}, none;
    CGR::shuffle(one);
    CGR::shuffle(none);
    EXPECT_EQ(CGR::_seed, after);
}

// ---- Numbers, angles, distances ----

TEST_F(CGRTest, NumberHelpers) {
    // The bounds may come in either order, so clamp(12, 10, 0) still gives 10.
    EXPECT_EQ(CGR::clamp(5, 10, 0), 5);
    EXPECT_EQ(CGR::clamp(-3, 10, 0), 0);
    EXPECT_EQ(CGR::clamp(12, 0, 10), 10);
    EXPECT_EQ(CGR::clamp(12, 10, 0), 10);
    // approach moves at most 3 toward the target and stops on it, so 9 goes to 10 and not 12.
    EXPECT_EQ(CGR::approach(0, 10, 3), 3);
    EXPECT_EQ(CGR::approach(10, 0, 3), 7);
    EXPECT_EQ(CGR::approach(9, 10, 3), 10);
    EXPECT_EQ(CGR::lerp(2, 4, 0.5), 3);
    // With no fraction given, lerp returns the end value.
    EXPECT_EQ(CGR::lerp(2, 4), 4);
    // 5 in [0, 10] maps to 150 in [100, 200]. scaleClamp keeps 20 inside the target range even
    // when that range is reversed.
    EXPECT_EQ(CGR::scale(5, 0, 10, 100, 200), 150);
    EXPECT_EQ(CGR::scaleClamp(20, 0, 10, 100, 200), 200);
    EXPECT_EQ(CGR::scaleClamp(20, 0, 10, 200, 100), 100);
    EXPECT_EQ(CGR::sign(-0.1), -1);
    EXPECT_EQ(CGR::sign(0), 0);
}

// Rounding is half up, toward +infinity: -2.5 gives -2. Values beyond 32 bits such as 3e9 stay
// whole. A precision of -2 rounds to hundreds, so 1234.5 gives 1200.
TEST_F(CGRTest, RoundIsHalfUpAndDoesNotOverflow) {
    const struct {
        double num;
        int precision;
        double expected;
    } cases[] = {{2.5, 0, 3},   {-2.5, 0, -2},         {1.2345, 2, 1.23},
                 {1.235, 1, 1.2}, {3e9, 0, 3e9},        {-5e12, 0, -5e12},
                 {1234.5, -2, 1200}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(CGR::round(c.num, c.precision), c.expected) << c.num;
}

TEST_F(CGRTest, Angles) {
    // y points down the screen, so (0, -1), which is up, is 90 degrees, and angles run
    // counter-clockwise as seen.
    EXPECT_EQ(CGR::angle(0, 0, 0, -1), 90);
    EXPECT_EQ(CGR::angle(0, 0, -1, 0), 180);
    EXPECT_EQ(CGR::angle(0, 0, 0, 1), 270);
    EXPECT_EQ(CGR::angle(0, 0, 1, 0), 0);
    // DEG and RAD carry a minus sign, which flips the y-down angle.
    EXPECT_EQ(CGR::get_DEG(), -180 / std::numbers::pi);
    EXPECT_EQ(CGR::get_RAD(), std::numbers::pi / -180);

    // The wrapped difference b - a stays in [-180, 180]: 350 to 10 is +20, 725 reduces to 5, and
    // ±180 keep their sign.
    const struct {
        double a, b, expected;
    } diffs[] = {{350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {0, -180, -180},
                 {0, 725, 5},   {1e300, 0, 0}};
    for (const auto& d : diffs) {
        double r = CGR::angleDifference(d.a, d.b);
        EXPECT_GE(r, -180);
        EXPECT_LE(r, 180);
        // For the 1e300 pair, only the range is checked, not the exact value.
        if (d.a < 1e300) {
            EXPECT_DOUBLE_EQ(r, d.expected) << d.a << " " << d.b;
        }
    }
    // Returns at once for input that cannot be wrapped.
    EXPECT_TRUE(std::isnan(CGR::angleDifference(0, std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(CGR::angleDifference(std::nan(""), 0)));
}

TEST_F(CGRTest, Distances) {
    EXPECT_EQ(CGR::distance(0, 0, 3, 4), 5);
    // With two arguments, distance measures from the origin.
    EXPECT_EQ(CGR::distance(3, 4), 5);
    EXPECT_EQ(CGR::distanceSquared(0, 0, 3, 4), 25);

    // Each row holds x, y, width, height of two rectangles and their gap. For the corners case,
    // the first ends at (10, 10) and the second starts at (13, 14), so the gap is hypot(3, 4) = 5.
    const struct {
        double r[8];
        double expected;
    } rects[] = {
        {{0, 0, 10, 10, 10, 0, 5, 5}, 0},     // shared edge
        {{0, 0, 10, 10, 13, 14, 5, 5}, 5},    // corners
        {{0, 0, 10, 10, 2, 15, 5, 5}, 5},     // below
        {{0, 20, 10, 10, 2, 0, 5, 5}, 15},    // above
        {{20, 0, 10, 10, 0, 2, 5, 5}, 15},    // left of
        {{0, 0, 10, 10, 5, 5, 1, 1}, 0},      // inside
    };
    for (const auto& c : rects)
        EXPECT_EQ(CGR::distanceRects(c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5], c.r[6], c.r[7]),
                  c.expected);

    // A point on the edge is at 0. For (13, 14), the nearest corner (10, 10) is 3 and 4 away,
    // giving 5.
    EXPECT_EQ(CGR::distanceRectPoint(10, 5, 0, 0, 10, 10), 0);  // on the edge
    EXPECT_EQ(CGR::distanceRectPoint(5, 13, 0, 0, 10, 10), 3);
    EXPECT_EQ(CGR::distanceRectPoint(5, -2, 0, 0, 10, 10), 2);
    EXPECT_EQ(CGR::distanceRectPoint(-4, 5, 0, 0, 10, 10), 4);
    EXPECT_EQ(CGR::distanceRectPoint(13, 14, 0, 0, 10, 10), 5);
}

// ---- Lists ----

TEST_F(CGRTest, NextAndPrev) {
    // With loop, next and prev wrap around; without it they stop at the ends. For a value not in
    // the list, next gives the first item, while prev gives 2 with loop and 1 without.
    const std::vector<int> o{1, 2, 3};
    const struct {
        int current;
        bool loop;
        int next, prev;
    } cases[] = {{3, true, 1, 2},  {3, false, 3, 2}, {1, true, 2, 3},
                 {1, false, 2, 1}, {9, true, 1, 2},  {9, false, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(CGR::next(c.current, o, c.loop), c.next) << c.current << c.loop;
        EXPECT_EQ(CGR::prev(c.current, o, c.loop), c.prev) << c.current << c.loop;
    }
    // A one-item list gives its only item, and an empty list returns the current value unchanged.
    EXPECT_EQ(CGR::prev(9, std::vector<int>{4}), 4);
    EXPECT_EQ(CGR::next(7, std::vector<int>{}), 7);
    EXPECT_EQ(CGR::prev(7, std::vector<int>{}, false), 7);
    // swap returns the second value when the current equals the first, and the first otherwise.
    EXPECT_EQ(CGR::swap(1, 1, 2), 2);
    EXPECT_EQ(CGR::swap(3, 1, 2), 1);
    EXPECT_EQ(CGR::indexOf(o, 3), 2);
    EXPECT_EQ(CGR::indexOf(o, 4), -1);
}

TEST_F(CGRTest, InsertSortedKey) {
    // The comparators return a difference, so a - b keeps the list ascending and b - a keeps it
    // descending.
    auto asc = [](int a, int b) { return a - b; };
    auto desc = [](int a, int b) { return b - a; };
    const struct {
        std::vector<int> list;
        int key;
        bool ascending;
        std::vector<int> expected;
    } cases[] = {
        {{1, 5, 9}, 5, true, {1, 5, 9}},
        {{1, 5, 9}, 6, true, {1, 5, 6, 9}},
        {{1, 5, 9}, 0, true, {0, 1, 5, 9}},
        {{1, 5, 9}, 10, true, {1, 5, 9, 10}},
        {{}, 4, true, {4}},
        {{9, 5, 1}, 3, false, {9, 5, 3, 1}},
        {{9, 5, 1}, 10, false, {10, 9, 5, 1}},
    };
    // Each case is copied, because the array is const and insertSortedKey changes the list.
    for (auto c : cases) {
        if (c.ascending) CGR::insertSortedKey(c.list, c.key, asc);
        else CGR::insertSortedKey(c.list, c.key, desc);
        EXPECT_EQ(c.list, c.expected) << c.key;
    }
}

TEST_F(CGRTest, Frames) {
    using V = std::vector<int32_t>;
    // Both ends are included and a skip of 2 takes every third frame: 1, 4, 7. The list counts
    // down when from is above to, and 0..4 with skip 2 stops at 3 because 6 is past the end.
    EXPECT_EQ(CGR::frames(1, 7, 2), (V{1, 4, 7}));
    EXPECT_EQ(CGR::frames(7, 1, 2), (V{7, 4, 1}));
    EXPECT_EQ(CGR::frames(4, 4), (V{4}));
    EXPECT_EQ(CGR::frames(0, 3), (V{0, 1, 2, 3}));
    EXPECT_EQ(CGR::frames(0, 4, 2), (V{0, 3}));
    EXPECT_EQ(CGR::frames(0, 3, -2), (V{0, 1, 2, 3}));  // a negative skip counts as 0
    // Ending at INT_MAX stops there without overflowing.
    EXPECT_EQ(CGR::frames(CGR::INT_MAX_VALUE - 1, CGR::INT_MAX_VALUE), (V{2147483646, 2147483647}));
}

// ---- Colours ----

TEST_F(CGRTest, Colours) {
    int32_t c = CGR::getColorRGB(255, 128, 0);
    EXPECT_EQ(c, 0xFF8000);
    EXPECT_EQ(CGR::getRed(c), 255);
    EXPECT_EQ(CGR::getGreen(c), 128);
    EXPECT_EQ(CGR::getBlue(c), 0);
    // Hue is a fraction of a full turn, so 1/3 gives green. Zero saturation gives white whatever
    // the hue, and a negative hue gives 0.
    EXPECT_EQ(CGR::getColorHSV(0, 1, 1), 0xFF0000);
    EXPECT_EQ(CGR::getColorHSV(1.0 / 3, 1, 1), 0x00FF00);
    EXPECT_EQ(CGR::getColorHSV(0.5, 0, 1), 0xFFFFFF);
    EXPECT_EQ(CGR::getColorHSV(-0.1, 1, 1), 0);  // negative sector
    EXPECT_DOUBLE_EQ(CGR::getColorHue(0x00FF00), 1.0 / 3);
    EXPECT_DOUBLE_EQ(CGR::getColorHue(0x0000FF), 2.0 / 3);
    EXPECT_DOUBLE_EQ(CGR::getColorHue(0xFF00FF), 5.0 / 6);
    // Grey has hue 0, and black has saturation 0 instead of a division by its zero value.
    EXPECT_EQ(CGR::getColorHue(0x808080), 0);
    EXPECT_DOUBLE_EQ(CGR::getColorSaturation(0xFF8080), (255.0 - 128) / 255);
    EXPECT_EQ(CGR::getColorSaturation(0), 0);
    EXPECT_DOUBLE_EQ(CGR::getColorValue(0x336699), 0x99 / 255.0);
}

// The interpolation covers alpha too. Each channel's step is truncated toward zero and the
// fraction is held to [0, 1], so blue 0 to 0xFF at 0.5 gives 0x7F.
TEST_F(CGRTest, ColorLerpTruncatesEveryChannel) {
    const int32_t black = static_cast<int32_t>(0xFF000000u);
    const int32_t blue = static_cast<int32_t>(0xFF0000FFu);
    EXPECT_EQ(static_cast<uint32_t>(CGR::colorLerp(black, blue, 0.5)), 0xFF00007Fu);
    EXPECT_EQ(CGR::colorLerp(black, blue), blue);
    EXPECT_EQ(CGR::colorLerp(black, blue, 2), blue);
    EXPECT_EQ(CGR::colorLerp(black, blue, -1), black);
    // Alpha 0 to 0x80 gives 0x40. Red falls from 0xFF by 127.5, truncated to 127, giving 0x80.
    // Blue rises by 127 to 0x7F.
    EXPECT_EQ(static_cast<uint32_t>(CGR::colorLerp(0x00FF0000, static_cast<int32_t>(0x800000FFu), 0.5)),
              0x40800000u + 0x7Fu);
}

// ---- Position helpers ----

TEST_F(CGRTest, PositionHelpersOnPointsAndRecords) {
    fw::Point p(0, 0);
    // Each step moves at most 3. When the target is nearer, as 4 is from 3, the point lands on it
    // exactly.
    CGR::stepTowards(p, 10, 0, 3);
    EXPECT_EQ(p.x, 3);
    CGR::stepTowards(p, 4, 0, 3);
    EXPECT_EQ(p.x, 4);  // arrives

    fw::Point anchor(0, 0), q(10, 0);
    // anchorTo pulls q back along the line to the anchor until it is at most 4 away.
    CGR::anchorTo(q, anchor, 4);
    EXPECT_EQ(q.x, 4);
    EXPECT_EQ(q.y, 0);

    fw::Value rec = fw::Value::object();
    // The record gets a point 10 from (1, 1) at 90 degrees, which is up the screen, giving (1,
    // -9).
    CGR::angleXY(rec, 90, 10, 1, 1);  // 90 degrees points up the screen
    EXPECT_NEAR(rec["x"].get<double>(), 1, 1e-12);
    EXPECT_NEAR(rec["y"].get<double>(), -9, 1e-12);

    fw::Point r(10, 0);
    CGR::rotateAround(r, anchor, 90);  // relative: from 0 degrees to 90
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, -10, 1e-12);
    // Passing false makes 180 an absolute angle rather than a turn, so the point moves to (-10,
    // 0). The looser tolerance allows for sine and cosine rounding near pi.
    CGR::rotateAround(r, anchor, 180, false);
    EXPECT_NEAR(r.x, -10, 1e-12);
    EXPECT_NEAR(r.y, 0, 1e-9);

    fw::Point s(-5, 50);
    // With a padding of 2 in a 20 x 20 rect, -5 clamps to 2 and 50 clamps to 18.
    CGR::clampInRect(s, 0, 0, 20, 20, 2);
    EXPECT_EQ(s.x, 2);
    EXPECT_EQ(s.y, 18);

    auto shared = std::make_shared<fw::Point>(1, 2);
    // Position writes through the shared point, so the change shows in the original object.
    Position pos(shared);
    pos.set_x(7);
    EXPECT_EQ(shared->x, 7);
    EXPECT_EQ(pos.get_y(), 2);
}

TEST_F(CGRTest, AnEntityMovesByItsStoredPositionWithoutTheCamera) {
    // followCamera is set and the camera is moved, yet stepTowards and rotateAround work on the
    // stored x and y.
    auto e = std::make_shared<Entity>(0, 0);
    e->followCamera = true;
    CGR::setCamera(100, 50);
    CGR::stepTowards(e, 0, 10, 4);
    EXPECT_EQ(e->x, 0);
    EXPECT_EQ(e->y, 4);
    fw::Point anchor(0, 0);
    CGR::rotateAround(e, anchor, 90);  // from 270 (straight down) to 0
    EXPECT_NEAR(e->x, 4, 1e-12);
    EXPECT_NEAR(e->y, 0, 1e-12);
}

// ---- Shared state ----

TEST_F(CGRTest, VolumeAndPanAreClampedAndReappliedOnlyOnChange) {
    std::vector<bool> calls;
    // The hook receives true for a pan change and false for a volume change. Only the three calls
    // that change a value fire it: volume to 0, pan to 1, pan to -1. Setting volume 0 again and
    // pan -1 again add nothing.
    CGR::onSoundGlobalUpdated = [&](bool pan) { calls.push_back(pan); };
    EXPECT_EQ(CGR::set_volume(-0.5), 0);
    EXPECT_EQ(CGR::get_volume(), 0);
    CGR::set_volume(0);
    EXPECT_EQ(CGR::set_pan(3), 1);
    EXPECT_EQ(CGR::set_pan(-7), -1);
    CGR::set_pan(-1);
    EXPECT_EQ(calls, (std::vector<bool>{false, true, true}));
}

TEST_F(CGRTest, ResizeTruncatesBeforeHalving) {
    CGR::resize(641, 1135);  // no screen yet: full scale 1
    EXPECT_EQ(CGR::width, 641);

    // Hardware mode creates the screen, and choosing it again keeps the same object.
    CGR::set_renderMode(RenderMode::HARDWARE);  // creates the screen
    ASSERT_NE(CGR::screen, nullptr);
    auto screen = CGR::screen;
    CGR::set_renderMode(RenderMode::HARDWARE);
    EXPECT_EQ(CGR::screen, screen);  // re-initialised, not replaced

    // At full scale 2, 641 / 2 = 320.5 truncates to 320 and 1135 / 2 = 567.5 truncates to 567.
    // halfHeight is then 567 / 2 = 283.5, so truncation happens before halving.
    CGR::screen->fullScaleX = 2;
    CGR::screen->fullScaleY = 2;
    CGR::resize(641, 1135);
    EXPECT_EQ(CGR::width, 320);
    EXPECT_EQ(CGR::height, 567);
    EXPECT_EQ(CGR::halfWidth, 160);
    EXPECT_EQ(CGR::halfHeight, 283.5);
    EXPECT_EQ(CGR::bounds.width, 320);
    EXPECT_EQ(CGR::bounds.height, 567);

    // A quotient a hair below a whole number is not truncated to the one below.
    const struct {
        int window, logical;
    } sizes[] = {{320, 1242}, {318, 1242}, {568, 2208}, {375, 1242}, {414, 1242}};
    // Dividing the window size by a scale of window/logical can land just under the logical width;
    // the result must still be the whole logical width.
    for (const auto& s : sizes) {
        CGR::screen->fullScaleX = static_cast<double>(s.window) / s.logical;
        CGR::resize(s.window, 100);
        EXPECT_EQ(CGR::width, s.logical) << s.window;
    }
}

TEST_F(CGRTest, SceneAndFullscreenWithoutEngineOrStage) {
    // With no engine, there is no scene to get or set. Without a stage, fullscreen stays false
    // even when asked for.
    EXPECT_EQ(CGR::get_scene(), nullptr);
    EXPECT_EQ(CGR::set_scene(nullptr), nullptr);
    EXPECT_FALSE(CGR::get_fullscreen());
    CGR::set_fullscreen(true);
    EXPECT_FALSE(CGR::get_fullscreen());
    CGR::setCamera(3, 4);
    EXPECT_EQ(CGR::camera->x, 3);
    CGR::resetCamera();
    EXPECT_EQ(CGR::camera->y, 0);
}

TEST_F(CGRTest, ConsoleIsReachedOnlyOnceItExists) {
    std::vector<std::vector<fw::Value>> logged, watched;
    CGR::consoleLog = [&](Console&, const std::vector<fw::Value>& v) { logged.push_back(v); };
    CGR::consoleWatch = [&](Console&, const std::vector<fw::Value>& v) { watched.push_back(v); };
    // Before any console exists, log reaches no hook and adds nothing.
    CGR::log("a", 1);
    EXPECT_TRUE(logged.empty());
    EXPECT_FALSE(CGR::consoleEnabled());
    EXPECT_EQ(CGR::get_console(), nullptr);  // nothing can make one yet

    // A stand-in console: only its identity is used.
    static int token;
    int made = 0;
    CGR::consoleFactory = [&] {
        ++made;
        // The no-op deleter means the shared_ptr never frees the static int it points at.
        return std::shared_ptr<Console>(reinterpret_cast<Console*>(&token), [](Console*) {});
    };
    CGR::log("still nothing");
    EXPECT_EQ(made, 0);  // log never creates the console
    // The first get_console calls the factory, and later calls return the same console.
    auto c = CGR::get_console();
    EXPECT_EQ(CGR::get_console(), c);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(CGR::consoleEnabled());

    CGR::log("x", 2.5, nullptr);
    CGR::watch("alpha", "x");
    ASSERT_EQ(logged.size(), 1u);
    // Arguments arrive as one fw::Value list each, null included.
    EXPECT_EQ(logged[0], (std::vector<fw::Value>{"x", 2.5, nullptr}));
    ASSERT_EQ(watched.size(), 1u);
    EXPECT_EQ(watched[0], (std::vector<fw::Value>{"alpha", "x"}));
}

// ---- Bitmap cache ----

class CountingLibrary : public fw::AssetLibrary {
public:
    // Counts every getBitmapData call, so the tests can tell a cache hit from a fresh load.
    int loads = 0;
    bool exists(const std::string& id, std::optional<fw::AssetType>) override {
        // Both ids exist, but the broken one loads as null, which makes its load fail.
        return id == "img/a.png" || id == "img/broken.png";
    }
    std::shared_ptr<fw::BitmapData> getBitmapData(const std::string& id) override {
        ++loads;
        return id == "img/a.png" ? std::make_shared<fw::BitmapData>(2, 2) : nullptr;
    }
};

TEST_F(CGRTest, BitmapCacheLoadsOnceAndDisposesOnRemoval) {
    auto lib = std::make_shared<CountingLibrary>();
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, lib);
    auto a = CGR::getBitmap("img/a.png");
    ASSERT_NE(a, nullptr);
    // The second request is served from the cache, so there is still only one load.
    EXPECT_EQ(CGR::getBitmap("img/a.png"), a);
    EXPECT_EQ(lib->loads, 1);

    // A failed load leaves no entry in the cache.
    EXPECT_EQ(CGR::getBitmap("img/missing.png"), nullptr);
    EXPECT_EQ(CGR::_bitmap.count("img/missing.png"), 0u);

    // A transparent 3 x 1 bitmap filled with an ARGB colour reads back the same 32-bit value.
    auto replacement = CGR::createBitmap(3, 1, true, 0x80FF0000);
    EXPECT_EQ(replacement->getPixel32(2, 0), 0x80FF0000u);
    // Overwriting an existing id returns true and disposes the bitmap it replaces.
    EXPECT_TRUE(CGR::overwriteBitmapCache("img/a.png", replacement));
    EXPECT_TRUE(a->isDisposed());
    EXPECT_EQ(CGR::getBitmap("img/a.png"), replacement);

    EXPECT_TRUE(CGR::removeBitmap("img/a.png"));
    EXPECT_TRUE(replacement->isDisposed());
    // Removing a bitmap disposes it. A second removal finds nothing and returns false.
    EXPECT_FALSE(CGR::removeBitmap("img/a.png"));
    // On an id that is not cached, overwrite returns false but still stores the bitmap.
    EXPECT_FALSE(CGR::overwriteBitmapCache("fresh", CGR::createBitmap(1, 1)));
    EXPECT_NE(CGR::_bitmap["fresh"], nullptr);
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, nullptr);
}

// The library reports each failed load: the getBitmap that follows a failed preload must not load
// (and report) it a second time, but a later one is a new attempt.
TEST_F(CGRTest, AFailedPreloadIsReportedByItsLoadOnly) {
    auto lib = std::make_shared<CountingLibrary>();
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, lib);
    bool done = false;
    CGR::preloadBitmaps({"img/broken.png", "img/a.png"}, [&] { done = true; });
    // The preload is stepped up to 4 times and must report done within them.
    for (int i = 0; i < 4 && !done; ++i) CGR::stepPreloads();
    ASSERT_TRUE(done);
    // The preload loaded each picture once.
    EXPECT_EQ(lib->loads, 2);
    EXPECT_NE(CGR::getBitmap("img/a.png"), nullptr);
    // The getBitmap right after the failed preload reuses that failure, so the count stays at 2.
    EXPECT_EQ(CGR::getBitmap("img/broken.png"), nullptr);
    EXPECT_EQ(lib->loads, 2);
    EXPECT_EQ(CGR::getBitmap("img/broken.png"), nullptr);
    // A later request counts as a new attempt and loads again.
    EXPECT_EQ(lib->loads, 3);
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, nullptr);
}

// A backend that makes each texture in three calls, as a large picture's rows come in bands.
class BandedBackend : public testsupport::NullBackend {
public:
    // Records each prepareTexture call. A bitmap's texture counts as ready on its third call.
    std::vector<const fw::BitmapData*>* calls = nullptr;
    bool prepareTexture(const fw::BitmapData& bitmap) override {
        calls->push_back(&bitmap);
        return std::count(calls->begin(), calls->end(), &bitmap) == 3;
    }
};

// A preload is done once its pictures' textures are whole: a band a frame.
TEST_F(CGRTest, APreloadIsDoneOnceItsTexturesAreWhole) {
    auto lib = std::make_shared<CountingLibrary>();
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, lib);
    std::vector<const fw::BitmapData*> calls;
    auto backend = std::make_unique<BandedBackend>();
    backend->calls = &calls;
    fw::setBackend(std::move(backend));
    bool done = false;
    CGR::preloadBitmaps({"img/a.png"}, [&] { done = true; });
    int frames = 0;
    for (; frames < 10 && !done; ++frames) CGR::stepPreloads();
    // The picture is read while the library is still registered; the backend and library are then
    // removed before the checks.
    const auto* picture = CGR::getBitmap("img/a.png").get();
    fw::setBackend(nullptr);
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, nullptr);
    EXPECT_TRUE(done);
    EXPECT_EQ(frames, 4);  // three bands, then done
    // All three bands were prepared for the one preloaded picture.
    EXPECT_EQ(calls, std::vector<const fw::BitmapData*>(3, picture));
}

} // namespace
