/*
 * Defines Main's shared statics and the start-up path: main creates the engine, and init sizes CGR
 * to the stage, picks screenHeight and screenScale from it, loads palette 0, builds every sound
 * and the sparkle manager, then sets the first scene. The scale chosen there drives scaleText,
 * graphic and perScale, so those give the right folder or size only after init. initStatics puts
 * every static except firstScene back to its starting value.
 */
#include "game/Main.hpp"

#include <cmath>

#include "engine/CGR.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/Sfx.hpp"
#include "engine/graphics/Text.hpp"
#include "game/Palette.hpp"
#include "game/SplashScene.hpp"
#include "game/effects/ParticleManager.hpp"
#include "platform/Assets.hpp"
#include "platform/Error.hpp"
#include "platform/display/Stage.hpp"
#include "platform/text/Font.hpp"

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
SfxPtr Main::sfxClearPiece;
SfxPtr Main::sfxClearPieceFinish;
SfxPtr Main::sfxClearPieceFinishSmall;
SfxPtr Main::sfxSetPiece;
SfxPtr Main::sfxReturnPiece;
SfxPtr Main::sfxButtonPress;
SfxPtr Main::theme;
SfxPtr Main::titleTheme;
std::vector<SfxPtr> Main::pieceSounds;
SfxPtr Main::sfxHandGrab;
SfxPtr Main::sfxHandRelease;
SfxPtr Main::sfxFlip;
SfxPtr Main::sfxGameOver;
bool Main::sfxIsMuted = false;
bool Main::musicIsMuted = false;
std::shared_ptr<ParticleManager> Main::sparkle;
int Main::screenHeight = 0;
double Main::screenScale = 0;
std::function<cg::ScenePtr()> Main::firstScene;

// Leaves firstScene alone, so a scene factory set before a reset still applies at the next init.
void Main::initStatics() {
    bannerHeight = 120;
    numPalettes = 8;
    palette = 0;
    bgColor = numberColor = highlightColor = accentColor = 0;
    dark = false;
    numberColorShadow = highlightColorShadow = 0;
    sfxClearPiece = sfxClearPieceFinish = sfxClearPieceFinishSmall = nullptr;
    sfxSetPiece = sfxReturnPiece = sfxButtonPress = nullptr;
    theme = titleTheme = nullptr;
    pieceSounds.clear();
    sfxHandGrab = sfxHandRelease = sfxFlip = sfxGameOver = nullptr;
    sfxIsMuted = musicIsMuted = false;
    sparkle = nullptr;
    screenHeight = 0;
    screenScale = 0;
}

Main::Main(int width, int height, double frameRate, bool fixed,
           std::optional<cg::RenderMode> renderMode)
    : cg::Engine(width, height, frameRate, fixed, renderMode) {}

void Main::main() { cg::Engine::start(std::make_shared<Main>(1242, 2208)); }

std::string Main::scaleText() {
    // Exact comparison works because init assigns these very literals; any other value, including
    // 0 before init, gives "2".
    if (screenScale == 1) return "1";
    if (screenScale == 1.17) return "1.17";
    return "2";
}

// With an empty file it gives just the folder prefix, e.g. "graphics/2/", which the splash scene
// uses to pick out the art of this scale.
std::string Main::graphic(const std::string& file) { return "graphics/" + scaleText() + "/" + file; }

namespace {
const char* const FONT = "font/cozy.ttf";
}

std::shared_ptr<cg::Text> Main::text(const std::string& text, double x, double y, int size,
                                     fw::Value extra) {
    fw::Value options = std::move(extra);
    // Written after taking the caller's options, so these override any "font" or "size" already in
    // extra.
    options["font"] = FONT;
    options["size"] = size;
    return std::make_shared<cg::Text>(text, x, y, 0, 0, &options);
}

std::shared_ptr<fw::Font> Main::font() {
    // A missing font gives null without reaching getFont; one that exists but fails to open gives
    // null as well.
    if (!fw::Assets::exists(FONT, fw::AssetType::FONT)) return nullptr;
    auto asset = fw::Assets::getFont(FONT);
    if (!asset) return nullptr;
    try {
        return fw::Font::ofAsset(*asset);
    } catch (const fw::Error&) {
        return nullptr; // the first text says what is wrong with it
    }
}

int Main::perScale(int at1, int at117, int at2) {
    // Same matching as scaleText: at scale 2, or before init while screenScale is 0, the third
    // value comes back; e.g. perScale(90, 105, 180) gives 105 at 1.17.
    if (screenScale == 1) return at1;
    if (screenScale == 1.17) return at117;
    return at2;
}

// floor before the cast so negatives round down: -0.5 gives -1, where a plain cast would give 0.
int Main::floorInt(double v) { return static_cast<int>(std::floor(v)); }

namespace {

SfxPtr makeSound(const std::string& path, const char* type) {
    auto sfx = std::make_shared<cg::Sfx>(path);
    sfx->set_type(type);
    return sfx;
}

} // namespace

void Main::init() {
    // Resizing first makes CGR::height below match the current stage; without a stage CGR keeps
    // whatever size it already had.
    if (auto* stage = cg::CGR::stage) cg::CGR::resize(stage->get_stageWidth(), stage->get_stageHeight());
    // A 960-high stage is laid out as 1136, so it takes scale 1; e.g. 1334 gives 1.17 and 2208
    // gives 2.
    screenHeight = cg::CGR::height == 960 ? 1136 : cg::CGR::height;
    // Any height without art of its own takes the largest art rather than a folder that does
    // not exist.
    if (screenHeight == 1334) screenScale = 1.17;
    else if (screenHeight == 1136) screenScale = 1;
    else screenScale = 2;
    // Only a default: the splash scene made below loads the saved palette over it in its
    // constructor.
    palette = 0;
    updatePalette();

    sfxClearPiece = makeSound("audio/clear_piece.ogg", "sfx");
    sfxClearPieceFinish = makeSound("audio/clear_piece_finish.ogg", "sfx");
    sfxClearPieceFinishSmall = makeSound("audio/clear_piece_finish_small.ogg", "sfx");
    sfxReturnPiece = makeSound("audio/return_piece.ogg", "sfx");
    sfxSetPiece = makeSound("audio/set_piece.ogg", "sfx");
    sfxButtonPress = makeSound("audio/button_press.ogg", "sfx");
    sfxHandGrab = makeSound("audio/hand_grab.wav", "sfx");
    sfxHandRelease = makeSound("audio/hand_release.wav", "sfx");
    sfxFlip = makeSound("audio/flip.ogg", "sfx");
    sfxGameOver = makeSound("audio/game_over.wav", "sfx");
    theme = makeSound("audio/theme.ogg", "music");
    titleTheme = makeSound("audio/title.ogg", "music");
    // Cleared first so a second init does not append a second set; indices 0 to 13 give 14 sounds.
    pieceSounds.clear();
    for (int i = 0; i <= 13; ++i)
        pieceSounds.push_back(makeSound("audio/sound_" + std::to_string(i) + ".ogg", "sfx"));

    sparkle = std::make_shared<ParticleManager>("sparkle");

    // A firstScene that returns null falls back to the splash too.
    cg::ScenePtr first = firstScene ? firstScene() : nullptr;
    if (!first) first = std::make_shared<SplashScene>();
    set_scene(first);
}

void Main::updatePalette() {
    // Set before the range check, so an out-of-range number such as 9 or -1 still resets
    // accentColor while every other colour keeps its old value.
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
