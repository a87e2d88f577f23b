// Particles: one cg::Emitter over a strip of three small frames, and four particle types: a
// fountain (motion, gravity, colour and alpha over the life), smoke rising from a disc, rain over
// a rectangle, and a burst where you click. Particles are pooled: a dead one is reused.
//
// Click to burst; hold Space to stop the fountain.
//
// With --check it runs on the headless backend, clicks once and stops the fountain by itself, and
// exits 0 only when the click made exactly one burst, the particles died out once nothing was
// emitted, and the emitter kept them for reuse.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240, BURST = 40;

// Frame 0 a dot, frame 1 a square, frame 2 a streak, 4 x 4 each, in white: types colour them.
std::shared_ptr<fw::BitmapData> strip() {
    auto bitmap = std::make_shared<fw::BitmapData>(12, 4, true, 0);
    bitmap->fillRect(fw::Rectangle(1, 1, 2, 2), 0xFFFFFFFF);
    bitmap->fillRect(fw::Rectangle(4, 0, 4, 4), 0xFFFFFFFF);
    bitmap->fillRect(fw::Rectangle(9, 0, 1, 4), 0xFFFFFFFF);
    return bitmap;
}

cg::FrameList frames(std::vector<int32_t> list) {
    return std::make_shared<std::vector<int32_t>>(std::move(list));
}

class ParticleScene : public cg::Scene {
public:
    void begin() override {
        cg::CGR::set_randomSeed(7);  // particles draw from the seeded generator: the same every run
        sparks = std::make_shared<cg::Emitter>(strip(), 4, 4);

        // Angles in degrees, 90 is up; each range adds up to that much at random.
        sparks->newType("fountain", frames({0}));
        sparks->setMotion("fountain", 70, 110, 1.2, 40, 30, 0.3, cg::Ease::quadOut);
        sparks->setGravity("fountain", 4);
        sparks->setColor("fountain", 0xFFE080, 0xFF3000);
        sparks->setAlpha("fountain", 1, 0, cg::Ease::quadIn);

        sparks->newType("smoke", frames({1}));
        sparks->setMotion("smoke", 80, 60, 2, 20, 20, 0.5);
        sparks->setColor("smoke", 0x909090, 0x303038);
        sparks->setAlpha("smoke", 0.8, 0);

        // A type's own setter: the same travel for every drop, 200 px down in 0.8 s.
        sparks->newType("rain", frames({2}))->setMotionVector(-20, 200, 0.8, 0.2);
        sparks->setColor("rain", 0x80C0FF, 0x80C0FF);

        sparks->newType("burst", frames({0, 1}));
        sparks->setMotion("burst", 0, 70, 0.8, 360, 20, 0.2, cg::Ease::cubeOut);
        sparks->setColor("burst", 0xFFFFFF, 0x40FF80, cg::Ease::quadIn);
        sparks->setAlpha("burst", 1, 0);

        addGraphic(sparks);
        addGraphic(std::make_shared<cg::Text>("Click: a burst.  Space: stop."), -1, 8, 8);
    }

    void update() override {
        cg::Scene::update();
        if (!cg::Input::check(cg::Key::SPACE)) {
            for (int i = 0; i < 3; ++i) sparks->emit("fountain", 100, 200);
            if (steps % 4 == 0) sparks->emitInCircle("smoke", 240, 200, 10);
            sparks->emitInRectangle("rain", 160, 20, 160, 10);
        }
        if (cg::Input::mousePressed) {
            const int before = sparks->particleCount;
            for (int i = 0; i < BURST; ++i)
                sparks->emit("burst", cg::Input::get_mouseX(), cg::Input::get_mouseY());
            burstAdded = sparks->particleCount - before;
        }
        ++steps;
    }

    std::shared_ptr<cg::Emitter> sparks;
    int steps = 0, burstAdded = 0;
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}
    void init() override { set_scene(scene); }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<ParticleScene> scene = std::make_shared<ParticleScene>();
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;  // with --check: input fed and states read
    int busiest = 0, atSpace = 0, afterSpace = 0;
    if (check) {
        fw::HeadlessBackend::Options quiet;
        quiet.renderFrames = false;
        auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        selfPlay = [&, backend](int frame) {
            ParticleScene& scene = *game->scene;
            busiest = std::max(busiest, scene.sparks->particleCount);
            if (frame == 60) {
                backend->mouseDown(200, 100);
                backend->mouseUp(200, 100);
            }
            if (frame == 90) {  // Space goes down and stays: nothing more is emitted
                atSpace = scene.sparks->particleCount;
                fw::InputRecord space;
                space.kind = fw::InputKind::KeyDown;
                space.keyCode = space.charCode = cg::Key::SPACE;
                backend->feed(space);
            }
            if (frame == 100) afterSpace = scene.sparks->particleCount;
            if (frame == 300) fw::Lib::close();  // the longest life is 2.5 s
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x101820, .title = "Particles",
                                     .company = "Cindergrid Examples", .application = "Particles"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    const cg::Emitter& sparks = *game->scene->sparks;
    const int left = sparks.particleCount, burst = game->scene->burstAdded;
    const bool pooled = sparks.get_firstCached() != nullptr && sparks.get_firstParticle() == nullptr;
    if (!check) return 0;

    // Three fountain drops, a drop of rain and now and then smoke each step: far more than a burst
    // alive at once. Ten steps after Space some have died, not all: smoke lives up to 2.5 s.
    if (burst != BURST || busiest < 3 * 60 || afterSpace <= 0 || afterSpace >= atSpace || left != 0 ||
        !pooled) {
        std::printf("particles: burst added %d, at most %d alive, %d at Space and %d after, %d left, %s\n",
                    burst, busiest, atSpace, afterSpace, left, pooled ? "pooled" : "not pooled");
        return 1;
    }
    std::printf("particles: %d alive at most, one burst of %d, all gone and pooled at the end\n", busiest,
                BURST);
    return 0;
}
