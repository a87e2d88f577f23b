#pragma once
// The game's application object: the engine subclass whose init fixes the screen metrics, the
// palette, the sounds and the sparkle manager, and the holder of the game's shared statics.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.hpp"
#include "platform/Value.hpp"

namespace cg {
class Sfx;
class Text;
}
namespace fw {
class Font;
}

namespace nb {

class ParticleManager;
using SfxPtr = std::shared_ptr<cg::Sfx>;

class Main : public cg::Engine {
public:
    explicit Main(int width = 0, int height = 0, double frameRate = 60, bool fixed = false,
                  std::optional<cg::RenderMode> renderMode = std::nullopt);

    // Creates the engine as Main with the logical size 1242 x 2208 and adds it to the display
    // root, which runs init. Start-up calls it once the stage exists.
    static void main();

    // Resizes CGR to the stage, derives screenHeight and screenScale, selects palette 0, makes
    // the sounds and the sparkle manager, then switches to the first scene.
    void init() override;

    // Loads the colours of palette `palette`; a number outside 0..8 changes no colour.
    static void updatePalette();

    // Back to the values at process start.
    static void initStatics();

    // ---- Screen metrics helpers (valid once init has run) ----
    // The scale as it appears in asset folders: "1", "1.17" or "2".
    static std::string scaleText();
    // "graphics/<scale>/<file>".
    static std::string graphic(const std::string& file);
    // The value for the current scale: at 1, at 1.17, or at any other scale.
    static int perScale(int at1, int at117, int at2);
    // v rounded down to a whole pixel, as layout places things.
    static int floorInt(double v);
    // Text in the game's font at `size`; `extra` adds to the text options.
    static std::shared_ptr<cg::Text> text(const std::string& text, double x, double y, int size,
                                          fw::Value extra = fw::Value::object());
    // The font Main::text draws with, opened on the way; null when there is none.
    static std::shared_ptr<fw::Font> font();

    // Height of the banner area (shifts the screen on a 960-pixel-high stage).
    static int bannerHeight;
    // Highest palette number: palettes are 0..numPalettes.
    static int numPalettes;
    static int palette;
    static int bgColor;
    static int numberColor;
    static int highlightColor;
    static int accentColor;
    static bool dark;
    static int numberColorShadow;
    static int highlightColorShadow;

    static SfxPtr sfxClearPiece;
    static SfxPtr sfxClearPieceFinish;
    static SfxPtr sfxClearPieceFinishSmall;
    static SfxPtr sfxSetPiece;
    static SfxPtr sfxReturnPiece;
    static SfxPtr sfxButtonPress;
    static SfxPtr theme;
    static SfxPtr titleTheme;
    static std::vector<SfxPtr> pieceSounds;
    static SfxPtr sfxHandGrab;
    static SfxPtr sfxHandRelease;
    static SfxPtr sfxFlip;
    static SfxPtr sfxGameOver;

    static bool sfxIsMuted;
    static bool musicIsMuted;
    // The one sparkle manager of the game; the main scene adds it to itself.
    static std::shared_ptr<ParticleManager> sparkle;
    // The logical height all layout uses, and the asset scale (1, 1.17 or 2).
    static int screenHeight;
    static double screenScale;

    // The scene init switches to instead of the splash (tests use it). Empty: the splash.
    static std::function<cg::ScenePtr()> firstScene;
};

} // namespace nb
