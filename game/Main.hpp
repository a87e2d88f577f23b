#pragma once
// The game's application object: the engine subclass whose init fixes the screen metrics and the
// palette, and the holder of the game's shared statics.
#include <functional>
#include <memory>
#include <optional>

#include "engine/Engine.hpp"

namespace nb {

class Main : public cg::Engine {
public:
    explicit Main(int width = 0, int height = 0, double frameRate = 60, bool fixed = false,
                  std::optional<cg::RenderMode> renderMode = std::nullopt);

    // Creates the engine as Main with the logical size 1242 x 2208 and adds it to the display
    // root, which runs init. Start-up calls it once the stage exists.
    static void main();

    // Resizes CGR to the stage, derives screenHeight and screenScale, selects palette 0, then
    // switches to the first scene when firstScene is set.
    void init() override;

    // Loads the colours of palette `palette`; a number outside 0..8 changes no colour.
    static void updatePalette();

    // Back to the values at process start.
    static void initStatics();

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
    static bool sfxIsMuted;
    static bool musicIsMuted;
    // The logical height all layout uses, and the asset scale (1, 1.17 or 2).
    static int screenHeight;
    static double screenScale;

    // The scene init switches to (queued; it becomes current at the first update). Empty: init
    // leaves the engine's own empty scene current.
    static std::function<cg::ScenePtr()> firstScene;
};

} // namespace nb
