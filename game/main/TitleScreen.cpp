// Building the title screen, its mascot and the tutorial, and applying the saved settings.
#include <string>

#include "engine/CGR.hpp"
#include "engine/audio/Sfx.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/graphics/Text.hpp"
#include "engine/storage/Data.hpp"
#include "engine/tweens/Ease.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "engine/tweens/VarTween.hpp"
#include "game/Main.hpp"
#include "game/main/LeaderboardScreen.hpp"
#include "game/main/MainScene.hpp"
#include "game/ui/Button.hpp"

namespace nb {

namespace {

// Puts the origin at the text's centre, so the x and y given place its middle, and turns smoothing
// off.
std::shared_ptr<cg::Text> titleTextOf(const std::string& text, double x, double y, int size,
                                      fw::Value extra = fw::Value::object()) {
    auto t = Main::text(text, x, y, size, std::move(extra));
    t->centerOrigin();
    t->smooth = false;
    return t;
}

// Seventeen frame indices shared by the "anim" of each bear strip. All three strips use one list
// and start together, so they show the same frame.
const std::vector<int32_t> BEAR_FRAMES = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};

} // namespace

// buildTitle must run first: it reads hasSeenTutorial from the store, and showFirstScreen uses
// that flag to choose the first screen.
void MainScene::titleInit() {
    buildTitle();
    showFirstScreen();
}

// Each title element sits one screen height above the origin, hence the `- sh` in every y. The
// tutorial pictures sit one screen width to the right.
void MainScene::buildTitle() {
    const int sh = Main::screenHeight;
    const int w = cg::CGR::width;

    // 1, 2. Buttons.
    const int smallY = Main::floorInt(sh * 0.77 - sh);
    titleNewGameButton = std::make_shared<Button>(0, 0, Main::graphic("new_game_button.png"), false, "", "", "new game");
    add(titleNewGameButton);
    titleResumeGameButton = std::make_shared<Button>(0, 0, Main::graphic("resume_button.png"), false, "", "", "resume");
    add(titleResumeGameButton);
    titleMusicMuteButton = std::make_shared<Button>(Main::floorInt(w * 0.2), smallY, Main::graphic("small_button_bg.png"), true,
                                                    Main::graphic("music_button_on.png"), Main::graphic("music_button_off.png"));
    add(titleMusicMuteButton);
    titleSfxMuteButton = std::make_shared<Button>(Main::floorInt(w * 0.4), smallY, Main::graphic("small_button_bg.png"), true,
                                                  Main::graphic("sound_button_on.png"), Main::graphic("sound_button_off.png"));
    add(titleSfxMuteButton);
    titlePaletteButton = std::make_shared<Button>(Main::floorInt(w * 0.8), smallY, Main::graphic("small_button_bg.png"), false,
                                                  Main::graphic("palette_button.png"));
    add(titlePaletteButton);
    titleTutorialButton = std::make_shared<Button>(Main::floorInt(w * 0.6), smallY, Main::graphic("small_button_bg.png"), false,
                                                   Main::graphic("tutorial_button.png"));
    add(titleTutorialButton);
    // The two large buttons share a row 66% down, and this y is not floored: for sh 960 it is
    // -326.4. The new game button's x changes below when there is no game to resume.
    titleNewGameButton->y = titleResumeGameButton->y = sh * 0.66 - sh;
    titleNewGameButton->x = Main::floorInt(w * 0.29);
    titleResumeGameButton->x = Main::floorInt(w * 0.74);

    // 3. The bear mascot: six layers at one position, the three strips in step.
    const int bw = Main::perScale(448, 525, 896), bh = Main::perScale(795, 932, 1590);
    // Each strip is cut into frames of bw by bh and given the shared frame list under "anim".
    auto strip = [&](const char* file) {
        auto s = std::make_shared<cg::Spritemap>(cg::TileType::fromString(Main::graphic(file)), bw, bh);
        s->add("anim", std::make_shared<std::vector<int32_t>>(BEAR_FRAMES), 4, true);
        return s;
    };
    auto image = [](const char* file) {
        return std::make_shared<cg::Image>(cg::ImageType::fromString(Main::graphic(file)));
    };
    bearRecord = strip("bear_record_strip.png");
    bearBody = strip("bear_body_strip.png");
    bearHeadphoneOuter = image("bear_headphone_outer.png");
    bearHeadphoneInner = image("bear_headphone_inner.png");
    bearHead = strip("bear_head_strip.png");
    bearFace = image("bear_face.png");
    // The six layers are added in this order, all at layer 0 and at one position, so the parts of
    // the bear line up as one picture.
    for (const std::shared_ptr<cg::Image>& g : {std::static_pointer_cast<cg::Image>(bearRecord),
                                               std::static_pointer_cast<cg::Image>(bearBody), bearHeadphoneOuter,
                                               bearHeadphoneInner, std::static_pointer_cast<cg::Image>(bearHead),
                                               bearFace}) {
        addGraphic(g, 0);
        g->x = Main::floorInt(w * 0.17);
        g->y = Main::floorInt(sh * 0.07) - sh;
        g->smooth = false;
    }
    bearBody->play("anim");
    bearHead->play("anim");
    bearRecord->play("anim");

    // 4. Settings from the store, with the moves its last save may not have reached.
    cg::Data::load("save");
    recoverMoves();
    Main::sfxIsMuted = cg::Data::readBool("sfxIsMuted", false);
    // A button toggled on means that sound plays, so it takes the opposite of the muted flag.
    titleSfxMuteButton->toggleOn = !Main::sfxIsMuted;
    Main::musicIsMuted = cg::Data::readBool("musicIsMuted", false);
    titleMusicMuteButton->toggleOn = !Main::musicIsMuted;
    titleHighScore = cg::Data::readInt("normalScore", 0);
    hasSeenTutorial = cg::Data::readBool("hasSeenTutorial", false);

    // 5. Title texts.
    const std::string high = "high score: " + std::to_string(titleHighScore);
    const int highSize = Main::perScale(40, 47, 80);
    titleHighScoreText = titleTextOf(high, w * 0.5, Main::floorInt(sh * 0.85) - sh, highSize);
    addGraphic(titleHighScoreText, -100);
    // The shadow is a second copy of the same text, 0.4% of the screen height lower and one layer
    // number apart.
    titleHighScoreTextShadow = titleTextOf(high, w * 0.5, Main::floorInt(sh * 0.85) - sh, highSize);
    titleHighScoreTextShadow->y += Main::floorInt(sh * 0.004);
    addGraphic(titleHighScoreTextShadow, -99);
    const fw::Value titleOptions = {{"align", "center"}, {"leading", 40}};
    const int titleSize = Main::perScale(100, 117, 200);
    titleText = titleTextOf("numbrook", 0, 0, titleSize, titleOptions);
    titleText->x = w * 0.5;
    titleText->y = Main::floorInt(sh * 0.15) - sh;
    addGraphic(titleText, -100);
    titleTextShadow = titleTextOf("numbrook", 0, 0, titleSize, titleOptions);
    titleTextShadow->x = titleText->x;
    titleTextShadow->y = titleText->y + Main::floorInt(sh * 0.007);
    addGraphic(titleTextShadow, -99);

    // 6. The title fades in from the background colour.
    fadeRect = cg::Image::createRect(w, sh);
    fadeRect->y = -sh;
    addGraphic(fadeRect, -10000);
    fadeTween = std::make_shared<cg::VarTween>([this](cg::TweenEvent& e) { fadeComplete(e); });
    fadeTween->tween(static_cast<fw::Reflective*>(fadeRect.get()), "alpha", 0, 0.3, cg::Ease::circIn);
    addTween(fadeTween, true);

    // 7. A palette number outside the nine palettes reads as the first.
    const int savedPalette = cg::Data::readInt("palette", 0);
    // A saved value from 0 to Main::numPalettes is kept; a negative or larger value becomes 0.
    Main::palette = savedPalette >= 0 && savedPalette <= Main::numPalettes ? savedPalette : 0;
    Main::updatePalette();

    // 8.
    if (cg::Data::read("pieces").is_null()) {
        titleResumeGameButton->visible = false;
        titleResumeGameButton->active = false;
        titleNewGameButton->x = w * 0.5;
    }

    // 9.
    cameraTween = std::make_shared<cg::MultiVarTween>([this](cg::TweenEvent& e) { cameraTweenFinish(e); });
    addTween(cameraTween);
    cameraIsAtTitle = true;

    // 10. The tutorial pictures, centred on the tutorial screen.
    const int tw = Main::perScale(566, 664, 1132), th = Main::perScale(470, 551, 940);
    tutorialBackground = std::make_shared<cg::Spritemap>(cg::TileType::fromString(Main::graphic("tutorial_strip_0.png")), tw, th);
    tutorialForeground = std::make_shared<cg::Spritemap>(cg::TileType::fromString(Main::graphic("tutorial_strip_1.png")), tw, th);
    addGraphic(tutorialBackground, 0);
    addGraphic(tutorialForeground, 0);
    // This centres the picture in the screen one width to the right. With w 640 and tw 566, x =
    // 640 + 320 - 283 = 677. The foreground copies this position so the two strips overlap
    // exactly.
    tutorialBackground->x = w + w * 0.5 - tw * 0.5;
    tutorialBackground->y = Main::floorInt(sh * 0.16) - sh;
    tutorialBackground->smooth = false;
    tutorialForeground->x = tutorialBackground->x;
    tutorialForeground->y = tutorialBackground->y;

    // 11.
    tutorialText = Main::text("", 0, 0, Main::perScale(60, 70, 120));
    tutorialText->set_align("center");
    tutorialText->smooth = false;
    tutorialText->set_leading(20);
    addGraphic(tutorialText, 0);
    shownTitleHighScore = std::numeric_limits<int>::min();
    shownTutorialPage = -1;
    leaderboardScreen = std::make_shared<LeaderboardScreen>(*this);
    cameraIsAtLeaderboard = false;

    // 12, 13.
    updateTitleEntityColors();
    cg::Sfx::setVolume("music", Main::musicIsMuted ? 0 : 1);
    cg::Sfx::setVolume("sfx", Main::sfxIsMuted ? 0 : 1);
}

void MainScene::showFirstScreen() {
    // 14.
    if (!hasSeenTutorial) moveToTutorial(false);
    else moveToTitle(false, false);
}

} // namespace nb
