// For the browser tests: a game that turns on the engine's gestures and tells the page, step by
// step, what its fingers did: window.__gestures lists each gesture as it begins ({kind, x, y,
// magnitude}), window.__touch tells whether the engine knows of touch and how many fingers it
// holds. The canvas is the stage, one CSS pixel a stage pixel, so the tests touch where they mean.
#include <emscripten.h>

#include <memory>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 300, HEIGHT = 400;

EM_JS(void, gesture_seen, (const char* kind, double x, double y, double magnitude), {
    (window.__gestures = window.__gestures || []).push({kind: UTF8ToString(kind), x: x, y: y, magnitude: magnitude});
});

EM_JS(void, touch_state, (int supported, int down), {
    window.__touch = {supported: !!supported, down: down};
});

class Watcher : public cg::Scene {
public:
    void begin() override { addGraphic(cg::Image::createRect(WIDTH, HEIGHT, 0x3080FF), 0, 0, 0); }
    void update() override {
        cg::Scene::update();
        static const char* const names[] = {"", "tap", "double", "long", "move", "pinch", "two"};
        for (int kind = cg::Gesture::TAP; kind <= cg::Gesture::TWO_FINGER_TAP; ++kind) {
            if (!cg::Gesture::pressed(kind)) continue;
            auto g = cg::Gesture::get(kind);
            gesture_seen(names[kind], g->x, g->y, g->magnitude);
        }
        int down = 0;
        cg::Input::touchPoints([&](cg::Touch& t) { down += t.released ? 0 : 1; });
        touch_state(cg::Input::multiTouchSupported, down);
    }
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}
    void init() override {
        cg::Gesture::enable();
        set_scene(std::make_shared<Watcher>());
    }
};

} // namespace

int main() {
    cg::initStatics();
    auto game = std::make_shared<Game>();
    fw::Lib::create(
        [game] {
            cg::DefaultAssetLibrary::initialize();
            cg::Engine::start(game);
        },
        WIDTH, HEIGHT, 60, 0x202028, 0, "Gestures");
}
