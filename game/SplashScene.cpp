#include "game/SplashScene.hpp"

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Screen.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/storage/Data.hpp"
#include "engine/tweens/Ease.hpp"
#include "engine/tweens/VarTween.hpp"
#include "game/Main.hpp"
#include "game/main/MainScene.hpp"
#include "platform/Assets.hpp"
#include "platform/Backend.hpp"
#include "platform/display/Stage.hpp"
#include "platform/text/Font.hpp"
#include "services/gamecenter/GameCenter.hpp"

namespace nb {

namespace {

// The texts the main scene lays out in its first frame, by size (at scales 1, 1.17 and 2). Their
// glyphs, rasterised at that frame, made it the longest of the start in a browser.
struct FirstText {
    int at1, at117, at2;
    const char* text;
};
// Once the logo's time is up, the readying steps left may take this much of a frame.
constexpr std::chrono::milliseconds LATE_STEPS_SHARE{20};

constexpr FirstText FIRST_TEXTS[] = {
    {60, 70, 120, "abcdefghijklm"}, // the tutorial's pages, the first run's first screen
    {60, 70, 120, "nopqrstuvwxyz"},
    {100, 117, 200, "numbrook"},
    {40, 47, 80, "high score: 0123456789"},
    {50, 58, 100, "new game"},
    {50, 58, 100, "resume"},
    {32, 37, 64, "tap to pause"},
    {74, 87, 148, "game over"},
    {74, 87, 148, "new high score!"},
};

} // namespace

SplashScene::SplashScene() {
    cg::Data::load("save");
    const int saved = cg::Data::readInt("palette", 0);
    Main::palette = saved >= 0 && saved <= Main::numPalettes ? saved : 0;
    Main::updatePalette();
    splash = std::make_shared<cg::Image>(cg::ImageType::fromString(Main::graphic("splash.png")));
    _logo = cg::CGR::getBitmap(Main::graphic("splash.png"));
    addGraphic(splash);
    splash->set_alpha(0);
    splashFadeTween = std::make_shared<cg::VarTween>();
    addTween(splashFadeTween);
    cg::CGR::screen->set_color(Main::bgColor);
    splash->set_color(Main::highlightColor);
    if (!Main::dark) {
        cg::CGR::screen->set_color(Main::numberColor);
        splash->set_color(Main::bgColor);
    }
    // The main scene takes its images from the cache this fills while the logo shows.
    const std::string folder = Main::graphic("");
    std::vector<std::string> art;
    for (const std::string& id : fw::Assets::list(fw::AssetType::IMAGE))
        if (id.compare(0, folder.size(), folder) == 0) art.push_back(id);
    cg::CGR::preloadBitmaps(art, [ready = _artReady] { *ready = true; });
}

void SplashScene::begin() {
    splash->centerOrigin();
    splash->x = cg::CGR::width * 0.5;
    splash->y = Main::screenHeight * 0.5;
    connectToGameCenter();
}

void SplashScene::connectToGameCenter() {
    _authSuccess = cg::GameCenter::addEventListener("authSuccess", [this](fw::Event& e) { onGC_authSuccess(e); });
    _authFailure = cg::GameCenter::addEventListener("authFailure", [this](fw::Event& e) { onGC_authFailure(e); });
    cg::GameCenter::authenticate();
}

void SplashScene::onGC_authSuccess(fw::Event&) {}
void SplashScene::onGC_authFailure(fw::Event&) {}

void SplashScene::update() {
    cg::Scene::update();
    if (cg::CGR::stage && cg::CGR::stage->get_stageHeight() == 960)
        cg::CGR::screen->set_y(16 - Main::bannerHeight);
    timer += cg::CGR::elapsed;
    // The logo's texture is made a band a frame before its fade starts, so that no frame makes it
    // whole: the frame that first showed it took a fifth of a second in a phone's browser.
    if (_logo && (!fw::backend() || fw::backend()->prepareTexture(*_logo))) {
        _logo.reset();
        splashFadeTween->tween(static_cast<fw::Reflective*>(splash.get()), "alpha", 1, 0.6, cg::Ease::cubeIn);
    }
    // After the art: while the pictures are decoded, the font's memory would raise the peak. A
    // step a frame while the logo shows. Art that comes after the logo's time leaves steps for
    // later frames: they run a few a frame, up to a share of it, and the switch waits for them,
    // so that no frame does them all at once.
    const bool timeUp = timer > 2.5;
    if (*_artReady) {
        const auto start = std::chrono::steady_clock::now();
        do prepareMainStep();
        while (timeUp && !mainPrepared() && std::chrono::steady_clock::now() - start < LATE_STEPS_SHARE);
    }
    if (timeUp && *_artReady && mainPrepared() && cg::CGR::engine) cg::CGR::engine->set_scene(_main);
}

void SplashScene::prepareMainStep() {
    if (!textsReady()) prepareTextStep();
    else if (!_main) _main = std::make_shared<MainScene>();
    else _main->prepareStep();
}

bool SplashScene::mainPrepared() const { return textsReady() && _main && _main->prepared(); }

constexpr size_t TEXT_STEPS = std::size(FIRST_TEXTS) + 1;

bool SplashScene::textsReady() const { return _textStep >= TEXT_STEPS; }

void SplashScene::prepareTextStep() {
    if (textsReady()) return;
    if (_textStep++ == 0) {
        // Opening the face is a frame's work of its own in a browser.
        _font = Main::font();
        if (!_font) _textStep = TEXT_STEPS;
        return;
    }
    const FirstText& t = FIRST_TEXTS[_textStep - 2];
    const int size = Main::perScale(t.at1, t.at117, t.at2);
    _font->metrics(size);
    for (const char* c = t.text; *c; ++c) _font->glyph(static_cast<unsigned char>(*c), size);
}

void SplashScene::end() {
    cg::Scene::end();
    cg::GameCenter::removeEventListener("authSuccess", _authSuccess);
    cg::GameCenter::removeEventListener("authFailure", _authFailure);
}

} // namespace nb
