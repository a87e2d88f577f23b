#include "game/main/MainScene.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/CGR.hpp"
#include "engine/audio/Sfx.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/graphics/Text.hpp"
#include "engine/input/Input.hpp"
#include "engine/storage/Data.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "engine/tweens/NumTween.hpp"
#include "engine/tweens/Ease.hpp"
#include "game/Main.hpp"
#include "game/effects/ParticleManager.hpp"
#include "game/pieces/Piece.hpp"

namespace nb {

namespace {

// Re-rendering a text costs a raster: only when it changes.
void showText(cg::Text& t, const std::string& text) {
    if (t.get_text() != text) t.set_text(text);
}


// Strictly inside the image's rectangle on all four sides.
bool tappedInside(const cg::Image& img) {
    const double mx = cg::Input::get_mouseX(), my = cg::Input::get_mouseY();
    return img.x < mx && mx < img.x + img.get_width() && img.y < my && my < img.y + img.get_height();
}

} // namespace

MainScene::MainScene() { }

void MainScene::fitText(cg::Text& t, int size, int maxWidth) {
    if (t.get_size() != size) t.set_size(size);
    if (t.textWidth > maxWidth) t.set_size(std::max(1, size * maxWidth / t.textWidth));
}

void MainScene::begin() {
    while (!prepareStep()) {}
    showFirstScreen();
    fillGameView();
}

bool MainScene::prepareStep() {
    switch (_prepared) {
    case 0: buildTitle(); break;
    case 1: buildGameView(); break;
    default: return true;
    }
    return ++_prepared == 2;
}

void MainScene::end() {
    cg::Scene::end();
    // Its listeners leave the game-centre facade with it.
    leaderboardScreen.reset();
    if (Main::sparkle) {
        Main::sparkle->clear();
        remove(Main::sparkle);
    }
}

void MainScene::focusGained() {}

void MainScene::focusLost() {
    // A finished game has nothing to resume: forget it rather than write it first. Written at
    // once: a hidden page gets no frame after this one, and a phone may end the program unasked.
    if (gameIsOver) {
        nullCurrentSave();
        cg::Data::saveChanged("save");
        return;
    }
    // On the title or the tutorial before any game, only the settings changed are written: the
    // idle board would replace a saved game's seed and moves, or offer "resume" for no game.
    if (!gameSetUp) {
        cg::Data::saveChanged("save");
        return;
    }
    scorePendingCombos();
    saveGame();
}

void MainScene::piecesPlayShineAnimation() {
    getClass<Piece>(shinePieces);
    for (const auto& p : shinePieces)
        if (p->pieceMatched && p->shineAnimation) p->shineAnimation->play("anim");
    shinePieces.clear();
}

void MainScene::update() {
    const int sh = Main::screenHeight;
    const int w = cg::CGR::width;

    // 1. The music fades in with the camera move.
    const double p = cameraTween->get_percent();
    if (!std::isnan(p)) {
        if (Main::titleTheme) Main::titleTheme->set_volume(p);
        if (Main::theme) Main::theme->set_volume(p);
    }

    // 2. Flip indicators.
    if (!isPaused) {
        if (exclamation->get_visible() && cg::Input::mousePressed && tappedInside(*exclamation))
            flipAllPieces();
        if (exclamation2->get_visible() && cg::Input::mousePressed && tappedInside(*exclamation2))
            flipAllPieces();
    }

    // 3, 4.
    cg::Scene::update();
    titleUpdate();

    // 5.
    if (!gameIsOver) {
        if (flipCountdown < 1) hasFlip = true;
        exclamation2->set_visible(hasFlip);
        exclamation->set_visible(hasFlip);
    }

    // 6. The tray slides in and the dots grow once the camera is half-way to the game.
    if (cameraTween->get_percent() > 0.5) {
        if (!hasTweenedArms) {
            if (vPiece) vPiece->visible = true;
            if (hPiece) hPiece->visible = true;
            rightArm->set_visible(true);
            leftArm->set_visible(true);
            if (hPiece) {
                const double tx = hPiece->x, ty = hPiece->y;
                hPiece->x = -200;
                hPiece->posTween->tween(static_cast<fw::Reflective*>(hPiece.get()),
                                        fw::Value{{"x", tx}, {"y", ty}}, 0.5, cg::Ease::circOut);
            }
            if (vPiece) {
                const double tx = vPiece->x, ty = vPiece->y;
                vPiece->x = tx + 200;
                vPiece->posTween->tween(static_cast<fw::Reflective*>(vPiece.get()),
                                        fw::Value{{"x", tx}, {"y", ty}}, 0.5, cg::Ease::circOut);
            }
            hasTweenedArms = true;
        }
        if (!hasTweenedDots) {
            gridScaleTween->start();
            hasTweenedDots = true;
        }
    }

    // 7.
    checkButtons();
    updateButtonPositions();
    updatePieces();

    // 8. Texts. The score and the combo lines stand in the middle of the pause brackets, and a
    // long score shrinks to stay between them.
    const int middle = Main::floorInt(sh * 0.187);
    if (scoreText->get_text() != std::to_string(score)) {
        scoreText->set_text(std::to_string(score));
        fitText(*scoreText, Main::perScale(100, 117, 200), Main::floorInt(w * 0.25));
        scoreTextShadow->set_size(scoreText->get_size());
    }
    scoreText->x = w / 2.0 - scoreText->textWidth / 2.0;
    scoreText->y = middle - Main::floorInt(scoreText->textHeight / 2.0);
    showText(*scoreTextShadow, scoreText->get_text());
    scoreTextShadow->x = scoreText->x;
    scoreTextShadow->y = scoreText->y + Main::floorInt(sh * 0.007 + 0.5);
    scoreTextShadow->set_alpha(scoreText->get_alpha());
    tapToPauseText->x = w / 2.0 - tapToPauseText->textWidth / 2.0;
    tapToPauseText->y = Main::floorInt(sh * 0.11);
    comboText->y = middle - comboText->textHeight / 2.0;
    showText(*comboTextShadow, comboText->get_text());
    comboTextShadow->x = comboText->x;
    comboTextShadow->y = comboText->y + Main::floorInt(sh * 0.004);
    comboTextShadow->set_alpha(comboText->get_alpha());
    topBannerShadow->y = topBanner->y + topBanner->get_height() - topBannerShadow->get_height();
    bottomBannerShadow->y = bottomBanner->y;

    // 9.
    if (numberList.empty()) numberList = makeNumberList();

    // 10. Shine.
    if (pieceShineTimer > 0) pieceShineTimer -= cg::CGR::elapsed;
    if (pieceShineTimer <= 0) {
        piecesPlayShineAnimation();
        pieceShineTimer = pieceShineRate;
    }

    // 11.
    if (gridScaleTween->active)
        for (const auto& dot : gridDotList) dot->set_scale(gridScaleTween->value);

    // 12. A group removed in the last list pass arrives here as one entry.
    if (currentCombo > 0) {
        comboList.push_back(currentCombo);
        currentCombo = 0;
    }

    // 13.
    if (gameIsOver) {
        gameOverTextFlashTimer -= cg::CGR::elapsed;
        if (gameOverTextFlashTimer <= 0) {
            gameOverTextFlash = !gameOverTextFlash;
            gameOverTextFlashTimer = gameOverTextFlashRate;
        }
        updateGameOverTextColors();
    }

    // Restored pieces have joined the lists by now, and the old game's pieces have left.
    _restoredPending.clear();
    _leaving.clear();

    // A move in this frame or in the last list update; a finished game was forgotten already.
    if (_saveDue) {
        if (gameIsOver) _saveDue = false;
        else saveGameSoon();
    }
}

void MainScene::titleUpdate() {
    const int sh = Main::screenHeight;
    const int w = cg::CGR::width;
    if (fadeRect->get_alpha() == 0) checkTitleButtons();

    if (cg::Input::mousePressed) {
        const double mx = cg::Input::get_mouseX(), my = cg::Input::get_mouseY();
        const auto& t = *titleHighScoreText;
        // The leaderboard screen asks the facade to show the board.
        if (t.x - t.get_width() / 2.0 < mx && mx < t.x + t.get_width() / 2.0 &&
            t.y - t.get_height() / 2.0 < my && my < t.y + t.get_height() / 2.0 && !cameraIsAtLeaderboard)
            moveToLeaderboard(true);
    }
    if (leaderboardScreen) leaderboardUpdate();

    if (titleHighScore != shownTitleHighScore) {
        const std::string high = "high score: " + std::to_string(titleHighScore);
        showText(*titleHighScoreTextShadow, high);
        showText(*titleHighScoreText, high);
        shownTitleHighScore = titleHighScore;
    }

    if (cg::Input::mousePressed && cg::Input::get_mouseX() > w &&
        (cameraTween->get_percent() == 1 || !hasSeenTutorial)) {
        if (tutorialFrame == 2) {
            if (Main::sfxButtonPress) Main::sfxButtonPress->play();
            hasSeenTutorial = true;
            cg::Data::write("hasSeenTutorial", true);
            cg::Data::saveSoon("save");
            moveToTitle(true, false);
        } else {
            tutorialFrame += 1;
            if (Main::sfxButtonPress) Main::sfxButtonPress->play();
            tutorialForeground->set_frame(tutorialFrame);
            tutorialBackground->set_frame(tutorialFrame);
        }
    }

    static const char* const PAGES[] = {"place consecutive\nnumbers next\nto each other",
                                        "match both\nnumbers on a piece\nthen tap to clear",
                                        "clear multiple\npieces at once\nfor more points"};
    if (tutorialFrame >= 0 && tutorialFrame <= 2 && tutorialFrame != shownTutorialPage) {
        showText(*tutorialText, PAGES[tutorialFrame]);
        shownTutorialPage = tutorialFrame;
    }
    tutorialText->x = w + w / 2.0 - tutorialText->get_width() / 2.0;
    tutorialText->y = Main::floorInt(sh * 0.69) - sh;
}

} // namespace nb
