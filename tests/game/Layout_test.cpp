// The top of the game view: "tap to pause" (or the best score), the pause brackets, the score or
// the combo lines and the board's top row each keep their own space, in every palette, while
// playing with a long score, at the biggest combo and at game over with a new best. Boxes are
// the drawn pixels (the ink) of each text and image, so a font's tall ascent cannot hide an
// overlap; the title's large captions are checked for centring and room in their buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/Palette.hpp"
#include "platform/Assets.hpp"
#include "platform/display/BitmapData.hpp"
#include "game/ui/Button.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Game;

struct Box {
    std::string name;
    double left = 0, top = 0, right = 0, bottom = 0;  // world pixels, right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};

bool overlap(const Box& a, const Box& b) {
    return !a.empty() && !b.empty() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << b.name << " [" << b.left << ", " << b.top << " .. " << b.right << ", " << b.bottom << ")";
}

// The ink of an image drawn with its top left at (x, y) (origin already taken off), columns
// limited to [fromCol, toCol) of its source rectangle. An image drawn from an atlas is read from
// its file.
Box ink(const std::string& name, const cg::Image& img, double x, double y, int fromCol = 0, int toCol = 1 << 30,
        const std::string& file = "") {
    const auto src = img.get_source() ? img.get_source() : fw::Assets::getBitmapData(nb::Main::graphic(file));
    const auto rect = img.get_clipRect();
    const int rx = img.get_source() ? static_cast<int>(rect->x) : 0, ry = img.get_source() ? static_cast<int>(rect->y) : 0;
    const int rw = static_cast<int>(rect->width), rh = static_cast<int>(rect->height);
    int l = rw, t = rh, r = -1, b = -1;
    for (int j = 0; j < rh; ++j)
        for (int i = std::max(0, fromCol); i < std::min(rw, toCol); ++i)
            if (src->getPixel32(rx + i, ry + j) >> 24) {
                l = std::min(l, i), r = std::max(r, i), t = std::min(t, j), b = std::max(b, j);
            }
    if (r < 0) return {name};
    const double sx = img.scaleX * img.get_scale(), sy = img.scaleY * img.get_scale();
    return {name, x + l * sx, y + t * sy, x + (r + 1) * sx, y + (b + 1) * sy};
}

Box textInk(const std::string& name, const cg::Text& t) {
    return t.get_visible() && t.get_alpha() > 0 ? ink(name, t, t.x - t.originX, t.y - t.originY) : Box{name};
}

class LayoutTest : public ::testing::Test {
protected:
    Game game;
    nb::MainScene& s = game.scene();

    // The art around the texts does not move: read once.
    std::vector<Box> art;

    // Everything at the top of the game view that can be shown now.
    std::vector<Box> top() {
        if (art.empty()) {
            const auto& pause = *s.pauseButton->normalImage;
            const double px = s.pauseButton->x - pause.originX, py = s.pauseButton->y - pause.originY;
            const int half = pause.get_width() / 2;
            art.push_back(ink("left bracket", pause, px, py, 0, half, "pause_button.png"));
            art.push_back(ink("right bracket", pause, px, py, half, 1 << 30, "pause_button.png"));
            art.push_back(ink("cat head", *s.head1, s.head1->x, s.head1->y, 0, 1 << 30, "head_cat.png"));
            art.push_back(ink("bear head", *s.head2, s.head2->x, s.head2->y, 0, 1 << 30, "head_bear.png"));
            art.push_back({"board", s.gridOriginX, s.gridOriginY, s.gridXMax, s.gridYMax});
        }
        std::vector<Box> out;
        out.push_back(textInk("tap to pause", *s.tapToPauseText));
        out.push_back(textInk("score", *s.scoreText));
        out.push_back(textInk("score shadow", *s.scoreTextShadow));
        out.push_back(textInk("combo", *s.comboText));
        out.push_back(textInk("combo shadow", *s.comboTextShadow));
        out.insert(out.end(), art.begin(), art.end());
        return out;
    }

    void expectApart(const std::string& state) {
        const auto boxes = top();
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                // The score and its own shadow, the combo and its own shadow, may touch.
                if (boxes[j].name == boxes[i].name + " shadow") continue;
                EXPECT_FALSE(overlap(boxes[i], boxes[j]))
                    << state << " palette " << nb::Main::palette << ": " << boxes[i] << " / " << boxes[j];
            }
        // The number shown between the brackets stays between them.
        for (const char* name : {"score", "combo"}) {
            const auto& b = *std::find_if(boxes.begin(), boxes.end(), [&](const Box& x) { return x.name == name; });
            if (b.empty()) continue;
            EXPECT_GE(b.left, boxes[5].right) << state << ": " << b;
            EXPECT_LE(b.right, boxes[6].left) << state << ": " << b;
            EXPECT_GE(b.top, boxes[5].top) << state << ": " << b;
            EXPECT_LE(b.bottom, boxes[5].bottom) << state << ": " << b;
        }
    }

    void inEveryPalette(const std::string& state) {
        for (int p = 0; p < static_cast<int>(nb::PALETTES.size()); ++p) {
            nb::Main::palette = p;
            nb::Main::updatePalette();
            s.updateEntityColors();
            game.step();
            expectApart(state);
            if (HasFailure()) return;
        }
    }
};

TEST_F(LayoutTest, TopOfTheGameViewKeepsEachThingApart) {
    // Playing: a short score and one long enough to shrink.
    s.score = 7;
    game.step();
    expectApart("score 7");
    s.score = 12345;
    game.step();
    inEveryPalette("score 12345");

    // A full board is 18 pieces: the longest combo lines there can be.
    s.comboList.push_back(18);
    s.updateScore(false, false);
    game.step();
    ASSERT_EQ(s.comboText->get_text(), "18 combo\n+324");
    ASSERT_EQ(s.scoreText->get_alpha(), 0);
    inEveryPalette("combo");

    // Game over with a new best: the previous best replaces "tap to pause".
    s.previousHighScore = 99999;
    s.score = 123456;
    s.gameOver();
    game.step(30);
    ASSERT_EQ(s.tapToPauseText->get_text(), "previous best: 99999");
    inEveryPalette("game over");
}

TEST_F(LayoutTest, LargeCaptionsAreCentredWithRoomOnBothSides) {
    for (const auto* button : {s.titleNewGameButton.get(), s.titleResumeGameButton.get()}) {
        const auto& face = *button->normalImage;
        const auto& caption = *button->overlayText;
        const Box f = ink("face", face, -face.originX, -face.originY, 0, 1 << 30,
                           button == s.titleNewGameButton.get() ? "new_game_button.png" : "resume_button.png");
        const Box c = ink(caption.get_text(), caption, -caption.originX, -caption.originY);
        const double left = c.left - f.left, right = f.right - c.right;
        EXPECT_NEAR(left, right, 4) << c;
        EXPECT_GE(std::min(left, right), 0.1 * (f.right - f.left)) << c;
        const double up = c.top - f.top, down = f.bottom - c.bottom;
        EXPECT_GE(std::min(up, down), 0.1 * (f.bottom - f.top)) << c;
    }
}

} // namespace
