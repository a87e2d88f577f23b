#pragma once
// The fixed test scene of the real-window screenshot test, shared by the program that shows it
// (scene_shot) and the program that checks its screenshot (scene_shot_check), so both agree on
// what is drawn where.
//
// The engine runs at the game's logical size (1242 x 2208) in the game's window (320 x 568). The
// upper half of the world is a light panel, the lower half shows the dark stage colour. On each
// half stand tinted content images (scale-2 art: white or grey on transparent with soft edges),
// one of them scaled, one turned, a sprite-map frame, a text line and particles at fixed ages.
// Nothing moves, so every frame is the same picture.
//
// Coordinates: "world" is the engine's logical pixels, "art" the pixels of the source image
// (inside the frame for cut images), "window" the screenshot's pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace shot {

constexpr int WINDOW_WIDTH = 320;
constexpr int WINDOW_HEIGHT = 568;
constexpr int WORLD_WIDTH = 1242;
constexpr int WORLD_HEIGHT = 2208;
// Window pixels per world pixel on each axis, as the engine derives them.
constexpr double FULL_SCALE_X = double(WINDOW_WIDTH) / WORLD_WIDTH;
constexpr double FULL_SCALE_Y = double(WINDOW_HEIGHT) / WORLD_HEIGHT;

// The stage colour (the game's) shows below the light panel.
constexpr uint32_t DARK_BACKGROUND = 0x333333;
constexpr uint32_t LIGHT_BACKGROUND = 0xF3ECDC;
// The light panel covers world y in [0, LIGHT_PANEL_HEIGHT).
constexpr int LIGHT_PANEL_HEIGHT = 1104;

// Art folder of the game's scale for a 2208-high world, relative to the data root.
constexpr const char* ART_DIR = "graphics/2/";
constexpr const char* FONT_ID = "font/cozy.ttf";

// Particles: one type, still (no travel), living 1 s, coloured and faded linearly by age.
constexpr const char* PARTICLE_FILE = "piece_particle.png";
constexpr int PARTICLE_FRAME_SIZE = 30;
constexpr uint32_t PARTICLE_COLOR_START = 0xFFE066;
constexpr uint32_t PARTICLE_COLOR_END = 0x3366FF;
constexpr double PARTICLE_ALPHA_START = 1.0;
constexpr double PARTICLE_ALPHA_END = 0.3;

enum class Kind {
    IMAGE,     // an Image of a whole file
    FRAME,     // one cell of a Spritemap
    PARTICLE,  // one particle of the Emitter (frame 0 of the particle art)
    TEXT,      // a Text line (no art file: checked against its box)
};

using Rgb = std::array<double, 3>;  // channels in [0, 1]

inline Rgb rgbOf(uint32_t color) {
    return {((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0};
}

struct Item {
    const char* name;
    Kind kind;
    const char* file;   // under ART_DIR; null for text
    int frameWidth;     // FRAME: cell size and index; 0 for the whole image
    int frameHeight;
    int frame;
    double x, y;        // world position of the origin (images), the emission point (particles),
                        // the top left (text)
    double originX, originY;  // art pixels
    double scale;
    double angle;       // degrees, counter-clockwise on the y-down screen
    uint32_t color;     // tint (images, frames, text)
    double age;         // PARTICLE: seconds of its 1 s life
    const char* text;   // TEXT
    int textSize;       // TEXT, world pixels
    double boxWidth, boxHeight;  // TEXT: world box the line must stay in
    // Edges whose step from background to art is measured on the line through the centre: any
    // of 'l', 'r', 't', 'b' (only where the art is white right up to its outline).
    const char* crisp;
};

inline const std::vector<Item>& items() {
    static const std::vector<Item> list = {
        // On the light panel: white and light tints show dark fringes.
        {"white button", Kind::IMAGE, "small_button_bg.png", 0, 0, 0, 60, 60, 0, 0, 1, 0,
         0xFFFFFF, 0, nullptr, 0, 0, 0, "t"},
        {"pink cat head", Kind::IMAGE, "head_cat.png", 0, 0, 0, 330, 60, 0, 0, 1, 0, 0xE0457B, 0,
         nullptr, 0, 0, 0, ""},
        {"yellow piece frame 2", Kind::FRAME, "piece_vertical.png", 180, 360, 2, 720, 40, 0, 0, 1,
         0, 0xFFD23F, 0, nullptr, 0, 0, 0, ""},
        {"scaled blue button", Kind::IMAGE, "new_game_button.png", 0, 0, 0, 60, 450, 0, 0, 1.25, 0,
         0x3F7FD0, 0, nullptr, 0, 0, 0, "lrt"},
        {"dark cat head", Kind::IMAGE, "head_cat.png", 0, 0, 0, 860, 450, 0, 0, 1, 0, 0x3D2B56, 0,
         nullptr, 0, 0, 0, ""},
        {"green text", Kind::TEXT, nullptr, 0, 0, 0, 60, 720, 0, 0, 1, 0, 0x2E7D32, 0,
         "numbrook 45", 110, 1120, 180, ""},
        // Drawn near 1:1 in the window, so from the full-size texture rather than a reduced one.
        {"scaled white dot", Kind::IMAGE, "dot.png", 0, 0, 0, 100, 940, 0, 0, 4, 0, 0xFFFFFF, 0,
         nullptr, 0, 0, 0, "lrtb"},
        {"particle age 0", Kind::PARTICLE, PARTICLE_FILE, PARTICLE_FRAME_SIZE, PARTICLE_FRAME_SIZE,
         0, 820, 1000, 0, 0, 1, 0, 0, 0.0, nullptr, 0, 0, 0, ""},
        {"particle age 0.5", Kind::PARTICLE, PARTICLE_FILE, PARTICLE_FRAME_SIZE,
         PARTICLE_FRAME_SIZE, 0, 960, 1000, 0, 0, 1, 0, 0, 0.5, nullptr, 0, 0, 0, ""},
        // On the dark stage colour: dark tints show light halos, white shows a dark rim.
        {"turned cyan button", Kind::IMAGE, "small_button_bg.png", 0, 0, 0, 250, 1350, 98, 98, 1,
         30, 0x7FDBFF, 0, nullptr, 0, 0, 0, "lt"},
        {"magenta cat head", Kind::IMAGE, "head_cat.png", 0, 0, 0, 480, 1250, 0, 0, 1, 0, 0x6B2D5C,
         0, nullptr, 0, 0, 0, ""},
        {"scaled orange dot", Kind::IMAGE, "dot.png", 0, 0, 0, 900, 1250, 0, 0, 4, 0, 0xFF851B, 0,
         nullptr, 0, 0, 0, "lrtb"},
        {"white button on dark", Kind::IMAGE, "small_button_bg.png", 0, 0, 0, 880, 1520, 0, 0, 1, 0,
         0xFFFFFF, 0, nullptr, 0, 0, 0, "lrt"},
        {"white text", Kind::TEXT, nullptr, 0, 0, 0, 100, 1760, 0, 0, 1, 0, 0xFFFFFF, 0,
         "flip 4 5", 110, 1000, 200, ""},
        {"particle age 0.25", Kind::PARTICLE, PARTICLE_FILE, PARTICLE_FRAME_SIZE,
         PARTICLE_FRAME_SIZE, 0, 300, 2050, 0, 0, 1, 0, 0, 0.25, nullptr, 0, 0, 0, ""},
        {"particle age 0.75", Kind::PARTICLE, PARTICLE_FILE, PARTICLE_FRAME_SIZE,
         PARTICLE_FRAME_SIZE, 0, 480, 2050, 0, 0, 1, 0, 0, 0.75, nullptr, 0, 0, 0, ""},
    };
    return list;
}

inline bool onLightPanel(const Item& item) { return item.y < LIGHT_PANEL_HEIGHT; }

inline Rgb backgroundOf(const Item& item) {
    return rgbOf(onLightPanel(item) ? LIGHT_BACKGROUND : DARK_BACKGROUND);
}

// The tint and alpha the item is drawn with.
inline Rgb tintOf(const Item& item) {
    if (item.kind != Kind::PARTICLE) return rgbOf(item.color);
    const Rgb a = rgbOf(PARTICLE_COLOR_START), b = rgbOf(PARTICLE_COLOR_END);
    return {a[0] + (b[0] - a[0]) * item.age, a[1] + (b[1] - a[1]) * item.age,
            a[2] + (b[2] - a[2]) * item.age};
}

inline double alphaOf(const Item& item) {
    if (item.kind != Kind::PARTICLE) return 1.0;
    return PARTICLE_ALPHA_START + (PARTICLE_ALPHA_END - PARTICLE_ALPHA_START) * item.age;
}

// Where art point (u, v) of the item lands in the window, as the engine places it: images turn
// and scale about their origin, which lands at (x, y); hardware particles put their unturned,
// unscaled frame's top-left corner at the particle, snapped down to whole window pixels.
struct Placement {
    double tx, ty;      // window position of art (0, 0)
    double a, b, c, d;  // art (u, v) -> window (tx + a u + c v, ty + b u + d v)

    void toWindow(double u, double v, double& wx, double& wy) const {
        wx = tx + a * u + c * v;
        wy = ty + b * u + d * v;
    }
    void toArt(double wx, double wy, double& u, double& v) const {
        const double det = a * d - b * c;
        const double px = wx - tx, py = wy - ty;
        u = (d * px - c * py) / det;
        v = (-b * px + a * py) / det;
    }
    // Window pixels per art pixel (the smaller axis).
    double scale() const {
        return std::min(std::hypot(a, b), std::hypot(c, d));
    }
};

inline Placement placementOf(const Item& item) {
    if (item.kind == Kind::PARTICLE) {
        return {std::floor(item.x * FULL_SCALE_X), std::floor(item.y * FULL_SCALE_Y), FULL_SCALE_X,
                0, 0, FULL_SCALE_Y};
    }
    const double r = item.angle * std::numbers::pi / 180.0;
    // World: (x, y) + M ((u, v) - origin), M = scale * [[cos, sin], [-sin, cos]] (columns are the
    // images of the u and v axes), then window = world * full scale.
    const double a = item.scale * std::cos(r), b = -item.scale * std::sin(r);
    const double c = item.scale * std::sin(r), d = item.scale * std::cos(r);
    const double wx = item.x - (a * item.originX + c * item.originY);
    const double wy = item.y - (b * item.originX + d * item.originY);
    return {wx * FULL_SCALE_X, wy * FULL_SCALE_Y, a * FULL_SCALE_X, b * FULL_SCALE_Y,
            c * FULL_SCALE_X, d * FULL_SCALE_Y};
}

} // namespace shot
