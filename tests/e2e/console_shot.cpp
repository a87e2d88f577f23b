// A test scene in a real window with the debug console enabled in code, for the Xvfb test that
// drives it with the keyboard and the mouse. The window and engine sizes are the game's. The
// program reports on standard output what it sees, one line per change:
//   "ready" once the console has been on screen for a few frames,
//   "paused 1" / "paused 0" when the console's paused mode changes,
//   "updates N" when the number of engine updates changes while paused (each step),
//   "selected N" when the selection changes,
//   "red X Y" when the red entity moves (logical pixels),
//   "hidden" once the console is off the stage (the H key, read by the scene, calls hide()).
// It ends when the window is closed.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "assets/DefaultAssetLibrary.hpp"
#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Entity.hpp"
#include "engine/Scene.hpp"
#include "engine/Statics.hpp"
#include "engine/debug/Console.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Key.hpp"
#include "engine/masks/Hitbox.hpp"
#include "platform/Lib.hpp"
#include "platform/LoaderInfo.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"

namespace {

constexpr int WINDOW_WIDTH = 320;
constexpr int WINDOW_HEIGHT = 568;
constexpr int WORLD_WIDTH = 1242;
constexpr int WORLD_HEIGHT = 2208;
constexpr int READY_FRAMES = 5;
constexpr int MAX_FRAMES = 60 * 180;

cg::EntityPtr box(double x, double y, int w, int h, int color, int layer) {
    auto image = cg::Image::createRect(w, h, color);
    image->centerOrigin();
    auto e = std::make_shared<cg::Entity>(x, y, image);
    e->setHitbox(w, h, w / 2, h / 2);
    e->set_layer(layer);
    return e;
}

class ConsoleScene : public cg::Scene {
public:
    ConsoleScene() {
        addGraphic(cg::Image::createRect(WORLD_WIDTH, WORLD_HEIGHT, 0x556070), 10, 0, 0);
        red = add(box(400, 1000, 240, 240, 0xD04040, 0));
        add(box(900, 1100, 200, 320, 0x40B060, 1));
        auto blue = add(box(620, 1700, 420, 140, 0x4060D0, 1));
        blue->set_mask(std::make_shared<cg::Hitbox>(360, 100, -180, -50));
    }
    void update() override {
        ++updates;
        cg::Scene::update();
        if (cg::Input::pressed(cg::Key::H)) cg::CGR::get_console()->hide();
    }
    cg::EntityPtr red;
    int updates = 0;
};

std::shared_ptr<ConsoleScene> gScene;

class ConsoleEngine : public cg::Engine {
public:
    ConsoleEngine() : cg::Engine(WORLD_WIDTH, WORLD_HEIGHT) {}
    void init() override {
        gScene = std::make_shared<ConsoleScene>();
        set_scene(gScene);
        cg::CGR::get_console()->enable();
        cg::CGR::log("console test scene");
    }
};

std::shared_ptr<ConsoleEngine> gEngine;

void onWindowCreated() {
    const std::shared_ptr<fw::Stage> stage = fw::Lib::stage();
    stage->set_align(fw::StageAlign::TOP_LEFT);
    stage->set_scaleMode(fw::StageScaleMode::NO_SCALE);
    fw::Lib::current()->set_loaderInfo(fw::LoaderInfo::create(nullptr));
    cg::DefaultAssetLibrary::initialize();
    gEngine = std::make_shared<ConsoleEngine>();
    cg::Engine::start(gEngine);
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    try {
        cg::DefaultAssetLibrary::setArguments({});
        cg::initStatics();
        fw::Lib::setPackage("Brackenmoth", "Main", "com.brackenmoth.numbrook", "1.0.0");
        fw::Lib::createWindow(&onWindowCreated, WINDOW_WIDTH, WINDOW_HEIGHT, 60.0, 0x333333,
                              fw::Lib::HARDWARE | fw::Lib::VSYNC | fw::Lib::ALLOW_SHADERS, "Numbrook");
        int frames = 0;
        bool paused = false, hidden = false;
        int updates = -1;
        size_t selected = 0;
        double redX = 0, redY = 0;
        while (fw::Lib::runFrame()) {
            ++frames;
            auto console = cg::CGR::_console;
            if (frames == READY_FRAMES) std::printf("ready\n");
            if (frames >= READY_FRAMES && console && gScene) {
                if (console->get_paused() != paused) {
                    paused = console->get_paused();
                    std::printf("paused %d\n", paused ? 1 : 0);
                    updates = gScene->updates;
                }
                if (paused && gScene->updates != updates) {
                    updates = gScene->updates;
                    std::printf("updates %d\n", updates);
                }
                if (console->SELECT_LIST.size() != selected) {
                    selected = console->SELECT_LIST.size();
                    std::printf("selected %zu\n", selected);
                }
                if (gScene->red->x != redX || gScene->red->y != redY) {
                    redX = gScene->red->x;
                    redY = gScene->red->y;
                    std::printf("red %g %g\n", redX, redY);
                }
                if (!hidden && !console->isOnStage()) {
                    hidden = true;
                    std::printf("hidden\n");
                }
            }
            if (frames >= MAX_FRAMES) break;
        }
        gScene.reset();
        gEngine.reset();
        fw::Lib::shutdown();
    } catch (const std::exception& e) {
        std::printf("Error : %s\n", e.what());
        return 255;
    }
    return 0;
}
