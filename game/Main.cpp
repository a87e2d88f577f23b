#include "game/Main.hpp"

#include "engine/CGR.hpp"
#include "engine/Scene.hpp"
#include "game/Palette.hpp"
#include "platform/display/Stage.hpp"

namespace nb {

int Main::bannerHeight = 120;
int Main::numPalettes = 8;
int Main::palette = 0;
int Main::bgColor = 0;
int Main::numberColor = 0;
int Main::highlightColor = 0;
int Main::accentColor = 0;
bool Main::dark = false;
int Main::numberColorShadow = 0;
int Main::highlightColorShadow = 0;
bool Main::sfxIsMuted = false;
bool Main::musicIsMuted = false;
int Main::screenHeight = 0;
double Main::screenScale = 0;
std::function<cg::ScenePtr()> Main::firstScene;

void Main::initStatics() {
    bannerHeight = 120;
    numPalettes = 8;
    palette = 0;
    bgColor = numberColor = highlightColor = accentColor = 0;
    dark = false;
    numberColorShadow = highlightColorShadow = 0;
    sfxIsMuted = musicIsMuted = false;
    screenHeight = 0;
    screenScale = 0;
}

Main::Main(int width, int height, double frameRate, bool fixed,
           std::optional<cg::RenderMode> renderMode)
    : cg::Engine(width, height, frameRate, fixed, renderMode) {}

void Main::main() { cg::Engine::start(std::make_shared<Main>(1242, 2208)); }

void Main::init() {
    if (auto* stage = cg::CGR::stage) cg::CGR::resize(stage->get_stageWidth(), stage->get_stageHeight());
    screenHeight = cg::CGR::height == 960 ? 1136 : cg::CGR::height;
    if (screenHeight == 1334) screenScale = 1.17;
    else if (screenHeight == 1136) screenScale = 1;
    else if (screenHeight >= 1335) screenScale = 2;
    palette = 0;
    updatePalette();
    if (firstScene) {
        if (auto scene = firstScene()) set_scene(scene);
    }
}

void Main::updatePalette() {
    accentColor = 0xFFFFDE;
    if (palette < 0 || palette >= static_cast<int>(PALETTES.size())) return;
    const Palette& p = PALETTES[static_cast<size_t>(palette)];
    bgColor = p.bgColor;
    numberColor = p.numberColor;
    highlightColor = p.highlightColor;
    numberColorShadow = p.numberColorShadow;
    highlightColorShadow = p.highlightColorShadow;
    dark = p.dark;
}

} // namespace nb
