// Building the game view: board geometry and dots, banners, texts, buttons, mascots and arms.
#include "engine/CGR.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/graphics/Text.hpp"
#include "engine/storage/Data.hpp"
#include "engine/tweens/Ease.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "engine/tweens/NumTween.hpp"
#include "engine/tweens/VarTween.hpp"
#include "game/Main.hpp"
#include "game/effects/ParticleManager.hpp"
#include "game/main/MainScene.hpp"
#include "game/pieces/Piece.hpp"
#include "game/ui/Button.hpp"

namespace nb {

namespace {

// Wraps the frame numbers in the shared vector type that Spritemap::add takes.
cg::FrameList screenFrames(std::vector<int32_t> list) {
    return std::make_shared<std::vector<int32_t>>(std::move(list));
}

// Builds one mascot face from faces.png at the screen's scale. It holds nine looping animations,
// two frames each except crying with four. These names are the ones playFaces and its callers may
// pass.
std::shared_ptr<cg::Spritemap> makeFace() {
    auto f = std::make_shared<cg::Spritemap>(cg::TileType::fromString(Main::graphic("faces.png")),
                                             Main::perScale(151, 177, 302), Main::perScale(91, 106, 182));
    f->add("tongue", screenFrames({0, 1}), 1.7, true);
    f->add("shouting", screenFrames({2, 3}), 1.7, true);
    f->add("crying", screenFrames({4, 5, 6, 7}), 5.1, true);
    f->add("shock", screenFrames({8, 9}), 1.7, true);
    f->add("blink", screenFrames({10, 11}), 1.7, true);
    f->add("idle", screenFrames({12, 13}), 1.7, true);
    f->add("eyebrow", screenFrames({14, 15}), 1, true);
    f->add("sleepy", screenFrames({16, 17}), 1.7, true);
    f->add("happy", screenFrames({18, 19}), 1.7, true);
    return f;
}

} // namespace

// Cell size comes from the screen's scale. The board is centred horizontally, with its vertical
// middle at 48% of the screen height. Example: width 720, d 90 and six columns give gridOriginX =
// (720 - 540) / 2 = 90 and gridXMax = 630.
void MainScene::layoutBoard() {
    const int sh = Main::screenHeight;
    const int w = cg::CGR::width;
    const int d = Main::perScale(90, 105, 180);
    cellWidth = cellHeight = d;
    gridOriginX = (w - d * gridWidth) * 0.5;
    gridOriginY = Main::floorInt(sh * 0.48) - d * gridWidth * 0.5;
    gridXMax = gridOriginX + gridWidth * d;
    gridYMax = gridOriginY + gridHeight * d;
}

// fillGameView reads the save into the entities that buildGameView makes, so the two must run in
// this order.
void MainScene::init() {
    buildGameView();
    fillGameView();
}

void MainScene::buildGameView() {
    const int sh = Main::screenHeight;
    const int w = cg::CGR::width;

    // 1. Board geometry.
    layoutBoard();
    const int d = cellWidth;

    // 2. The board's own invisible entity, which drops and probes collide with.
    gridEntity = addGraphic(cg::Image::createRect(6 * d, 6 * d, 0xFFFFFF, 0), 0, gridOriginX, gridOriginY);
    gridEntity->setHitbox(6 * d, 6 * d, 0, 0);
    gridEntity->set_type("grid");

    // 3. Banners.
    const int hs = Main::floorInt(sh * 0.016);
    topBanner = cg::Image::createRect(w, Main::floorInt(sh * 0.09));
    topBannerShadow = cg::Image::createRect(w, hs);
    bottomBanner = cg::Image::createRect(w, Main::floorInt(sh * 0.2));
    bottomBannerShadow = cg::Image::createRect(w, hs);
    addGraphic(topBannerShadow, -1);
    addGraphic(bottomBannerShadow, -1);
    addGraphic(topBanner, 0);
    addGraphic(bottomBanner, 0);
    topBanner->y = 0;
    // updatePieces takes the bottom banner's y as the lower limit for an arm holding a tray piece.
    bottomBanner->y = Main::floorInt(sh * 0.92);

    // 4. The draw pile from the record titleInit loaded.
    numberList.clear();
    const fw::Value saved = cg::Data::read("numberList");
    // The same fallback as reset: the saved pile if readPile accepts it, else a fresh one.
    if (!readPile(saved, numberList)) numberList = makeNumberList();

    // 5. The dots, column by column.
    gridDotList.clear();
    // One dot per cell, pushed column by column, so a dot's index is its column times the number
    // of rows plus its row. Each starts at scale 0.
    for (double x = gridOriginX; x < gridXMax; x += d) {
        for (double y = gridOriginY; y < gridYMax; y += d) {
            auto dot = std::make_shared<cg::Image>(cg::ImageType::fromString(Main::graphic("dot.png")));
            dot->centerOrigin();
            dot->x = x + d * 0.5;
            dot->y = y + d * 0.5;
            dot->set_scale(0);
            dot->smooth = false;
            gridDotList.push_back(dot);
            addGraphic(dot, 0);
        }
    }

    // 6.
    gridScaleTween = std::make_shared<cg::NumTween>();
    // A number running from 0 to 1 over one second with a bouncing ease.
    gridScaleTween->tween(0, 1, 1, cg::Ease::bounceOut);
    addTween(gridScaleTween);

    // 7. The fit probes, far outside every screen.
    testHPiece = std::make_shared<Piece>(-3000000, -30000000, false, 1, 1);
    add(testHPiece);
    testVPiece = std::make_shared<Piece>(-30000000, -30000000, true, 1, 1);
    add(testVPiece);

    // 8. Score.
    scoreText = Main::text("", 0, Main::floorInt(sh * 0.15), Main::perScale(100, 117, 200));
    scoreText->smooth = false;
    scoreTextShadow = Main::text("", 0, Main::floorInt(sh * 0.15), Main::perScale(100, 117, 200));
    scoreTextShadow->smooth = false;
    addGraphic(scoreTextShadow, 0);
    addGraphic(scoreText, 0);

    // 9. Combo.
    const fw::Value comboOptions = {{"align", "center"}, {"leading", 8}};
    // Small enough that the longest lines ("18 combo", "+324") fit between the pause brackets.
    comboText = Main::text("", 0, Main::floorInt(sh * 0.14), Main::perScale(40, 47, 80), comboOptions);
    comboText->smooth = false;
    comboTextShadow = Main::text("", 0, Main::floorInt(sh * 0.14), Main::perScale(40, 47, 80), comboOptions);
    comboTextShadow->smooth = false;
    addGraphic(comboTextShadow, 0);
    addGraphic(comboText, 0);
    comboList.clear();

    // 10. The cover that fades the combo text out over the score.
    scoreFade = cg::Image::createRect(Main::floorInt(w * 0.36), Main::floorInt(sh * 0.09), 0xFFFFFF, 1);
    scoreFade->centerOrigin();
    scoreFade->x = w * 0.5;
    scoreFade->y = Main::floorInt(sh * 0.18);
    addGraphic(scoreFade, -1000000);
    scoreFadeTween = std::make_shared<cg::VarTween>([this](cg::TweenEvent& e) { scoreFadeTweenFinish(e); });
    scoreFadeTween->tween(static_cast<fw::Reflective*>(scoreFade.get()), "alpha", 0, 0.3, cg::Ease::circIn);
    addTween(scoreFadeTween, true);

    // 11.
    tapToPauseText = Main::text("tap to pause", 0, 0, Main::perScale(32, 37, 64));
    tapToPauseText->smooth = false;
    // Centred by its measured width.
    tapToPauseText->x = w * 0.5 - tapToPauseText->textWidth * 0.5;
    tapToPauseText->y = Main::floorInt(sh * 0.11);
    addGraphic(tapToPauseText, 0);

    // 12.
    cg::Data::load("save");
    // reset reads this again, so a best written during play counts for the next game.
    previousHighScore = cg::Data::readInt("normalScore", 0);

    // 13. Game-view buttons.
    pauseButton = std::make_shared<Button>(Main::floorInt(w * 0.5), Main::floorInt(sh * 0.18),
                                           Main::graphic("pause_button.png"), true);
    add(pauseButton);
    // The retry and game-over menu buttons start off-screen and hidden, and are shown again only
    // at game over.
    retryButton = std::make_shared<Button>(-100, -100, Main::graphic("retry_button.png"), false, "", "", "retry");
    retryButton->visible = false;
    add(retryButton);
    menuButtonGameOver = std::make_shared<Button>(-100, -100, Main::graphic("menu_button.png"), false, "", "", "quit");
    menuButtonGameOver->visible = false;
    add(menuButtonGameOver);

    // 14. Game-over texts.
    const int overSize = Main::perScale(74, 87, 148);
    // "game over" sits just left of the middle and "new high score!" at three quarters of the
    // width, both at the same height and size.
    gameOverImg = Main::text("game over", Main::floorInt(w * 0.49), Main::floorInt(sh * 0.06), overSize);
    gameOverImg->smooth = false;
    addGraphic(gameOverImg, -100);
    gameOverImgShadow = Main::text("game over", Main::floorInt(w * 0.49), Main::floorInt(sh * 0.06), overSize);
    addGraphic(gameOverImgShadow, -99);
    highScoreImg = Main::text("new high score!", Main::floorInt(w * 0.76), Main::floorInt(sh * 0.06), overSize);
    highScoreImgShadow = Main::text("new high score!", Main::floorInt(w * 0.76), Main::floorInt(sh * 0.06), overSize);
    addGraphic(highScoreImgShadow, -99);
    gameOverImg->set_visible(false);
    gameOverImgShadow->set_visible(false);
    highScoreImg->set_visible(false);
    highScoreImgShadow->set_visible(false);
    addGraphic(highScoreImg, -100);

    // 15.
    gameOverButtonsPosTween = std::make_shared<cg::NumTween>();
    addTween(gameOverButtonsPosTween);
    // The same off-screen start that reset gives the panel.
    gameOverButtonsPosTween->value = -w;

    // 16. The mascots' faces near the two upper corners.
    face = makeFace();
    face->play("idle");
    addGraphic(face, -100);
    face->x = w * 0.07;
    face->y = sh * 0.13;
    // The left face is mirrored. The right one's x keeps the same 7% margin from the right edge,
    // measured by its width.
    face->set_flipped(true);
    face2 = makeFace();
    face2->play("idle");
    addGraphic(face2, -100);
    face2->x = w - Main::floorInt(w * 0.07) - face2->get_width();
    face2->y = face->y;

    // 17. Heads behind the faces, and the flip indicators above them.
    head1 = std::make_shared<cg::Image>(cg::ImageType::fromString(Main::graphic("head_cat.png")));
    head1->x = face->x;
    head1->y = face->y;
    addGraphic(head1, -99);
    head2 = std::make_shared<cg::Image>(cg::ImageType::fromString(Main::graphic("head_bear.png")));
    head2->x = face2->x;
    head2->y = face2->y;
    addGraphic(head2, -99);
    // Each indicator sits 3% of the screen height above its face and starts hidden; gameOver hides
    // them again.
    exclamation = std::make_shared<cg::Image>(cg::ImageType::fromString(Main::graphic("exclamation.png")));
    exclamation->x = face->x;
    exclamation->y = face->y - Main::floorInt(sh * 0.03);
    exclamation->set_visible(false);
    addGraphic(exclamation, 0);
    exclamation2 = std::make_shared<cg::Image>(cg::ImageType::fromString(Main::graphic("exclamation.png")));
    exclamation2->x = face2->x;
    exclamation2->y = face2->y - Main::floorInt(sh * 0.03);
    exclamation2->set_visible(false);
    addGraphic(exclamation2, 0);

    // 18.
    if (Main::sparkle) add(Main::sparkle);
    // The shine timer starts full.
    pieceShineTimer = pieceShineRate;

    // 19. The arms that hold the tray pieces.
    const int armW = Main::perScale(654, 766, 1308), armH = Main::perScale(92, 108, 184);
    rightArm = std::make_shared<cg::Spritemap>(cg::TileType::fromString(Main::graphic("hand.png")), armW, armH);
    addGraphic(rightArm, -1138);
    leftArm = std::make_shared<cg::Spritemap>(cg::TileType::fromString(Main::graphic("hand.png")), armW, armH);
    leftArm->set_flipped(true);
    addGraphic(leftArm, -1138);
    rightArmPosTween = std::make_shared<cg::MultiVarTween>();
    addTween(rightArmPosTween);
    leftArmPosTween = std::make_shared<cg::MultiVarTween>();
    addTween(leftArmPosTween);
}

void MainScene::fillGameView() {
    // 20, 21.
    updateEntityColors();
    loadScore();
    populatePiecesFromSave();
    readTrayRecords();
}

} // namespace nb
