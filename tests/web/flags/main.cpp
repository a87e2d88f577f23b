// For the browser tests: opens its window with the flags the page's address gives (?flags=N,
// fw::Lib's window flags) and draws a picture that reaches every edge of its stage, so that the
// tests can see whether the picture fills the canvas whatever the flags. With ?missing it draws an
// image that is not there instead, so that the tests see how an engine error ends the page.
#include <emscripten.h>

#include <memory>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 300, HEIGHT = 400;

EM_JS(int, flags_from_address, (), {
    var found = /[?&]flags=([0-9]+)/.exec(location.search);
    return found ? Number(found[1]) : 0;
});

EM_JS(int, missing_from_address, (), {
    return new URLSearchParams(location.search).has("missing") ? 1 : 0;
});

class Picture : public cg::Scene {
public:
    void begin() override {
        if (missing_from_address()) addGraphic(std::make_shared<cg::Image>("images/missing.png"));
        addGraphic(cg::Image::createRect(WIDTH, HEIGHT, 0x3080FF), 0, 0, 0);
        addGraphic(cg::Image::createRect(WIDTH - 40, HEIGHT - 40, 0xFFCC00), 0, 20, 20);
        addGraphic(cg::Image::createCircle(60, 0x202028), 0, WIDTH / 2 - 60, HEIGHT / 2 - 60);
    }
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}
    void init() override { set_scene(std::make_shared<Picture>()); }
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
        WIDTH, HEIGHT, 60, 0x202028, flags_from_address(), "Window flags");
}
