// Camera moves between the screens, the buttons, the game-over panel and the palette colours.
#include <string>

#include "engine/CGR.hpp"
#include "engine/Screen.hpp"
#include "engine/audio/Sfx.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/graphics/Text.hpp"
#include "engine/storage/Data.hpp"
#include "engine/tweens/Ease.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "engine/tweens/NumTween.hpp"
#include "game/Main.hpp"
#include "game/main/LeaderboardScreen.hpp"
#include "game/main/MainScene.hpp"
#include "game/ui/Button.hpp"
#include "platform/display/Stage.hpp"

namespace nb {

namespace {

// The view positions are in window pixels of the 320 x 568 window.
constexpr int TITLE_Y = 568;
// The tutorial view is one window width to the left of the game and title column, and the
// leaderboard (next line) one width to the right at the title's height.
constexpr int TUTORIAL_X = -320;
constexpr int LEADERBOARD_X = 320;
constexpr double CAMERA_SECONDS = 1.2;

// True only when a stage exists and is exactly 960 high; with no stage the game view stays at y 0.
bool stageIs960() { return cg::CGR::stage && cg::CGR::stage->get_stageHeight() == 960; }

// Tweens the screen's x and y together over CAMERA_SECONDS with backInOut easing and starts the
// tween at once.
void moveCamera(cg::MultiVarTween& tween, double x, double y) {
    tween.tween(static_cast<fw::Reflective*>(cg::CGR::screen.get()), fw::Value{{"x", x}, {"y", y}},
                CAMERA_SECONDS, cg::Ease::backInOut);
    tween.start();
}

} // namespace

// On a 960-high stage the game view is shifted by 26 minus the banner height. cameraTweenFinish
// compares the screen's y with this same value to know the game view was reached, so both must go
// through this method.
double MainScene::gameViewY() const { return stageIs960() ? 26 - Main::bannerHeight : 0; }

// Unpausing is left to cameraTweenFinish, which runs once the camera lands on gameViewY.
void MainScene::moveToGame() {
    cameraIsAtTitle = false;
    cameraIsAtLeaderboard = false;
    moveCamera(*cameraTween, 0, gameViewY());
}

// The game theme stops, and the title theme is looped only if it is not already playing, so it
// never restarts mid-tune. Without a tween only y is set and x is left as it is.
void MainScene::moveToTitle(bool tween, bool fromGame) {
    const int sh = Main::screenHeight;
    const int w = cg::CGR::width;
    cameraIsAtTitle = true;
    cameraIsAtLeaderboard = false;
    if (Main::theme) Main::theme->stop();
    if (Main::titleTheme && !Main::titleTheme->get_playing()) Main::titleTheme->loop(1, 0);
    if (tween) moveCamera(*cameraTween, 0, TITLE_Y);
    else cg::CGR::screen->set_y(TITLE_Y);
    // Only leaving a game touches the save and the title's buttons. The game is written first; a
    // finished one is then replaced by the empty save, so it cannot be resumed.
    if (!fromGame) return;
    saveGameSoon();
    if (gameIsOver) {
        nullCurrentSave();
        titleResumeGameButton->visible = false;
        titleResumeGameButton->active = false;
        titleNewGameButton->x = w / 2.0;
    } else {
        // Both buttons sit at 0.66 of the screen height, counted upward from the title, e.g. 568 *
        // 0.66 - 568 = -193.12.
        titleNewGameButton->y = sh * 0.66 - sh;
        titleResumeGameButton->y = sh * 0.66 - sh;
        // With w = 320 the new-game button goes to floor(92.8) = 92 and the resume button to
        // floor(236.8) = 236.
        titleNewGameButton->x = Main::floorInt(w * 0.29);
        titleResumeGameButton->x = Main::floorInt(w * 0.74);
        titleResumeGameButton->visible = true;
        titleResumeGameButton->active = true;
    }
}

void MainScene::moveToLeaderboard(bool tween) {
    cameraIsAtTitle = false;
    cameraIsAtLeaderboard = true;
    // The leaderboard is opened before the camera moves, so it has content while sliding in. A
    // snap sets both x and y.
    leaderboardScreen->open();
    if (tween) {
        moveCamera(*cameraTween, LEADERBOARD_X, TITLE_Y);
    } else {
        cg::CGR::screen->set_x(LEADERBOARD_X);
        cg::CGR::screen->set_y(TITLE_Y);
    }
}

void MainScene::leaderboardUpdate() {
    // The leaderboard is told it is on screen only once the camera rests there with its tween
    // stopped.
    const bool here = cameraIsAtLeaderboard && !cameraTween->active;
    switch (leaderboardScreen->update(here)) {
    // Back goes to the title without fromGame, so the save and the title buttons stay as they
    // were.
    case LeaderboardScreen::Action::Back: moveToTitle(true, false); break;
    case LeaderboardScreen::Action::PlayDaily:
        startDailyGame(leaderboardScreen->dailyDay, leaderboardScreen->dailySeed);
        break;
    case LeaderboardScreen::Action::None: break;
    }
}

void MainScene::startDailyGame(const std::string& day, uint32_t seed) {
    // startRecord takes the day and seed from _nextDaily and clears it. The current save is nulled
    // first, which also folds the old game's moves out of the journal.
    _nextDaily.emplace(day, seed);
    nullCurrentSave();
    reset(true);
    moveToGame();
}

void MainScene::moveToTutorial(bool tween) {
    cameraIsAtLeaderboard = false;
    if (tween) {
        // A tween keeps the current y; a snap puts the view at the title's height. Either way the
        // tutorial restarts at frame 0.
        moveCamera(*cameraTween, TUTORIAL_X, cg::CGR::screen->get_y());
    } else {
        cg::CGR::screen->set_x(TUTORIAL_X);
        cg::CGR::screen->set_y(TITLE_Y);
    }
    tutorialFrame = 0;
    tutorialForeground->set_frame(0);
    tutorialBackground->set_frame(0);
}

void MainScene::cameraTweenFinish(cg::TweenEvent&) {
    // Only an arrival at the game view unpauses and refreshes the board; arrivals at the title,
    // leaderboard or tutorial do nothing here.
    if (cg::CGR::screen->get_y() == gameViewY()) {
        isPaused = false;
        updateBoard(false);
    }
}

void MainScene::fadeComplete(cg::TweenEvent&) {}

void MainScene::checkButtons() {
    // Pausing happens once, while not already paused. Pending combos are scored before the save
    // that moveToTitle(true, true) makes.
    if (pauseButton->complete && !isPaused) {
        isPaused = true;
        scorePendingCombos();
        moveToTitle(true, true);
    }
    if (gameIsOver) {
        if (retryButton->complete) {
            // Another go at the same daily board.
            if (!dailyDay.empty() && dailySeed != 0) _nextDaily.emplace(dailyDay, dailySeed);
            reset(false);
        }
        // This goes through moveToTitle with fromGame while gameIsOver is set, so the save is
        // nulled there.
        if (menuButtonGameOver->complete) moveToTitle(true, true);
    }
}

void MainScene::checkTitleButtons() {
    // New game and resume differ only in whether the current save is nulled before reset.
    if (titleNewGameButton->complete) {
        nullCurrentSave();
        reset(true);
        moveToGame();
    } else if (titleResumeGameButton->complete) {
        reset(true);
        moveToGame();
    }
    if (titleSfxMuteButton->complete) {
        Main::sfxIsMuted = !Main::sfxIsMuted;
        cg::Data::write("sfxIsMuted", Main::sfxIsMuted);
        cg::Data::saveSoon("save");
    }
    // Volumes are applied on every call, not only on a toggle, so they always follow the mute
    // flags.
    cg::Sfx::setVolume("sfx", Main::sfxIsMuted ? 0 : 1);
    if (titleMusicMuteButton->complete) {
        Main::musicIsMuted = !Main::musicIsMuted;
        cg::Data::write("musicIsMuted", Main::musicIsMuted);
        cg::Data::saveSoon("save");
    }
    cg::Sfx::setVolume("music", Main::musicIsMuted ? 0 : 1);
    if (titlePaletteButton->complete) {
        // The index runs up to numPalettes itself before wrapping to 0, e.g. with numPalettes 3:
        // 0, 1, 2, 3, 0.
        Main::palette = Main::palette >= Main::numPalettes ? 0 : Main::palette + 1;
        Main::updatePalette();
        updateTitleEntityColors();
        updateEntityColors();
        cg::Data::write("palette", Main::palette);
        cg::Data::saveSoon("save");
    }
    if (titleTutorialButton->complete) moveToTutorial(true);
}

void MainScene::activateGameOverButtons(bool animate) {
    const int w = cg::CGR::width;
    leftArm->set_visible(false);
    rightArm->set_visible(false);
    // After a new high score the text shows the previous best; otherwise it shows the best.
    tapToPauseText->set_text((hasHighScore ? "previous best: " : "best: ") + std::to_string(previousHighScore));
    // A long best score shrinks to stay between the mascots' heads.
    fitText(*tapToPauseText, Main::perScale(32, 37, 64), Main::floorInt(w * 0.34));
    // Centring uses textWidth after fitText, so a shrunk text is centred at its reduced width.
    tapToPauseText->x = w / 2.0 - tapToPauseText->textWidth / 2.0;
    // The panel's offset goes from -w to 0 over 0.4 s. updateButtonPositions adds it to every x,
    // so the panel slides in from one window width to the left.
    if (animate) gameOverButtonsPosTween->tween(-w, 0, 0.4, cg::Ease::circOut);
}

void MainScene::updateButtonPositions() {
    // Positions follow the tween value p each call, but only while the game is over.
    if (!gameIsOver) return;
    const int sh = Main::screenHeight;
    const int w = cg::CGR::width;
    const double p = gameOverButtonsPosTween->value;
    gameOverImg->centerOrigin();
    gameOverImg->x = w / 2.0 + p;
    // With sh = 568 the image sits at floor(437.36) = 437, its shadow floor(2.272) = 2 pixels
    // lower, and the buttons at floor(488.48) = 488.
    gameOverImg->y = Main::floorInt(sh * 0.77);
    gameOverImgShadow->centerOrigin();
    gameOverImgShadow->x = gameOverImg->x;
    gameOverImgShadow->y = gameOverImg->y + Main::floorInt(sh * 0.004);
    highScoreImg->centerOrigin();
    highScoreImg->x = w / 2.0 + p;
    highScoreImg->y = gameOverImg->y;
    highScoreImgShadow->centerOrigin();
    highScoreImgShadow->x = highScoreImg->x;
    highScoreImgShadow->y = highScoreImg->y + Main::floorInt(sh * 0.004);
    retryButton->x = w * 0.7 + p - Main::floorInt(w * 0.02);
    menuButtonGameOver->x = w * 0.3 + p;
    retryButton->y = menuButtonGameOver->y = Main::floorInt(sh * 0.86);
    retryButton->visible = menuButtonGameOver->visible = true;
    // Only one of the two headings is made visible here; the other's visibility is not changed.
    if (hasHighScore) {
        highScoreImg->set_visible(true);
        highScoreImgShadow->set_visible(true);
    } else {
        gameOverImg->set_visible(true);
        gameOverImgShadow->set_visible(true);
    }
}

void MainScene::updateEntityColors() {
    const bool dark = Main::dark;
    scoreText->set_color(Main::numberColor);
    scoreTextShadow->set_color(Main::numberColorShadow);
    comboText->set_color(Main::highlightColor);
    comboTextShadow->set_color(Main::highlightColorShadow);
    bottomBanner->set_color(Main::numberColor);
    topBanner->set_color(Main::numberColor);
    bottomBannerShadow->set_color(Main::numberColorShadow);
    topBannerShadow->set_color(Main::numberColorShadow);
    // Dark palettes draw the faces in the background colour and the bodies in the highlight
    // colour; light ones use the number colours.
    const int faceColor = dark ? Main::bgColor : Main::numberColorShadow;
    face2->set_color(faceColor);
    face->set_color(faceColor);
    const int bodyColor = dark ? Main::highlightColor : Main::numberColor;
    head2->set_color(bodyColor);
    head1->set_color(bodyColor);
    rightArm->set_color(bodyColor);
    leftArm->set_color(bodyColor);
    exclamation2->set_color(Main::highlightColor);
    exclamation->set_color(Main::highlightColor);
    tapToPauseText->set_color(dark ? Main::highlightColorShadow : Main::highlightColor);
    scoreFade->set_color(Main::bgColor);
    for (const auto& dot : gridDotList) dot->set_color(Main::numberColorShadow);
    cg::CGR::screen->set_color(Main::bgColor);
}

void MainScene::updateTitleEntityColors() {
    const bool dark = Main::dark;
    cg::CGR::screen->set_color(Main::bgColor);
    titleHighScoreText->set_color(Main::numberColor);
    titleHighScoreTextShadow->set_color(Main::numberColorShadow);
    titleText->set_color(Main::numberColor);
    titleTextShadow->set_color(Main::numberColorShadow);
    fadeRect->set_color(Main::bgColor);
    const int bodyColor = dark ? Main::highlightColor : Main::numberColor;
    bearHead->set_color(bodyColor);
    bearBody->set_color(bodyColor);
    bearHeadphoneInner->set_color(dark ? Main::bgColor : Main::highlightColorShadow);
    bearFace->set_color(dark ? Main::bgColor : Main::numberColorShadow);
    bearRecord->set_color(Main::numberColor);
    bearHeadphoneOuter->set_color(Main::numberColorShadow);
    tutorialBackground->set_color(Main::numberColor);
    tutorialForeground->set_color(Main::highlightColor);
    tutorialText->set_color(Main::highlightColor);
    leaderboardScreen->updateColors();
}

void MainScene::updateGameOverTextColors() {
    // gameOverTextFlash switches the game-over and high-score headings and their shadows between
    // the number and highlight colours.
    const int text = gameOverTextFlash ? Main::numberColor : Main::highlightColor;
    const int shadow = gameOverTextFlash ? Main::numberColorShadow : Main::highlightColorShadow;
    highScoreImg->set_color(text);
    gameOverImg->set_color(text);
    highScoreImgShadow->set_color(shadow);
    gameOverImgShadow->set_color(shadow);
}

} // namespace nb
