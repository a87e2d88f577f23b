#pragma once
// The leaderboard screen's layout check, shared by its tests with and without a server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/Text.hpp"
#include "game/main/LeaderboardScreen.hpp"
#include "game/ui/Button.hpp"
#include "tests/game/GameHarness.hpp"

namespace gametest {

// Every text and button the screen shows lies on the screen, and none meets another. A text's
// box is its line without the font's spare room above and below (the middle 60 %).
inline void expectOnScreen(Game& g) {
    const nb::LeaderboardScreen& b = *g.scene().leaderboardScreen;
    const double l = b.left(), t = b.top(), r = l + cg::CGR::width, bottom = t + nb::Main::screenHeight;
    struct Box {
        std::string name;
        double left, top, right, bottom;
    };
    std::vector<Box> boxes;
    auto text = [&](const std::shared_ptr<cg::Text>& x) {
        if (x->get_text().empty()) return;
        boxes.push_back({x->get_text(), x->x, x->y + x->textHeight * 0.2, x->x + x->textWidth, x->y + x->textHeight * 0.8});
    };
    for (const auto* rows : {&b.topRows, &b.aroundRows})
        for (const auto& row : *rows)
            for (const auto& x : {row.rank, row.name, row.score}) text(x);
    for (const auto& x : {b.statusLine, b.heading, b.nameLine}) text(x);
    for (const auto& button : b.buttons())
        if (button->visible)
            boxes.push_back({"a button", button->x - button->width / 2.0, button->y - button->height / 2.0,
                             button->x + button->width / 2.0, button->y + button->height / 2.0});
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& a = boxes[i];
        EXPECT_TRUE(a.left >= l && a.right <= r && a.top >= t && a.bottom <= bottom) << a.name << " is off the screen";
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& o = boxes[j];
            EXPECT_FALSE(a.left < o.right && o.left < a.right && a.top < o.bottom && o.top < a.bottom)
                << a.name << " meets " << o.name;
        }
    }
}

} // namespace gametest
