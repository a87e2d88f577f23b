// The screen: scale and transformation, shake, buffers in BUFFER mode, pointer mapping, and the
// guards for use before the engine, the stage or the buffers exist.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "support/NullBackend.hpp"
#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Scene.hpp"
#include "engine/Screen.hpp"
#include "engine/Statics.hpp"
#include "engine/graphics/Image.hpp"
#include "platform/Backend.hpp"
#include "platform/Error.hpp"
#include "platform/Lib.hpp"
#include "platform/display/Bitmap.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"

using cg::CGR;
using cg::Engine;
using cg::RenderMode;
using cg::Screen;

namespace {

using testsupport::NullBackend;

// Tests the screen that scales, rotates, shakes and, in BUFFER mode, double-buffers what the
// engine draws. Each test starts from freshly initialised statics; startEngine opens a window on a
// NullBackend with a 320 x 568 stage and starts an engine with the logical size 1242 x 2208, so
// logical pixels map to stage pixels by 320/1242 across and 568/2208 down. Tests reach the running
// screen through CGR::screen, which set_renderMode also creates before any engine exists. TearDown
// can be called mid-test to get a fresh engine, as the pointer test does for each case.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { cg::initStatics(); }
    void TearDown() override {
        // Release the engine before the library shuts down, then reset statics so CGR::screen and
        // CGR::buffer from this test do not reach the next one.
        engine.reset();
        fw::Lib::shutdown();
        cg::initStatics();
    }
    void openWindow() {
        fw::setBackend(std::make_unique<NullBackend>());
        // 0x333333 is the stage colour that BUFFER-mode frames are cleared to later in these
        // tests.
        fw::Lib::createWindow([] {}, 320, 568, 60, 0x333333, 152, "Numbrook");
    }
    // An engine on a 320 x 568 stage with the logical size 1242 x 2208.
    void startEngine(RenderMode mode) {
        openWindow();
        engine = std::make_shared<Engine>(1242, 2208, 60, false, mode);
        Engine::start(engine);
    }
    std::shared_ptr<Engine> engine;
};

TEST_F(ScreenTest, ANewScreenIsTheIdentity) {
    Screen screen;
    EXPECT_EQ(screen.get_x(), 0);
    EXPECT_EQ(screen.get_originY(), 0);
    EXPECT_EQ(screen.get_angle(), 0);
    EXPECT_EQ(screen.fullScaleX, 1);
    EXPECT_EQ(screen.get_scale(), 1);
    EXPECT_FALSE(screen.needsResize);
    EXPECT_TRUE(screen.get_bitmaps().empty());
    EXPECT_TRUE(screen.get_matrix().equals(fw::Matrix()));
}

TEST_F(ScreenTest, ScaleSettersKeepTheFullScaleAndAskForAResize) {
    struct Case {
        double scaleX, scaleY, scale;
        double fullX, fullY;
    };
    // fullScale is the per-axis scale times the overall scale with no engine running, e.g. {2, 3,
    // 0.5} gives 2 * 0.5 = 1 and 3 * 0.5 = 1.5, which also land in the matrix's a and d.
    const Case cases[] = {
        {1, 1, 1, 1, 1}, {0.5, 1, 2, 1, 2}, {2, 3, 0.5, 1, 1.5}, {320.0 / 1242, 1, 1, 320.0 / 1242, 1},
    };
    for (const auto& c : cases) {
        Screen screen;
        screen.set_scaleX(c.scaleX);
        screen.set_scaleY(c.scaleY);
        screen.set_scale(c.scale);
        EXPECT_DOUBLE_EQ(screen.fullScaleX, c.fullX);
        EXPECT_DOUBLE_EQ(screen.fullScaleY, c.fullY);
        EXPECT_DOUBLE_EQ(screen.get_matrix().a, c.fullX);
        EXPECT_DOUBLE_EQ(screen.get_matrix().d, c.fullY);
        // Setting a scale to 1 on a new screen leaves needsResize false; any other value sets it.
        bool changed = c.scaleX != 1 || c.scaleY != 1 || c.scale != 1;
        EXPECT_EQ(screen.needsResize, changed);
    }
}

TEST_F(ScreenTest, TransformationScalesAndRotatesAboutTheOrigin) {
    Screen screen;
    screen.set_scale(2);
    screen.set_originX(10);
    screen.set_originY(20);
    // Without an angle the origin only scales.
    const auto& m = screen.get_matrix();
    // At scale 2 the origin (10, 20) maps to (20, 40), so without an angle scaling is not about
    // the origin point itself.
    EXPECT_DOUBLE_EQ(m.a * 10 + m.c * 20 + m.tx, 20);
    EXPECT_DOUBLE_EQ(m.b * 10 + m.d * 20 + m.ty, 40);
    screen.set_angle(90);
    EXPECT_DOUBLE_EQ(screen.get_angle(), 90);
    // 90 degrees counter-clockwise on the y-down screen, about the origin: +x turns to -y.
    const auto& r = screen.get_matrix();
    // The point one unit right of the origin, (11, 20), lands at (20, 38): the origin's image (20,
    // 40) plus the unit step scaled by 2 and turned onto -y.
    EXPECT_NEAR(r.a * 11 + r.c * 20 + r.tx, 20, 1e-9);
    EXPECT_NEAR(r.b * 11 + r.d * 20 + r.ty, 38, 1e-9);
    // The angle is also readable by name, in degrees.
    EXPECT_DOUBLE_EQ(screen.getNumber("angle"), 90);
}

TEST_F(ScreenTest, ShakeMovesWithinTheMagnitudeThenReturnsExactly) {
    startEngine(RenderMode::HARDWARE);
    auto& screen = *CGR::screen;
    screen.set_x(7);
    screen.set_y(-3);
    // Magnitude 4 for 2 seconds; eight updates of 0.25 s use up the whole time.
    screen.shake(4, 2);
    CGR::elapsed = 0.25;
    for (int step = 0; step < 8; ++step) {
        screen.update();
        EXPECT_LE(std::abs(screen.get_x() - 7), 4);
        EXPECT_LE(std::abs(screen.get_y() + 3), 4);
        // The engine's position follows the shaken screen position on every update.
        EXPECT_EQ(engine->get_x(), screen.get_x());
    }
    // The update after the time runs out puts the position back to exactly (7, -3), not a nearby
    // shaken value.
    screen.update();
    EXPECT_EQ(screen.get_x(), 7);
    EXPECT_EQ(screen.get_y(), -3);
}

TEST_F(ScreenTest, ALaterShakeKeepsTheLongerTimeAndTakesTheNewMagnitude) {
    startEngine(RenderMode::HARDWARE);
    auto& screen = *CGR::screen;
    screen.shake(1, 2);
    screen.shake(8, 1);
    // The second shake keeps the 2 s from the first but takes magnitude 8, so 1.5 s leaves 0.5 s
    // and the next update uses the rest.
    CGR::elapsed = 1.5;
    screen.update();  // 0.5 s left
    EXPECT_LE(std::abs(screen.get_x()), 8);
    screen.update();  // used up
    screen.update();
    EXPECT_EQ(screen.get_x(), 0);
    screen.shake(3, 10);
    // shakeStop cancels a running shake, so the next update leaves the position at 0.
    screen.shakeStop();
    screen.update();
    EXPECT_EQ(screen.get_x(), 0);
}

TEST_F(ScreenTest, CaptureNeedsBufferRendering) {
    Screen screen;
    try {
        screen.capture();
        FAIL() << "capture did not throw";
    } catch (const fw::Error& e) {
        // Without buffer rendering capture throws fw::Error carrying this exact message.
        EXPECT_STREQ(e.what(), "Screen.capture only supported with buffer rendering");
    }
}

TEST_F(ScreenTest, BufferModeDrawsIntoTheHiddenBufferAndShowsItAfterTheFrame) {
    startEngine(RenderMode::BUFFER);
    auto& screen = *CGR::screen;
    // BUFFER mode makes two bitmaps at the logical size, with only the first visible until a frame
    // is rendered.
    ASSERT_EQ(screen.get_bitmaps().size(), 2u);
    const auto& first = screen.get_bitmaps()[0];
    const auto& second = screen.get_bitmaps()[1];
    EXPECT_EQ(first->get_bitmapData()->get_width(), 1242);
    EXPECT_EQ(first->get_bitmapData()->get_height(), 2208);
    EXPECT_TRUE(first->get_visible());
    EXPECT_FALSE(second->get_visible());
    EXPECT_EQ(screen.get_sprite()->get_parent(), engine.get());

    // A render draws into the hidden bitmap, then swaps visibility, and CGR::buffer points at the
    // bitmap data now on show.
    engine->render();
    EXPECT_FALSE(first->get_visible());
    EXPECT_TRUE(second->get_visible());
    EXPECT_EQ(CGR::buffer, second->get_bitmapData());
    // The frame was cleared to the opaque stage colour.
    EXPECT_EQ(CGR::buffer->getPixel32(5, 5), 0xFF333333u);

    // Capture copies the current buffer into a new image, with no start-up call needed.
    auto image = screen.capture();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_width(), 1242);
    EXPECT_EQ(image->get_height(), 2208);
}

// Pointer in logical pixels, with the offset applied once in either render mode.
TEST_F(ScreenTest, PointerMapsBackThroughTheScreenTransformation) {
    struct Case {
        RenderMode mode;
        int offsetX, offsetY;
        double stageX, stageY;
        int mouseX, mouseY;
    };
    // Stage pixels per logical pixel on each axis.
    const double sx = 320.0 / 1242, sy = 568.0 / 2208;
    // Stage (160.1, 284.1) divided by the ratios gives 621.39 and 1104.39, truncated to 621 and
    // 1104; the offset is subtracted first, so 170.1 - 10 gives the same, and -1 / sx is about
    // -3.88, which truncates to -3.
    const Case cases[] = {
        {RenderMode::HARDWARE, 0, 0, 160.1, 284.1, 621, 1104},
        {RenderMode::HARDWARE, 10, 20, 170.1, 304.1, 621, 1104},
        {RenderMode::BUFFER, 0, 0, 160.1, 284.1, 621, 1104},
        {RenderMode::BUFFER, 10, 20, 170.1, 304.1, 621, 1104},
        {RenderMode::BUFFER, -8, 0, 0, 0, fw::toInt(8 / sx), 0},
        {RenderMode::HARDWARE, 0, 0, -1, -1, fw::toInt(-1 / sx), fw::toInt(-1 / sy)},  // toward zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << cg::renderModeName(c.mode) << " offset " << c.offsetX);
        // Each case needs a new engine in its own render mode.
        TearDown();
        startEngine(c.mode);
        auto& screen = *CGR::screen;
        screen.set_x(c.offsetX);
        screen.set_y(c.offsetY);
        fw::Lib::stage()->setPointer(c.stageX, c.stageY);
        EXPECT_EQ(screen.get_mouseX(), c.mouseX);
        EXPECT_EQ(screen.get_mouseY(), c.mouseY);
        // What the display tree shows agrees: a logical point lands under the pointer once.
        fw::Point shown = screen.get_sprite()->localToGlobal(fw::Point(1242, 2208));
        EXPECT_NEAR(shown.x, 320 + c.offsetX, 1e-6);
        EXPECT_NEAR(shown.y, 568 + c.offsetY, 1e-6);
    }
}

// Use before the engine, the stage or the buffers exist must not crash or lose the value.
TEST_F(ScreenTest, EarlyUseIsGuarded) {
    // Render mode set before any engine: the screen is made, nothing is attached.
    CGR::set_renderMode(RenderMode::BUFFER);
    ASSERT_TRUE(CGR::screen);
    EXPECT_EQ(CGR::screen->get_sprite()->get_parent(), nullptr);
    // Smoothing before the buffers exist.
    EXPECT_FALSE(CGR::screen->get_smoothing());
    // With no buffers yet set_smoothing reports false and smoothing stays off.
    EXPECT_FALSE(CGR::screen->set_smoothing(true));
    // Colour before the stage exists reaches the stage once there is one.
    CGR::screen->set_color(0x123456);
    EXPECT_EQ(CGR::screen->get_color(), 0x123456);
    // These calls run with no buffers and no stage and must not crash.
    CGR::screen->refresh();
    CGR::screen->swap();
    CGR::screen->redraw();

    openWindow();
    engine = std::make_shared<Engine>(1242, 2208, 60, false, RenderMode::BUFFER);
    Engine::start(engine);
    // The colour stored earlier is applied to the stage once the engine starts.
    EXPECT_EQ(fw::Lib::stage()->get_color(), 0x123456u);
    EXPECT_EQ(CGR::screen->get_sprite()->get_parent(), engine.get());
    EXPECT_EQ(CGR::screen->get_bitmaps().size(), 2u);
}

TEST_F(ScreenTest, SwitchingToBufferAtRunTimeMakesTheBuffersBeforeTheNextRender) {
    startEngine(RenderMode::HARDWARE);
    EXPECT_TRUE(CGR::screen->get_bitmaps().empty());
    CGR::set_renderMode(RenderMode::BUFFER);
    // The switch only marks a resize; the buffers are made by the next render.
    EXPECT_TRUE(CGR::screen->needsResize);
    EXPECT_EQ(CGR::screen->get_sprite()->get_parent(), engine.get());
    engine->render();
    ASSERT_EQ(CGR::screen->get_bitmaps().size(), 2u);
    EXPECT_TRUE(CGR::buffer);
    EXPECT_EQ(CGR::screen->get_smoothing(), false);
    // Once the buffers exist set_smoothing reports true.
    EXPECT_TRUE(CGR::screen->set_smoothing(true));

    CGR::set_renderMode(RenderMode::HARDWARE);
    // Going back to HARDWARE detaches the screen's sprite from the engine.
    EXPECT_EQ(CGR::screen->get_sprite()->get_parent(), nullptr);
}

TEST_F(ScreenTest, PositionIsWritableByNameAsAnInteger) {
    startEngine(RenderMode::HARDWARE);
    auto& screen = *CGR::screen;
    // Position written by name is truncated toward zero: 5.7 becomes 5 and -2.9 becomes -2.
    screen.setNumber("x", 5.7);
    screen.setNumber("y", -2.9);
    EXPECT_EQ(screen.get_x(), 5);
    EXPECT_EQ(screen.get_y(), -2);
    EXPECT_EQ(engine->get_x(), 5);
    screen.setNumber("scale", 2);
    // With an engine running, fullScaleX includes the stage fit, so scale 2 gives 2 * 320/1242.
    EXPECT_DOUBLE_EQ(screen.getNumber("fullScaleX"), 2 * 320.0 / 1242);
    // mouseX can be read but not written by name; writing it throws.
    EXPECT_THROW(screen.setNumber("mouseX", 1), fw::Error);
}

} // namespace
