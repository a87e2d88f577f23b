#pragma once
// A console over a fixed test scene on the headless backend, driven through the real input path:
// records fed to the backend reach the framework's handlers, the engine's tick runs the console,
// and each frame is rendered into the backend's bitmap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/DefaultAssetLibrary.hpp"
#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Entity.hpp"
#include "engine/Scene.hpp"
#include "engine/Screen.hpp"
#include "engine/Statics.hpp"
#include "engine/debug/Console.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Key.hpp"
#include "engine/masks/Hitbox.hpp"
#include "platform/Backend.hpp"
#include "platform/Lib.hpp"
#include "platform/System.hpp"
#include "platform/Trace.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Stage.hpp"

namespace consoletest {

// Counts its updates and renders, so tests can tell how many the engine ran.
class CountingScene : public cg::Scene {
public:
    void update() override {
        ++updates;
        cg::Scene::update();
    }
    void render() override {
        ++renders;
        cg::Scene::render();
    }
    int updates = 0;
    int renders = 0;
};

// A boxed entity of a colour, its hit box centred on its position.
inline cg::EntityPtr box(double x, double y, int w, int h, int color, int layer = 0) {
    auto image = cg::Image::createRect(w, h, color);
    image->centerOrigin();
    auto e = std::make_shared<cg::Entity>(x, y, image);
    e->setHitbox(w, h, w / 2, h / 2);
    e->set_layer(layer);
    return e;
}

class ConsoleFixture : public ::testing::Test {
protected:
    // The engine's logical size is twice the window's, as in the game, where the window shows a
    // larger world scaled down.
    static constexpr int SCALE = 2;

    void TearDown() override { stop(); }

    void start(int windowWidth = 320, int windowHeight = 568, bool enable = true) {
        cg::initStatics();
        fw::System::setMemoryProbe([] { return int32_t{1572864}; });
        auto backend = std::make_unique<fw::HeadlessBackend>();
        headless = backend.get();
        fw::setBackend(std::move(backend));
        fw::Lib::setUncaughtHandler([](const std::string& text, std::exception_ptr) {
            ADD_FAILURE() << "uncaught: " << text;
        });
        fw::Lib::createWindow([] {}, windowWidth, windowHeight, 60, 0x333333, 152, "Numbrook");
        cg::DefaultAssetLibrary::initialize();
        engine = std::make_shared<cg::Engine>(windowWidth * SCALE, windowHeight * SCALE);
        cg::Engine::start(engine);
        scene = std::make_shared<CountingScene>();
        // Layer 1 lies behind layer 0. None lies under the layer panel's rows.
        red = scene->add(box(120, 400, 80, 80, 0xCC3333, 0));
        green = scene->add(box(560, 700, 60, 100, 0x33AA55, 1));
        blue = scene->add(box(240, 600, 120, 40, 0x3355CC, 1));
        blue->set_mask(std::make_shared<cg::Hitbox>(100, 30, -50, -15));
        engine->set_scene(scene);
        frame();
        console = cg::CGR::get_console();
        if (enable) {
            console->enable();
            frame();
        }
    }

    void stop() {
        console.reset();
        engine.reset();
        scene.reset();
        red = green = blue = nullptr;
        fw::setTraceHook(nullptr);
        fw::System::setMemoryProbe(nullptr);
        fw::Lib::shutdown();
        cg::initStatics();
    }

    // One framework frame: input records, the engine's tick (the console's update), a render.
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) fw::Lib::runFrame();
    }

    void keyDown(int code) { headless->feed(keyRecord(fw::InputKind::KeyDown, code)); }
    void keyUp(int code) { headless->feed(keyRecord(fw::InputKind::KeyUp, code)); }
    // Letter keys carry the character they type, as the real backend reports them.
    static fw::InputRecord keyRecord(fw::InputKind kind, int code) {
        fw::InputRecord r;
        r.kind = kind;
        r.keyCode = code;
        if (code >= cg::Key::A && code <= cg::Key::Z) r.charCode = code + 32;
        return r;
    }
    // Press and release over two frames.
    void tap(int code) {
        keyDown(code);
        frame();
        keyUp(code);
        frame();
    }
    // A press and release at one stage point, each in its own frame.
    void click(double x, double y) {
        headless->mouseMove(x, y);
        headless->mouseDown(x, y);
        frame();
        headless->mouseUp(x, y);
        frame();
    }
    // A press and release that arrive in one frame, as a quick click or a touchpad tap does.
    void quickClick(double x, double y) {
        headless->mouseMove(x, y);
        headless->mouseDown(x, y);
        headless->mouseUp(x, y);
        frame();
    }
    // Press at a, move to b, release at b, each in its own frame.
    void drag(double ax, double ay, double bx, double by) {
        headless->mouseMove(ax, ay);
        headless->mouseDown(ax, ay);
        frame();
        headless->mouseMove(bx, by);
        frame();
        headless->mouseUp(bx, by);
        frame();
    }
    // The stage point over an entity's position.
    static double stageX(const cg::EntityPtr& e) { return (e->get_x() - cg::CGR::camera->x) / SCALE; }
    static double stageY(const cg::EntityPtr& e) { return (e->get_y() - cg::CGR::camera->y) / SCALE; }

    fw::HeadlessBackend* headless = nullptr;
    std::shared_ptr<cg::Engine> engine;
    std::shared_ptr<CountingScene> scene;
    std::shared_ptr<cg::Console> console;
    cg::EntityPtr red, green, blue;
};

} // namespace consoletest
