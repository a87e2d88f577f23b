// Drawing: images made in code, their properties (origin, angle, scale, alpha, tint, flip), shapes
// drawn each frame with cg::Draw, and the engine's two render paths.
//
// HARDWARE (the default) queues every image as a textured tile; BUFFER draws them in software
// into a bitmap the size of the screen, and starts here. An image picks its path when it is made,
// so switching builds the scene again. Space switches.
//
// With --check it runs on the headless backend, presses Space twice by itself, and exits 0 only
// when both paths, and the first again, put the same colours at the same places.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;

// A 64 x 64 picture made pixel by pixel: red grows to the right, blue downwards.
std::shared_ptr<fw::BitmapData> gradient() {
    auto bitmap = std::make_shared<fw::BitmapData>(64, 64, true, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) bitmap->setPixel32(x, y, 0xFF000000u | (x * 4) << 16 | (y * 4));
    return bitmap;
}

class DrawingScene : public cg::Scene {
public:
    void begin() override {
        // A plain rectangle and circle: white shapes coloured through their tint.
        addGraphic(cg::Image::createRect(60, 40, 0x3080FF), 0, 20, 40);
        addGraphic(cg::Image::createCircle(24, 0xFFCC00), 0, 100, 32);

        // Two images over one bitmap: the second is flipped, half transparent and tinted green.
        auto picture = gradient();
        addGraphic(std::make_shared<cg::Image>(picture), 0, 170, 32);
        auto ghost = std::make_shared<cg::Image>(picture);
        ghost->set_flipped(true);
        ghost->set_alpha(0.5);
        ghost->set_color(0x80FF80);
        addGraphic(ghost, 0, 240, 32);

        // Turns about its centre: the origin is where the entity's position lands.
        spinner = cg::Image::createRect(40, 12, 0xFF4060);
        spinner->centerOrigin();
        spinner->set_scale(1.5);
        addGraphic(spinner, 0, 60, 150);

        const std::string mode = cg::renderModeName(cg::CGR::renderMode);
        addGraphic(std::make_shared<cg::Text>(mode + "  (Space switches)"), -1, 8, 8);
    }

    void update() override {
        cg::Scene::update();
        spinner->angle += 90 * cg::CGR::elapsed;  // degrees per second, counter-clockwise
    }

    // Shapes drawn now are gone next frame: draw them every frame, after the scene.
    void render() override {
        cg::Scene::render();
        cg::Draw::rectPlus(120, 120, 60, 40, 0x40E0A0, 1, true);
        cg::Draw::rectPlus(196, 120, 60, 40, 0xFFFFFF, 1, false, 2);
        cg::Draw::circlePlus(290, 140, 18, 0xE040E0, 1, true);
        cg::Draw::line(120, 180, 300, 180, 0xFFFFFF);
        cg::Draw::curve(120, 220, 210, 160, 300, 220, 2, 0xFFCC00);
    }

    std::shared_ptr<cg::Image> spinner;
};

class Game : public cg::Engine {
public:
    // The path is the engine's last argument; without it the engine starts in HARDWARE.
    Game() : cg::Engine(WIDTH, HEIGHT, 60, false, cg::RenderMode::BUFFER) {}

    void init() override { set_scene(std::make_shared<DrawingScene>()); }

    void update() override {
        cg::Engine::update();
        if (cg::Input::pressed(cg::Key::SPACE)) {
            const bool hardware = cg::CGR::renderMode == cg::RenderMode::HARDWARE;
            cg::CGR::set_renderMode(hardware ? cg::RenderMode::BUFFER : cg::RenderMode::HARDWARE);
            set_scene(std::make_shared<DrawingScene>());
        }
    }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::function<void(int)> selfPlay;  // with --check: input fed and states read

    // Points where both paths must agree: the rectangle, the circle, the gradient's middle, the
    // filled and the outlined Draw rectangles (edge and inside), the Draw circle.
    struct Probe {
        int x, y;
    };
    const Probe probes[] = {{50, 60}, {124, 56}, {202, 64}, {150, 140}, {196, 140}, {226, 140}, {290, 140}};
    uint32_t seen[3][std::size(probes)] = {};
    std::string modes[3];
    if (check) {
        auto headless = std::make_unique<fw::HeadlessBackend>();
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        selfPlay = [&, backend](int frame) {
            if (frame % 10 != 9) return;  // a pass every ten frames: the path, the other, back
            const int pass = frame / 10;
            modes[pass] = cg::renderModeName(cg::CGR::renderMode);
            for (size_t i = 0; i < std::size(probes); ++i)
                seen[pass][i] = backend->frame()->getPixel(probes[i].x, probes[i].y);
            fw::InputRecord space;
            space.kind = fw::InputKind::KeyDown;
            space.keyCode = space.charCode = cg::Key::SPACE;
            if (pass == 2) return fw::Lib::close();
            backend->feed(space);  // a tap: down and up in one frame
            space.kind = fw::InputKind::KeyUp;
            backend->feed(space);
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x202028, .title = "Drawing",
                                     .company = "Cindergrid Examples", .application = "Drawing"},
                                    [&] {
                                        auto game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    if (!check) return 0;

    const uint32_t expected[] = {0x3080FF, 0xFFCC00, 0x800080, 0x40E0A0, 0xFFFFFF, 0x202028, 0xE040E0};
    int wrong = 0;
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < std::size(probes); ++i)
            if (seen[pass][i] != expected[i]) {
                std::printf("drawing: %s path: pixel (%d, %d) is %06X, expected %06X\n", modes[pass].c_str(),
                            probes[i].x, probes[i].y, seen[pass][i], expected[i]);
                ++wrong;
            }
    if (modes[0] != "BUFFER" || modes[1] != "HARDWARE" || modes[2] != "BUFFER") {
        std::printf("drawing: the passes ran in %s, %s and %s\n", modes[0].c_str(), modes[1].c_str(),
                    modes[2].c_str());
        ++wrong;
    }
    if (wrong) return 1;
    std::printf("drawing: both render paths drew the same picture\n");
    return 0;
}
