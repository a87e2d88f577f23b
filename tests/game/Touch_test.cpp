// The game played with a finger only: the first finger drives the pointer, so a drag onto the
// board and a tap to clear give exactly what the mouse gives.
#include <gtest/gtest.h>

#include "game/pieces/Piece.hpp"
#include "support/TempDir.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Game;
using nb::MainScene;
using nb::Piece;

struct Outcome {
    double placedX = 0, placedY = 0;
    bool played = false;
    int flipCountdown = 0;
    int score = 0;
    bool operator==(const Outcome&) const = default;
};

// One drag of the vertical tray piece onto column 2, row 3, then a tap on a matched pair.
Outcome play(bool byTouch) {
    testsupport::TempDir dir("numbrook-touch-");
    testsupport::spit(dir.file(gametest::saveFileName()), R"({"hasSeenTutorial":true})");
    Game g({.dataDir = dir.path().string(), .touch = byTouch, .startFrames = 0});
    g.frames(3);
    MainScene& s = g.scene();
    cg::CGR::set_randomSeed(7);
    s.reset(true);
    s.moveToGame();
    g.until([&] { return !s.cameraTween->active; });
    g.frames(40);

    auto down = [&](double x, double y) {
        if (byTouch) g.backend().touchBegin(Game::shownX(x), Game::shownY(y));
        else g.backend().mouseDown(Game::shownX(x), Game::shownY(y));
    };
    auto move = [&](double x, double y) {
        if (byTouch) g.backend().touchMove(Game::shownX(x), Game::shownY(y));
        else g.backend().mouseMove(Game::shownX(x), Game::shownY(y));
    };
    auto up = [&](double x, double y) {
        if (byTouch) g.backend().touchEnd(Game::shownX(x), Game::shownY(y));
        else g.backend().mouseUp(Game::shownX(x), Game::shownY(y));
    };

    auto piece = s.vPiece;
    const double x0 = piece->x + 30, y0 = piece->y + 30;
    const double x1 = s.gridOriginX + 2 * s.cellWidth + 30, y1 = s.gridOriginY + 3 * s.cellHeight + 30;
    if (!byTouch) move(x0, y0);
    down(x0, y0);
    g.frames(1);
    for (int i = 1; i <= 6; ++i) {
        move(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6);
        g.frames(1);
    }
    up(x1, y1);
    g.frames(20);

    Outcome out;
    out.placedX = piece->x;
    out.placedY = piece->y;
    out.played = piece->hasBeenPlayed;
    out.flipCountdown = s.flipCountdown;

    // Two played pieces whose four numbers all match: one tap clears both.
    auto a = std::make_shared<Piece>(s.gridOriginX, s.gridOriginY, true, 1, 2);
    auto b = std::make_shared<Piece>(s.gridOriginX + s.cellWidth, s.gridOriginY, true, 2, 3);
    for (const auto& p : {a, b}) {
        p->hasBeenPlayed = true;
        s.add(p);
    }
    g.frames(3);
    s.updateBoard(false);
    const double tx = a->x + 40, ty = a->y + 40;
    if (!byTouch) move(tx, ty);
    down(tx, ty);
    g.frames(2);
    up(tx, ty);
    g.until([&] { return s.score > 0; }, 240);
    out.score = s.score;
    return out;
}

TEST(TouchTest, AFingerPlaysExactlyAsTheMouse) {
    const Outcome mouse = play(false);
    const Outcome touch = play(true);
    EXPECT_TRUE(mouse.played);
    EXPECT_EQ(mouse.score, 4);
    EXPECT_EQ(touch, mouse);
}

} // namespace
