// The console's layer panel: rows per layer with entities in ascending order, the masks row,
// toggling layers and masks by clicks anywhere on a row, and the icons decoded once.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "ConsoleTestSupport.hpp"
#include "engine/debug/LayerLabel.hpp"
#include "engine/debug/LayerList.hpp"
#include "engine/debug/MaskLabel.hpp"
#include "platform/display/Bitmap.hpp"
#include "platform/text/TextField.hpp"

using cg::CGR;
using cg::Key;
using cg::LayerList;
using consoletest::ConsoleFixture;

namespace {

// The rows as (text, y), top to bottom, the masks row last.
std::vector<std::pair<std::string, double>> rows(const LayerList& list) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& child : list.children())
        if (auto row = std::dynamic_pointer_cast<cg::VisibleLabel>(child))
            out.emplace_back(row->label->get_text(), row->get_y());
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

} // namespace

TEST_F(ConsoleFixture, RowsListLayersWithEntitiesInAscendingOrder) {
    start(320, 568, false);
    LayerList list;
    using Rows = std::vector<std::pair<std::string, double>>;
    struct Case {
        std::map<int32_t, int32_t> layers;
        Rows expected;
    };
    const Case cases[] = {
        {{{-1, 2}, {0, 0}, {3, 5}}, {{"Layer -1 [2]", 5}, {"Layer 3 [5]", 25}, {"Masks", 45}}},
        {{{0, 0}}, {{"Masks", 5}}},
        // Far-apart layers sort by comparison, not by a difference that would overflow.
        {{{INT_MAX, 1}, {INT_MIN, 1}, {0, 1}},
         {{"Layer -2147483648 [1]", 5}, {"Layer 0 [1]", 25}, {"Layer 2147483647 [1]", 45}, {"Masks", 65}}},
    };
    for (const Case& c : cases) {
        list.set(c.layers);
        EXPECT_EQ(rows(list), c.expected);
    }
    EXPECT_EQ(list.layerSort(INT_MIN, INT_MAX), -1);
    EXPECT_EQ(list.layerSort(INT_MAX, INT_MIN), 1);
    EXPECT_EQ(list.layerSort(4, 4), 0);
}

TEST_F(ConsoleFixture, RowsThatDoNotFitThePanelAreClipped) {
    start(320, 568, false);
    LayerList list(250, 100);
    std::map<int32_t, int32_t> layers;
    for (int i = 0; i < 10; ++i) layers[i] = 1;
    list.set(layers);
    EXPECT_EQ(list.get_width(), 250);
    EXPECT_EQ(list.get_height(), 100);
    EXPECT_TRUE(list.get_labels().at(3)->get_visible());   // 65..85
    EXPECT_FALSE(list.get_labels().at(4)->get_visible());  // 85..105
    EXPECT_FALSE(list.get_maskLabel()->get_visible());
}

TEST_F(ConsoleFixture, TheConsoleFeedsThePanelItsLayerCounts) {
    start();
    tap(Key::TILDE);
    auto panel = console->get_layerList();
    EXPECT_EQ(rows(*panel), (std::vector<std::pair<std::string, double>>{
                                {"Layer 0 [1]", 5}, {"Layer 1 [2]", 25}, {"Masks", 45}}));
    EXPECT_EQ(panel->get_x(), 320 - 250 - 20);
    EXPECT_EQ(panel->get_y(), (568 - 400) / 2);
}

TEST_F(ConsoleFixture, AClickAnywhereOnALayerRowHidesAndShowsTheLayer) {
    start();
    tap(Key::TILDE);
    click(stageX(red), stageY(red));
    ASSERT_EQ(console->SELECT_LIST.size(), 1u);
    auto panel = console->get_layerList();
    const double rowY = panel->get_y() + 25 + 10;  // layer 1
    struct Where {
        const char* name;
        double x;
    };
    // On the icon, on the text, and on the empty part of the row.
    for (const Where& w : {Where{"icon", 6 + 10}, Where{"text", 6 + 30}, Where{"empty", 6 + 177}}) {
        SCOPED_TRACE(w.name);
        int renders = scene->renders;
        click(panel->get_x() + w.x, rowY);
        EXPECT_FALSE(scene->layerVisible(1));
        EXPECT_EQ(console->SCREEN_LIST, (std::vector<cg::EntityPtr>{red}));
        auto row = panel->get_labels().at(1);
        EXPECT_FALSE(row->display);
        EXPECT_EQ(row->inactive->get_parent(), row.get());
        EXPECT_EQ(row->active->get_parent(), nullptr);
        EXPECT_EQ(scene->renders, renders + 1);  // the console rendered the world once
        click(panel->get_x() + w.x, rowY);
        EXPECT_TRUE(scene->layerVisible(1));
        EXPECT_EQ(console->SCREEN_LIST.size(), 3u);
    }
    // The row clicks neither cleared the selection nor started a band.
    EXPECT_EQ(console->SELECT_LIST, (std::vector<cg::EntityPtr>{red}));
}

TEST_F(ConsoleFixture, TheMasksRowSwitchesMaskOutlines) {
    start();
    tap(Key::TILDE);
    auto panel = console->get_layerList();
    click(panel->get_x() + 40, panel->get_y() + 45 + 10);
    EXPECT_FALSE(console->debugDraw);
    EXPECT_FALSE(panel->get_maskLabel()->display);
    EXPECT_EQ(console->SCREEN_LIST.size(), 3u);
    click(panel->get_x() + 40, panel->get_y() + 45 + 10);
    EXPECT_TRUE(console->debugDraw);
}

TEST_F(ConsoleFixture, AClickOnMasksLeavesTheStepsKeysToActOnce) {
    start();
    tap(Key::TILDE);
    auto panel = console->get_layerList();
    const double x = panel->get_x() + 40, y = panel->get_y() + 45 + 10;
    // A key pressed in the frame of the click (which comes with the release).
    auto clickWith = [&](int code) {
        headless->mouseMove(x, y);
        headless->mouseDown(x, y);
        frame();
        keyDown(code);
        headless->mouseUp(x, y);
        frame();
        keyUp(code);
        frame();
    };
    clickWith(Key::A);
    EXPECT_FALSE(console->debugDraw);
    EXPECT_EQ(console->SELECT_LIST.size(), 3u);  // selected once, not selected and cleared
    clickWith(Key::TILDE);
    EXPECT_TRUE(console->debugDraw);
    EXPECT_FALSE(console->get_paused());  // resumed once, not resumed and paused again
    EXPECT_FALSE(engine->paused);
}

TEST_F(ConsoleFixture, SettingARowToItsOwnValueChangesNothing) {
    start(320, 568, false);
    cg::LayerLabel row(2, fw::TextFormat());
    EXPECT_EQ(row.label->get_text(), "Layer 2 [0]");
    auto icon = row.active;
    row.set_display(true);
    EXPECT_EQ(row.active, icon);
    EXPECT_EQ(row.active->get_parent(), &row);
    EXPECT_EQ(row.inactive->get_parent(), nullptr);
}

TEST_F(ConsoleFixture, RowIconsAreDecodedOnce) {
    start(320, 568, false);
    cg::LayerLabel a(1, fw::TextFormat());
    cg::LayerLabel b(2, fw::TextFormat());
    ASSERT_TRUE(a.active->get_bitmapData());
    EXPECT_EQ(a.active->get_bitmapData(), b.active->get_bitmapData());
    EXPECT_EQ(a.inactive->get_bitmapData(), b.inactive->get_bitmapData());
    EXPECT_EQ(a.active->get_bitmapData()->get_width(), 20);
}
