// The console over the test scene as the window shows it, in the small layout (the game's
// 320-pixel window) and the big one (420 pixels and wider): running, paused in the debug view
// with a selection and a band being drawn, and paused with the full log.
#include <gtest/gtest.h>

#include <string>

#include "ConsoleTestSupport.hpp"
#include "support/GoldenImage.hpp"

using cg::CGR;
using cg::Key;
using consoletest::ConsoleFixture;

namespace {

struct Layout {
    const char* name;
    int width;
};

} // namespace

TEST_F(ConsoleFixture, GoldenViews) {
    for (const Layout& layout : {Layout{"small", 320}, Layout{"big", 640}}) {
        SCOPED_TRACE(layout.name);
        const std::string prefix = std::string("console/") + layout.name + "_";
        start(layout.width, 568);
        for (int i = 0; i < 3; ++i) CGR::log("line " + std::to_string(i));
        frame();
        EXPECT_TRUE(testsupport::matchesGolden(*headless->frame(), prefix + "running.png"));

        tap(Key::TILDE);
        click(stageX(green), stageY(green));
        keyDown(Key::CONTROL);
        click(stageX(blue), stageY(blue));
        keyUp(Key::CONTROL);
        // A band in progress.
        headless->mouseMove(30, 380);
        headless->mouseDown(30, 380);
        frame();
        headless->mouseMove(110, 440);
        frame();
        EXPECT_TRUE(testsupport::matchesGolden(*headless->frame(), prefix + "paused_debug.png"));
        headless->mouseUp(110, 440);
        frame();

        console->set_debug(false);
        frame();
        EXPECT_TRUE(testsupport::matchesGolden(*headless->frame(), prefix + "paused_log.png"));
        stop();
    }
}
