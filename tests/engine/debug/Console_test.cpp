// The debug console over a test scene: creation, enabling and the two layouts; the log, watches
// and trace capture; pausing, stepping and the buttons; selection, dragging and panning through
// the real input path; the read-outs and the entity overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "ConsoleTestSupport.hpp"
#include "engine/debug/LayerList.hpp"
#include "platform/Assets.hpp"
#include "platform/display/Bitmap.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/text/TextField.hpp"

using cg::CGR;
using cg::Console;
using cg::Key;
using consoletest::ConsoleFixture;
using Json = nlohmann::ordered_json;

namespace {

// A display object counts as shown when it has a stage, so the tests use this to tell whether the
// console's sprite or one of its panels is attached to the display list.
bool onStage(const fw::DisplayObject& o) { return o.get_stage() != nullptr; }

// Flattens a rectangle into x, y, width and height so EXPECT_EQ can compare it with a vector
// literal and print both sides when they differ.
std::vector<double> rectOf(const fw::Rectangle& r) { return {r.x, r.y, r.width, r.height}; }

} // namespace

// ---- Creation, enabling and layout ----

TEST_F(ConsoleFixture, CreatingShowsNothingUntilEnabled) {
    // The third argument skips enable, so the console exists but has never been enabled.
    start(320, 568, false);
    ASSERT_TRUE(console);
    // CGR hands back the same shared pointer the fixture took, so both names refer to one console.
    EXPECT_EQ(CGR::get_console(), console);  // one console
    // No toggle key is set before enable.
    EXPECT_EQ(console->toggleKey, 0);
    EXPECT_FALSE(console->get_enabled());
    EXPECT_FALSE(onStage(*console->_sprite));
    // While disabled, asking to pause returns false, and so does leaving the debug view.
    EXPECT_FALSE(console->set_paused(true));
    EXPECT_FALSE(console->set_debug(false));
    EXPECT_FALSE(console->get_debug());
    // Without enable, the tilde key is not bound, so the engine keeps running and the scene keeps
    // counting updates.
    int updates = scene->updates;
    tap(Key::TILDE);
    EXPECT_FALSE(engine->paused);
    EXPECT_GT(scene->updates, updates);
}

TEST_F(ConsoleFixture, EnableBeforeTheStageExistsKeepsTheKeyAndALaterCallWorks) {
    start(320, 568, false);
    fw::Stage* stage = CGR::stage;
    // With the stage pointer cleared, enable cannot attach the console, but the key it was given
    // is still stored.
    CGR::stage = nullptr;
    console->enable(cg::TraceCapture::No, Key::P);
    CGR::stage = stage;
    EXPECT_EQ(console->toggleKey, Key::P);
    EXPECT_FALSE(console->get_enabled());
    EXPECT_FALSE(onStage(*console->_sprite));
    // A second enable with no arguments succeeds now that the stage is back, and it replaces the
    // stored key with the default tilde.
    console->enable();
    EXPECT_TRUE(console->get_enabled());
    EXPECT_TRUE(onStage(*console->_sprite));
    EXPECT_EQ(console->toggleKey, Key::TILDE);
}

TEST_F(ConsoleFixture, WithoutItsAssetsTheConsoleUsesTheDefaultFontAndStaysDisabled) {
    start(320, 568, false);
    // An empty library registered as the default, with the cache cleared, leaves the console
    // nothing to load its font from.
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, std::make_shared<fw::AssetLibrary>());
    fw::Assets::clearCache();
    Console bare;
    EXPECT_FALSE(bare._format.font.has_value());
    // The layer list built by the bare console also has no font in its format.
    EXPECT_FALSE(bare.get_layerList()->get_textFormat().font.has_value());
    bare._fpsReadText->set_text("FPS: 60");
    // A positive width shows that text still measures with the platform's default font.
    EXPECT_GT(bare._fpsReadText->get_textWidth(), 0);  // the platform's default font
    // Enable stores the key but does not enable a console whose assets were missing.
    bare.enable(cg::TraceCapture::No, Key::P);
    EXPECT_EQ(bare.toggleKey, Key::P);
    EXPECT_FALSE(bare.get_enabled());
    EXPECT_FALSE(onStage(*bare._sprite));
}

TEST_F(ConsoleFixture, EnablingAgainOnlyChangesTheToggleKey) {
    start();
    EXPECT_EQ(console->toggleKey, Key::TILDE);
    // The line count is taken so the next check can show that a second enable writes no new start
    // line.
    size_t lines = console->LOG.size();
    console->enable(cg::TraceCapture::No, Key::P);
    EXPECT_EQ(console->toggleKey, Key::P);
    EXPECT_EQ(console->LOG.size(), lines);
    // After the second enable, tilde no longer pauses and only P does.
    tap(Key::TILDE);
    EXPECT_FALSE(console->get_paused());
    tap(Key::P);
    EXPECT_TRUE(console->get_paused());
}

TEST_F(ConsoleFixture, LayoutAtTheBigWidthThreshold) {
    struct Case {
        int width;
        bool big;
        double fpsPanelWidth;
        double memX;
        int textSize;
        int logLines;
    };
    // The big layout starts at 420 pixels, so 419 is the widest small window and 420 is the
    // narrowest big one: the FPS panel width, the memory field's x, the text size and the log's
    // line count all change there.
    for (const Case& c : {Case{419, false, 180, 84, 8, 59}, Case{420, true, 340, 200, 16, 30}}) {
        SCOPED_TRACE(c.width);
        start(c.width, 568);
        EXPECT_EQ(console->_fpsRead->graphics.getBounds().width, c.fpsPanelWidth);
        EXPECT_EQ(onStage(*console->_fpsInfo), c.big);
        EXPECT_EQ(console->_memReadText->get_x(), c.memX);
        EXPECT_EQ(*console->_logReadText1->get_defaultTextFormat().size, c.textSize);
        // The log height and the details field height do not depend on the layout.
        EXPECT_EQ(console->get_logHeight(), 508);
        EXPECT_EQ(console->get_logLines(), c.logLines);
        EXPECT_EQ(console->_debReadText1->get_height(), 142);
        EXPECT_EQ(rectOf(console->get_logBarGlobal()), (std::vector<double>{8, 64, 16, 500}));
        // The entity panel is placed 100 pixels in from the right edge, so at 419 it sits at 319
        // and at 420 it sits at 320.
        EXPECT_EQ(console->_entRead->get_x(), c.width - 100);
        stop();
    }
}

TEST_F(ConsoleFixture, FormatIsSharedButFieldsKeepTheirOwnCopy) {
    start(420, 568);
    // Each field took the format's values when it was assigned.
    EXPECT_EQ(*console->_entReadText->get_defaultTextFormat().align, "right");
    // At 420 pixels the entity count uses the big text size, 16, but the FPS detail text still
    // uses size 8.
    EXPECT_EQ(*console->_entReadText->get_defaultTextFormat().size, 16);
    EXPECT_EQ(*console->_fpsInfoText0->get_defaultTextFormat().size, 8);
    EXPECT_EQ(*console->_fpsInfoText0->get_defaultTextFormat().color, 0xAAAAAAu);
    EXPECT_EQ(*console->_fpsReadText->get_defaultTextFormat().align, "left");

    // format rewrites and returns one shared TextFormat, which is why the second call returns the
    // same address.
    const fw::TextFormat& f = console->format(12, 0x123456, "center");
    EXPECT_EQ(&f, &console->format(12, 0x123456, "sideways"));
    // An alignment word it does not recognise leaves the previous alignment in place.
    EXPECT_EQ(*f.align, "center");  // an unknown word keeps the alignment
    console->format(12, 0x123456, "");
    // An empty word resets the alignment to left.
    EXPECT_EQ(*f.align, "left");
    EXPECT_EQ(*f.size, 12);
    // The entity field copied the format's values when it was assigned, so rewriting the shared
    // format to size 12 leaves it at 16.
    EXPECT_EQ(*console->_entReadText->get_defaultTextFormat().size, 16);
}

TEST_F(ConsoleFixture, TheBackdropIsTheInvertedLogoAtHalfAlphaAndFollowsResizes) {
    start();
    auto back = console->_back->get_bitmapData();
    ASSERT_TRUE(back);
    // The backdrop bitmap is the window's size in stage pixels, 320 by 568, not the engine's
    // doubled logical size.
    EXPECT_EQ(back->get_width(), 320);
    EXPECT_EQ(back->get_height(), 568);
    // A white pixel of the logo, inverted, becomes black, and is stored with alpha 0x80.
    EXPECT_EQ(back->getPixel32(0, 0), 0x80000000u);  // white inverted, half alpha
    // The logo is white and light grey: under it the scene is dimmed as evenly as elsewhere.
    uint32_t brightest = 0;
    // Every pixel is checked for alpha 0x80 and its brightest channel is tracked, so any part of
    // the logo that stayed bright would push the maximum above 0x20.
    for (int y = 0; y < 568; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t p = back->getPixel32(x, y);
            ASSERT_EQ(p >> 24, 0x80u) << x << ", " << y;
            brightest = std::max({brightest, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
        }
    EXPECT_LE(brightest, 0x20u);
    // The backdrop exists but stays hidden until the console pauses.
    EXPECT_FALSE(console->_back->get_visible());  // only while paused

    // A stage resize disposes the old bitmap and builds one at the new width.
    fw::Lib::stage()->resize(360, 600);
    EXPECT_TRUE(back->isDisposed());
    EXPECT_EQ(console->_back->get_bitmapData()->get_width(), 360);
    // The press zone and the line count keep the values enable gave them.
    EXPECT_EQ(rectOf(console->get_logBarGlobal()), (std::vector<double>{8, 64, 16, 500}));
    EXPECT_EQ(console->get_logLines(), 59);
    // The local bar height of 532 is not changed by the resize either.
    EXPECT_EQ(console->get_logBar().height, 532);
}

// ---- Log, watches and trace ----

TEST_F(ConsoleFixture, LogSplitsLinesAndWritesValuesInTheirStandardForm) {
    // LOG collects lines even before enable, so these cases run without the console on stage.
    start(320, 568, false);  // collecting works before enable
    struct Case {
        std::vector<Json> values;
        std::vector<std::string> lines;
    };
    // Values are joined with single spaces, and JSON null is written as null. Each newline splits
    // the text into separate lines, a trailing newline leaves an empty last line, and a call with
    // no values still adds one empty line. Numbers are written in their short form, so 3.0 becomes
    // 3, 1e21 becomes 1e+21, and 0.1 + 0.2 becomes 0.3.
    const Case cases[] = {
        {{1, nullptr, "x"}, {"1 null x"}},
        {{"a\nb"}, {"a", "b"}},
        {{"end\n"}, {"end", ""}},
        {{}, {""}},
        {{2.5, 3.0, true, 1e21}, {"2.5 3 true 1e+21"}},
        {{0.1 + 0.2}, {"0.3"}},
    };
    for (const Case& c : cases) {
        console->LOG.clear();
        console->log(c.values);
        EXPECT_EQ(console->LOG, c.lines);
    }
    console->LOG.clear();
    // CGR::log forwards its arguments as separate values, so the string and the number are joined
    // by a space.
    CGR::log("via", 7);
    EXPECT_EQ(console->LOG, (std::vector<std::string>{"via 7"}));
}

TEST_F(ConsoleFixture, TheStartLineFollowsEarlierLinesAndTheStripShowsTheNewest) {
    start(320, 568, false);
    CGR::log("before");
    console->enable();
    // enable appends its start line after any lines logged earlier, so earlier lines are kept.
    EXPECT_EQ(console->LOG, (std::vector<std::string>{"before", "-- Cindergrid v2.5.5 --"}));
    CGR::log("newest");
    // The running strip shows only the newest line.
    EXPECT_EQ(console->_logReadText1->get_text(), "newest");
    // In the small layout the strip sits 40 pixels above the bottom of the 568-pixel window, at y
    // 528.
    EXPECT_EQ(console->_logRead->get_y(), 568 - 40);
}

TEST_F(ConsoleFixture, WatchAppendsNamesWithoutChecks) {
    start(320, 568, false);
    CGR::watch("layer");
    CGR::watch("a", "b");
    CGR::watch("layer");
    // The list already holds x and y. Each name is appended as given, so duplicates are kept and a
    // name with no matching field is kept too.
    EXPECT_EQ(console->WATCH_LIST, (std::vector<std::string>{"x", "y", "layer", "a", "b", "layer"}));
}

TEST_F(ConsoleFixture, TraceCaptureSendsTraceLinesToTheLogAndPrintsTheConsoleForm) {
    start(320, 568, false);
    // With TraceCapture::Yes, trace output is routed through the console.
    console->enable(cg::TraceCapture::Yes);
    ::testing::internal::CaptureStdout();
    fw::trace("Piece.cpp", 42, "moved");
    // The captured form drops the file's extension and puts the line number in parentheses, and
    // the same text goes both to stdout and to the log.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Piece(42): moved\n");
    EXPECT_EQ(console->LOG.back(), "Piece(42): moved");
    EXPECT_EQ(console->_logReadText1->get_text(), "Piece(42): moved");

    // Once the console is gone, trace prints the standard line again.
    console.reset();
    // Both the fixture's reference and CGR's reference are dropped, so no console is left to
    // receive trace output.
    CGR::_console.reset();
    ::testing::internal::CaptureStdout();
    fw::trace("Piece.cpp", 43, "later");
    // With no console, trace prints the file name and line number in the colon form.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Piece.cpp:43: later\n");
}

TEST_F(ConsoleFixture, TheFullLogShowsTheScrolledWindowOfLines) {
    start();
    console->set_debug(false);
    tap(Key::TILDE);
    ASSERT_TRUE(console->get_paused());
    console->LOG.clear();
    // Exactly 100 numbered lines are put in place of whatever was logged, so each window of lines
    // can be predicted.
    for (int i = 0; i < 100; ++i) console->LOG.push_back(std::to_string(i));
    auto shown = [&](double scroll) {
        console->set_logScroll(scroll);
        console->updateLog();
        return console->_logReadText1->get_text();
    };
    auto lines = [](int first, int count) {
        std::string s;
        for (int i = first; i < first + count; ++i) s += std::to_string(i) + "\n";
        return s;
    };
    // In the small layout L is 59, so the first shown line can range from 0 up to 100 - 59 = 41.
    const int L = console->get_logLines();  // 59
    EXPECT_EQ(shown(1), lines(100 - L, L));
    // At scroll 0.5 the first shown line is floor(41 * 0.5 + 0.5) = floor(21) = 21.
    EXPECT_EQ(shown(0.5), lines(21, L));  // floor(41 * 0.5 + 0.5)
    EXPECT_EQ(shown(0), lines(0, L));
}

TEST_F(ConsoleFixture, TheScrollBarDragsOnlyWhenThereIsMoreThanFits) {
    start();
    console->set_debug(false);
    tap(Key::TILDE);
    const fw::Rectangle track = console->get_logBarGlobal();
    // With only the start line in the log everything fits, so a drag down the track moves nothing.
    drag(track.x + 8, track.y + 100, track.x + 8, track.get_bottom());
    EXPECT_EQ(console->get_logScroll(), 0);  // too few lines: no handle, no scrolling

    // After 200 more lines the log overflows the window, so the track gets a handle and can
    // scroll.
    for (int i = 0; i < 200; ++i) console->LOG.push_back("line " + std::to_string(i));
    headless->mouseMove(track.x + 8, track.y + 10);
    headless->mouseDown(track.x + 8, track.y + 10);
    frame();
    // A press inside the track starts scrolling on that frame.
    EXPECT_TRUE(console->get_scrolling());
    // While the button is held the pointer may leave the track, and a point below its bottom
    // clamps the scroll at 1.
    headless->mouseMove(200, track.get_bottom() + 50);  // leaving the track keeps scrolling
    frame();
    EXPECT_EQ(console->get_logScroll(), 1);
    headless->mouseMove(200, track.y + track.height / 2);
    frame();
    // The track's vertical midpoint maps to a scroll of exactly 0.5, and x does not matter once
    // scrolling has started.
    EXPECT_DOUBLE_EQ(console->get_logScroll(), 0.5);
    headless->mouseUp(200, track.y + track.height / 2);
    frame();
    EXPECT_FALSE(console->get_scrolling());

    // A press beside the track does not start scrolling.
    click(track.get_right() + 30, track.y + 10);
    EXPECT_DOUBLE_EQ(console->get_logScroll(), 0.5);
}

// ---- Pause, step and play ----

TEST_F(ConsoleFixture, TheToggleKeyPausesAndResumesTheEngine) {
    start();
    EXPECT_FALSE(console->get_paused());
    EXPECT_FALSE(console->_butRead->get_visible());
    tap(Key::TILDE);
    EXPECT_TRUE(console->get_paused());
    // Pausing the console also pauses the engine, and the debug view is the one chosen first.
    EXPECT_TRUE(engine->paused);
    EXPECT_TRUE(console->get_debug());
    EXPECT_TRUE(console->_back->get_visible());
    EXPECT_TRUE(console->_butRead->get_visible());
    EXPECT_TRUE(console->_debRead->get_visible());
    // The debug view shows the backdrop, the button strip, the details panel and the layer list,
    // while the log strip is hidden.
    EXPECT_FALSE(console->_logRead->get_visible());
    EXPECT_TRUE(console->get_layerList()->get_visible());
    int updates = scene->updates;
    frame(5);
    // While paused, five frames run no scene updates.
    EXPECT_EQ(scene->updates, updates);

    tap(Key::TILDE);
    EXPECT_FALSE(console->get_paused());
    EXPECT_FALSE(engine->paused);
    // Resuming empties both the entity list and the selection.
    EXPECT_TRUE(console->ENTITY_LIST.empty());
    EXPECT_TRUE(console->SELECT_LIST.empty());
    frame();
    // Updates resume on the next frame.
    EXPECT_GT(scene->updates, updates);
}

TEST_F(ConsoleFixture, TheLastEngineFrameStaysUnderTheOverlayWhilePaused) {
    start();
    tap(Key::TILDE);
    const int x = fw::toInt(stageX(red)), y = fw::toInt(stageY(red));
    const uint32_t before = headless->frame()->getPixel32(x, y);
    // Moving red by 200 logical pixels moves it 100 stage pixels, which takes it off the sampled
    // point.
    red->x += 200;  // the engine does not render while paused
    frame(2);
    EXPECT_EQ(headless->frame()->getPixel32(x, y), before);
    // stepFrame draws the world itself, so the sampled pixel changes on the next frame even though
    // the engine stays paused.
    console->stepFrame();  // the console renders the world itself
    frame();
    EXPECT_NE(headless->frame()->getPixel32(x, y), before);
}

TEST_F(ConsoleFixture, StepPlayAndPauseButtons) {
    start();  // small layout: the strip sits at x 180
    tap(Key::TILDE);
    // All three buttons lie on the top strip at y 10, 10 to 50 pixels right of the strip's left
    // edge at 180.
    const double y = 10, debugX = 190, playX = 210, stepX = 230;

    int updates = scene->updates;
    int renders = scene->renders;
    click(stepX, y);
    // Each step click runs one scene update and one render, no more.
    EXPECT_EQ(scene->updates, updates + 1);  // exactly one update and render per step
    EXPECT_EQ(scene->renders, renders + 1);
    click(stepX, y);
    EXPECT_EQ(scene->updates, updates + 2);

    // Play unpauses only the engine: the console stays paused, shows its pause button and hides
    // the layer list.
    click(playX, y);  // the engine runs under the paused console
    EXPECT_FALSE(engine->paused);
    EXPECT_TRUE(console->get_paused());
    EXPECT_TRUE(console->_butPause->get_visible());
    EXPECT_FALSE(console->get_layerList()->get_visible());
    updates = scene->updates;
    frame(3);
    // While playing under the paused console, each frame runs one update.
    EXPECT_EQ(scene->updates, updates + 3);
    // The same button, now showing pause, pauses the engine again.
    click(playX, y);
    EXPECT_TRUE(engine->paused);

    // The debug button switches to the full log, which is placed 40 pixels from the top.
    click(debugX, y);  // to the full log
    EXPECT_FALSE(console->get_debug());
    EXPECT_TRUE(console->_logRead->get_visible());
    EXPECT_EQ(console->_logRead->get_y(), 40);
    click(debugX, y);
    EXPECT_TRUE(console->get_debug());

    // Play is pressed before the key, and afterwards both the engine and the console report
    // running.
    click(playX, y);
    tap(Key::TILDE);
    EXPECT_FALSE(engine->paused);
    EXPECT_FALSE(console->get_paused());
}

TEST_F(ConsoleFixture, WhileHiddenTheConsoleDoesNothing) {
    start();
    // hide detaches the sprite, and while hidden the toggle key is ignored.
    console->hide();
    EXPECT_FALSE(onStage(*console->_sprite));
    tap(Key::TILDE);
    EXPECT_FALSE(console->get_paused());
    console->show();
    EXPECT_TRUE(onStage(*console->_sprite));
    tap(Key::TILDE);
    EXPECT_TRUE(console->get_paused());
}

TEST_F(ConsoleFixture, WithoutReadoutsTheRunningGameIsUncoveredAndTheKeyStillPauses) {
    // The game's small window, where the read-outs covered its score and player.
    start(240, 320);
    CGR::log("a line");
    console->hide();
    frame();
    // The frame rendered while the console is hidden is the reference for an uncovered game.
    const auto bare = headless->frame();
    console->show();
    EXPECT_TRUE(console->get_readouts());
    // Turning the read-outs off returns false.
    EXPECT_FALSE(console->set_readouts(false));
    frame();
    int differing = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) differing += headless->frame()->getPixel32(x, y) != bare->getPixel32(x, y);
    EXPECT_EQ(differing, 0);

    // Paused, everything shows: the read-outs, and the full log when that view is chosen.
    tap(Key::TILDE);
    EXPECT_TRUE(engine->paused);
    // Pausing shows the FPS and entity panels even with the read-outs off.
    EXPECT_TRUE(console->_fpsRead->get_visible());
    EXPECT_TRUE(console->_entRead->get_visible());
    console->set_debug(false);
    EXPECT_TRUE(console->_logRead->get_visible());
    tap(Key::TILDE);
    EXPECT_FALSE(engine->paused);
    // After resuming with the read-outs off, the three panels are hidden again.
    for (auto* panel : {console->_fpsRead.get(), console->_entRead.get(), console->_logRead.get()})
        EXPECT_FALSE(panel->get_visible());

    // Turning the read-outs back on shows all three while running; the log panel is among them
    // because the full-log choice made above is still in effect.
    console->set_readouts(true);
    for (auto* panel : {console->_fpsRead.get(), console->_entRead.get(), console->_logRead.get()})
        EXPECT_TRUE(panel->get_visible());
}

TEST_F(ConsoleFixture, TheLayerPanelStaysBelowTheTopStripAndInsideTheWindow) {
    struct Case {
        int width, height;
        double x, y;
    };
    // Centred on the right where it fits (the phone and wider); else moved in.
    for (const Case& c : {Case{240, 320, 0, 20}, Case{320, 568, 50, 84}, Case{640, 568, 370, 84}}) {
        SCOPED_TRACE(c.width);
        start(c.width, c.height);
        tap(Key::TILDE);
        EXPECT_EQ(console->get_layerList()->get_x(), c.x);
        EXPECT_EQ(console->get_layerList()->get_y(), c.y);
        stop();
    }
}

// ---- Selection, dragging and panning ----

TEST_F(ConsoleFixture, ABandSelectsTheEntitiesWhoseMarkersItMeets) {
    start();
    tap(Key::TILDE);
    // All three boxes are on screen, so each gets a marker to select by.
    ASSERT_EQ(console->SCREEN_LIST.size(), 3u);
    // Around red only, then the same band drawn backwards.
    drag(stageX(red) - 10, stageY(red) - 10, stageX(red) + 10, stageY(red) + 10);
    EXPECT_EQ(console->SELECT_LIST, (std::vector<cg::EntityPtr>{red}));
    EXPECT_FALSE(console->get_selecting());
    // A band drawn from bottom-right to top-left selects green in the same way.
    drag(stageX(green) + 10, stageY(green) + 10, stageX(green) - 10, stageY(green) - 10);
    EXPECT_EQ(console->SELECT_LIST, (std::vector<cg::EntityPtr>{green}));
    // A click on a marker selects it; a click on empty space clears.
    click(stageX(blue) + 2, stageY(blue) - 2);
    EXPECT_EQ(console->SELECT_LIST, (std::vector<cg::EntityPtr>{blue}));
    // At stage (300, 400) there is no marker (red, green and blue sit near (60, 200), (280, 350)
    // and (120, 300)), so the selection is cleared.
    click(300, 400);
    EXPECT_TRUE(console->SELECT_LIST.empty());
}

TEST_F(ConsoleFixture, APressAndItsReleaseInOneFrameEndWhatThePressStarted) {
    start();
    tap(Key::TILDE);
    // After each quick click the pointer moves on with no button held: nothing may follow it.
    auto moveOn = [&] {
        headless->mouseMove(140, 340);
        frame(2);
    };
    click(stageX(red), stageY(red));
    ASSERT_EQ(console->SELECT_LIST, (std::vector<cg::EntityPtr>{red}));
    const double rx = red->x, ry = red->y;
    keyDown(Key::SHIFT);
    // A Shift press with a selection starts a drag, and its release in the same frame must end it.
    quickClick(100, 300);  // with a selection: a drag
    EXPECT_FALSE(console->get_dragging());
    moveOn();
    EXPECT_EQ(red->x, rx);
    EXPECT_EQ(red->y, ry);
    console->SELECT_LIST.clear();
    // With the selection cleared, the same Shift press starts a pan, which must end with the
    // camera still at the origin.
    quickClick(100, 300);  // without one: a pan
    EXPECT_FALSE(console->get_panning());
    moveOn();
    EXPECT_EQ(CGR::camera->x, 0);
    EXPECT_EQ(CGR::camera->y, 0);
    keyUp(Key::SHIFT);
    frame();
    // Without Shift the press starts a band, and the same-frame release must both select green and
    // clear the band's drawing.
    quickClick(stageX(green), stageY(green));  // a band
    EXPECT_EQ(console->SELECT_LIST, (std::vector<cg::EntityPtr>{green}));
    EXPECT_FALSE(console->get_selecting());
    moveOn();
    EXPECT_TRUE(console->_entSelect->graphics.get_commands().empty());
}

TEST_F(ConsoleFixture, CtrlTogglesEntitiesInAndOutOfTheSelection) {
    start();
    tap(Key::TILDE);
    click(stageX(red), stageY(red));
    keyDown(Key::CONTROL);
    click(stageX(green), stageY(green));
    // A Ctrl click adds green and keeps the existing order, with red first.
    EXPECT_EQ(console->SELECT_LIST, (std::vector<cg::EntityPtr>{red, green}));
    click(stageX(red), stageY(red));
    // A Ctrl click on a selected entity removes it from the selection.
    EXPECT_EQ(console->SELECT_LIST, (std::vector<cg::EntityPtr>{green}));
    keyUp(Key::CONTROL);
    frame();
}

TEST_F(ConsoleFixture, ASelectsEverythingOnScreenAndASecondAClears) {
    start();
    tap(Key::TILDE);
    click(stageX(red), stageY(red));
    tap(Key::A);
    // A selects all three screen entities, replacing the single selection.
    EXPECT_EQ(console->SELECT_LIST.size(), 3u);
    tap(Key::A);
    EXPECT_TRUE(console->SELECT_LIST.empty());
}

TEST_F(ConsoleFixture, PressesOnTheTopStripTheDebugPanelOrALayerRowStartNothing) {
    start();
    tap(Key::TILDE);
    click(stageX(red), stageY(red));
    ASSERT_EQ(console->SELECT_LIST.size(), 1u);
    // None of these presses, on the top strip, on the bottom-left details panel or on a layer row,
    // reaches the selection logic, so red stays the only entity selected.
    click(150, 10);                                   // top strip
    click(5, 568 - 5);                                // debug panel
    auto panel = console->get_layerList();
    click(panel->get_x() + 100, panel->get_y() + 15);  // a layer row
    EXPECT_EQ(console->SELECT_LIST.size(), 1u);
    // A second press on the same row also leaves the selection as it is.
    click(panel->get_x() + 100, panel->get_y() + 15);  // and back
    EXPECT_EQ(console->SELECT_LIST.size(), 1u);
    EXPECT_FALSE(console->get_selecting());
}

TEST_F(ConsoleFixture, ShiftDragsTheSelectionInLogicalPixels) {
    start();
    tap(Key::TILDE);
    // The camera is moved so the drag check can show it stays put while the selection moves.
    CGR::camera->x = 100;
    green->followCamera = true;
    green->x = 300;  // on screen at the same place as before
    tap(Key::A);
    click(stageX(red), stageY(red));
    keyDown(Key::CONTROL);
    click(stageX(green), stageY(green));
    keyUp(Key::CONTROL);
    ASSERT_EQ(console->SELECT_LIST.size(), 2u);
    const double rx = red->x, ry = red->y, gx = green->x;
    keyDown(Key::SHIFT);
    // At SCALE 2, a drag of 5 and 3 stage pixels moves each selected entity 10 and 6 logical
    // pixels.
    drag(20, 300, 25, 303);  // 5 and 3 stage pixels: 10 and 6 logical pixels
    keyUp(Key::SHIFT);
    frame();
    EXPECT_EQ(red->x, rx + 10);
    EXPECT_EQ(red->y, ry + 6);
    // For a followCamera entity the stored x moves by the same 10.
    EXPECT_EQ(green->x, gx + 10);  // the stored offset from the camera moves the same
    EXPECT_FALSE(console->get_dragging());
    // Dragging a selection never pans the camera.
    EXPECT_EQ(CGR::camera->x, 100);
}

TEST_F(ConsoleFixture, ShiftWithNothingSelectedPansAgainstThePointer) {
    start();
    tap(Key::TILDE);
    keyDown(Key::SHIFT);
    headless->mouseMove(20, 300);
    headless->mouseDown(20, 300);
    frame();
    // The pointer moves 10 stage pixels right, so the camera moves 20 logical pixels left, against
    // the pointer.
    headless->mouseMove(30, 300);
    frame();
    EXPECT_EQ(CGR::camera->x, -20);
    // The release step still pans.
    headless->mouseMove(30, 295);
    headless->mouseUp(30, 295);
    frame();
    EXPECT_EQ(CGR::camera->x, -20);
    EXPECT_EQ(CGR::camera->y, 10);
    EXPECT_FALSE(console->get_panning());
    keyUp(Key::SHIFT);
    frame();
}

TEST_F(ConsoleFixture, ShiftArrowsPanPerStepOrNudgePerPress) {
    start();
    tap(Key::TILDE);
    keyDown(Key::SHIFT);
    keyDown(Key::RIGHT);
    frame(3);
    // With nothing selected, Shift plus a held arrow pans the camera by one logical pixel on each
    // frame it is held, so three frames move it 3.
    EXPECT_EQ(CGR::camera->x, 3);  // one pixel per step while held
    keyUp(Key::RIGHT);
    frame();
    // With Shift held and nothing selected, a press pans instead of selecting.
    click(stageX(red), stageY(red));  // Shift held: a press with nothing selected pans instead
    EXPECT_TRUE(console->SELECT_LIST.empty());
    keyUp(Key::SHIFT);
    frame();
    click(stageX(red), stageY(red));
    ASSERT_EQ(console->SELECT_LIST.size(), 1u);
    const double x = red->x, y = red->y;
    keyDown(Key::SHIFT);
    keyDown(Key::DOWN);
    frame(3);
    // With a selection, a held arrow nudges it once per press, not once per frame, so three frames
    // move red by 1.
    EXPECT_EQ(red->y, y + 1);  // once per press
    keyUp(Key::DOWN);
    frame();
    tap(Key::LEFT);
    EXPECT_EQ(red->x, x - 1);
    keyUp(Key::SHIFT);
    frame();
}

// ---- Read-outs and the overlay ----

TEST_F(ConsoleFixture, AtThePhoneWidthTheMemoryAndTheEntityCountClearTheirNeighbours) {
    start(320, 568);
    // 129373307 bytes divided by 1048576 is about 123.379, which is written rounded to two places
    // as 123.38MB, with no label in the small layout.
    fw::System::setMemoryProbe([] { return int32_t{129373307}; });
    // Pausing shows the button strip, so the entity count is checked against a strip that is
    // actually on screen.
    tap(Key::TILDE);  // paused: the button strip is shown
    console->updateFPSRead();
    console->updateEntityCount();
    ASSERT_EQ(console->_memReadText->get_text(), "123.38MB");
    // Where the texts end and start (a field has a 2-pixel gutter and is wider than its text),
    // against the panels' backgrounds.
    auto backRight = [](const fw::Sprite& panel) {
        return panel.get_x() + panel.graphics.getBounds().get_right();
    };
    const fw::TextField& mem = *console->_memReadText;
    // The memory text ends at the panel's x plus the field's x, plus the 2-pixel gutter, plus the
    // text width, and that end must not pass the right edge of the FPS panel's background.
    const double memEnd = console->_fpsRead->get_x() + mem.get_x() + 2 + mem.get_textWidth();
    EXPECT_LE(memEnd, backRight(*console->_fpsRead));
    const fw::TextField& count = *console->_entReadText;  // right-aligned
    // The entity count is right-aligned, so its text starts at the field's right edge minus the
    // gutter and the text width, and that start must not fall left of the button strip's
    // background.
    const double countStart =
        console->_entRead->get_x() + count.get_x() + count.get_width() - 2 - count.get_textWidth();
    EXPECT_GE(countStart, backRight(*console->_butRead));
    // The panels stay where they are.
    EXPECT_EQ(console->_memReadText->get_x(), 84);
    EXPECT_EQ(console->_butRead->get_x(), 180);
    EXPECT_EQ(console->_entRead->get_x(), 220);
}

TEST_F(ConsoleFixture, ReadOutsWriteTheirNumbers) {
    start(420, 568);
    frame();
    // The fixture's probe returns 1572864 bytes, which is 1.5MB, and the big layout prefixes it
    // with "Mem: ".
    EXPECT_EQ(console->_memReadText->get_text(), "Mem: 1.5MB");
    EXPECT_EQ(console->_entReadText->get_text(), "3 Entities");
    EXPECT_EQ(console->_fpsReadText->get_text().rfind("FPS: ", 0), 0u);
    EXPECT_NE(console->_fpsInfoText0->get_text().find("ms\nRender: "), std::string::npos);
    EXPECT_NE(console->_fpsInfoText1->get_text().find("ms\nGame: "), std::string::npos);
    // 1048576 bytes is written as 1MB, with no trailing decimals.
    fw::System::setMemoryProbe([] { return int32_t{1048576}; });
    console->updateFPSRead();
    EXPECT_EQ(console->_memReadText->get_text(), "Mem: 1MB");
    stop();
    start(320, 568);
    console->updateFPSRead();
    // The small layout writes the same value without the label.
    EXPECT_EQ(console->_memReadText->get_text(), "1.5MB");
}

TEST_F(ConsoleFixture, TheDetailsPanelShowsTheWatchedFieldsOfOneEntity) {
    start();
    // "nothing" names no field, so it is left out of the entity's lines.
    CGR::watch("layer", "nothing", "followCamera");
    tap(Key::TILDE);
    CGR::camera->x = 10;
    red->followCamera = true;
    // red follows the camera, and the panel shows its stored x of 110.5 as it is.
    red->x = 110.5;
    headless->mouseMove(50, 60);
    click(stageX(red), stageY(red));
    ASSERT_EQ(console->SELECT_LIST.size(), 1u);
    // The mouse is written in logical pixels: twice the stage point, plus the camera's x.
    EXPECT_EQ(console->_debReadText1->get_text(),
              "Mouse: " + std::to_string(fw::toInt(stageX(red) * 2 + 10)) + ", " +
                  std::to_string(fw::toInt(stageY(red) * 2)) +
                  "\nCamera: 10, 0\n\n- Entity -\n\nx: 110.5\ny: 400\nlayer: 0\nfollowCamera: true");
    tap(Key::A);
    const std::string text = console->_debReadText1->get_text();
    // With more than one entity selected, the details give only a count in place of the watched
    // fields.
    EXPECT_EQ(text.substr(text.find("\n\n")), "\n\nSelected: 3");
}

TEST_F(ConsoleFixture, TheOverlayDrawsBoxesMasksAndOrigins) {
    start();
    tap(Key::TILDE);
    auto count = [&](fw::GraphicsCommand::Kind kind, uint32_t color) {
        int n = 0;
        for (const auto& c : console->_entScreen->graphics.get_commands())
            if (c.kind == kind && c.color == color && c.thickness == 1) ++n;
        return n;
    };
    EXPECT_EQ(count(fw::GraphicsCommand::LINE_STYLE, 0xFF0000), 3);  // boxes
    EXPECT_EQ(count(fw::GraphicsCommand::LINE_STYLE, 0x00FF00), 3);  // origins
    // Only blue was given a mask of its own, so only one mask outline is drawn.
    EXPECT_EQ(count(fw::GraphicsCommand::LINE_STYLE, 0x0000FF), 1);  // blue's own mask
    console->set_debugDraw(false);
    // Turning debug drawing off removes the mask outline but keeps all three entities in the
    // screen list.
    EXPECT_EQ(count(fw::GraphicsCommand::LINE_STYLE, 0x0000FF), 0);
    EXPECT_EQ(console->SCREEN_LIST.size(), 3u);
    click(stageX(red), stageY(red));
    // The selected entity's box and origin are drawn in white, which gives two white line styles.
    EXPECT_EQ(count(fw::GraphicsCommand::LINE_STYLE, 0xFFFFFF), 2);  // selected box and origin
}

TEST_F(ConsoleFixture, WithoutAnyEntityOrSceneTheListsAreEmpty) {
    start();
    tap(Key::TILDE);
    scene->removeAll();
    // removeAll is applied only when the engine next runs, so the step is needed before the lists
    // can come back empty.
    console->stepFrame();  // the engine applies the removals; the console fetches anew
    EXPECT_TRUE(console->ENTITY_LIST.empty());
    EXPECT_TRUE(console->SCREEN_LIST.empty());
    // The layers seen before stay in the layer map, each with a count of 0.
    EXPECT_EQ(console->LAYER_LIST, (std::map<int32_t, int32_t>{{0, 0}, {1, 0}}));
    console->updateEntityCount();
    EXPECT_EQ(console->_entReadText->get_text(), "0 Entities");

    // No engine, so no current scene.
    cg::Engine* saved = CGR::engine;
    // Clearing the engine pointer leaves CGR with no current scene, and the three calls below must
    // then leave the lists empty and the count at zero.
    CGR::engine = nullptr;
    EXPECT_EQ(CGR::get_scene(), nullptr);
    console->updateEntityLists(true);
    console->updateEntityCount();
    console->renderEntities();
    CGR::engine = saved;
    EXPECT_TRUE(console->ENTITY_LIST.empty());
    EXPECT_TRUE(console->SCREEN_LIST.empty());
    EXPECT_EQ(console->_entReadText->get_text(), "0 Entities");
}
