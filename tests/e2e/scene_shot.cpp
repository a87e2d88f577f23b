// Shows the fixed graphics test scene (scene_shot_layout.hpp) in a real window opened the way the
// game opens its own: the same window, flags and start-up, the game's engine at 1242 x 2208 in
// HARDWARE mode, scaled into the window. Prints "ready" on standard output once the scene has
// been drawn and presented a few times, then keeps showing it until the window is closed.
//
// Usage: scene_shot [--frames N]   (N > 0: end by itself after N frames)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "assets/DefaultAssetLibrary.hpp"
#include "engine/CGR.hpp"
#include "engine/Scene.hpp"
#include "engine/Statics.hpp"
#include "engine/graphics/Emitter.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Particle.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/graphics/Text.hpp"
#include "game/Main.hpp"
#include "platform/Lib.hpp"
#include "platform/LoaderInfo.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"
#include "scene_shot_layout.hpp"

namespace {

// Frames presented after the scene's first render before "ready" is printed.
constexpr int READY_FRAMES = 3;
// Safety net when nobody closes the window: about two minutes at 60 frames per second.
constexpr int MAX_FRAMES = 7200;

std::string artId(const char* file) { return std::string(shot::ART_DIR) + file; }

class ShotScene : public cg::Scene {
public:
    ShotScene() {
        // Layer 10 lies behind layer 0.
        addGraphic(cg::Image::createRect(shot::WORLD_WIDTH, shot::LIGHT_PANEL_HEIGHT,
                                         shot::LIGHT_BACKGROUND),
                   10, 0, 0);

        auto emitter = std::make_shared<cg::Emitter>(cg::ImageType(artId(shot::PARTICLE_FILE)),
                                                     shot::PARTICLE_FRAME_SIZE,
                                                     shot::PARTICLE_FRAME_SIZE);
        emitter->newType("still", std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{0}));
        emitter->setMotion("still", 0, 0, 1);
        emitter->setAlpha("still", shot::PARTICLE_ALPHA_START, shot::PARTICLE_ALPHA_END);
        emitter->setColor("still", shot::PARTICLE_COLOR_START, shot::PARTICLE_COLOR_END);
        // Inactive: particles keep their ages, nothing moves.
        emitter->active = false;

        for (const shot::Item& item : shot::items()) {
            switch (item.kind) {
            case shot::Kind::IMAGE: {
                auto image = std::make_shared<cg::Image>(cg::ImageType(artId(item.file)));
                place(*image, item);
                addGraphic(image, 0, item.x, item.y);
                break;
            }
            case shot::Kind::FRAME: {
                auto map = std::make_shared<cg::Spritemap>(cg::TileType(artId(item.file)),
                                                           item.frameWidth, item.frameHeight);
                map->set_frame(item.frame);
                place(*map, item);
                addGraphic(map, 0, item.x, item.y);
                break;
            }
            case shot::Kind::TEXT: {
                fw::Value options = {{"font", shot::FONT_ID}, {"size", item.textSize}};
                auto text = std::make_shared<cg::Text>(item.text, 0, 0, 0, 0, &options);
                text->set_color(static_cast<int32_t>(item.color));
                addGraphic(text, 0, item.x, item.y);
                break;
            }
            case shot::Kind::PARTICLE:
                emitter->emit("still", item.x, item.y)->_time = item.age;
                break;
            }
        }
        addGraphic(emitter, 0, 0, 0);
    }

    void render() override {
        cg::Scene::render();
        ++renders;
    }

    static int renders;

private:
    static void place(cg::Image& image, const shot::Item& item) {
        image.originX = item.originX;
        image.originY = item.originY;
        image.set_scale(item.scale);
        image.angle = item.angle;
        image.set_color(static_cast<int32_t>(item.color));
    }
};

int ShotScene::renders = 0;

// The game's own start-up once the stage exists (the application shell lives in the game's
// executable, so it is repeated here).
void onWindowCreated() {
    const std::shared_ptr<fw::Stage> stage = fw::Lib::stage();
    stage->set_align(fw::StageAlign::TOP_LEFT);
    stage->set_scaleMode(fw::StageScaleMode::NO_SCALE);
    fw::Lib::current()->set_loaderInfo(fw::LoaderInfo::create(nullptr));
    cg::DefaultAssetLibrary::initialize();
    nb::Main::main();
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    int maxFrames = MAX_FRAMES;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            maxFrames = std::atoi(argv[++i]);
            if (maxFrames <= 0) maxFrames = MAX_FRAMES;
        } else {
            std::fprintf(stderr, "usage: scene_shot [--frames N]\n");
            return 2;
        }
    }
    try {
        cg::DefaultAssetLibrary::setArguments({});
        cg::initStatics();
        nb::Main::initStatics();
        nb::Main::firstScene = [] { return std::make_shared<ShotScene>(); };
        fw::Lib::setPackage("Brackenmoth", "Main", "com.brackenmoth.numbrook", "1.0.0");
        fw::Lib::createWindow(&onWindowCreated, shot::WINDOW_WIDTH, shot::WINDOW_HEIGHT, 60.0,
                              shot::DARK_BACKGROUND,
                              fw::Lib::HARDWARE | fw::Lib::VSYNC | fw::Lib::ALLOW_SHADERS,
                              "Numbrook");
        int frames = 0;
        int readyAt = -1;
        while (fw::Lib::runFrame()) {
            ++frames;
            // runFrame has presented the frame it rendered.
            if (readyAt < 0 && ShotScene::renders > 0) readyAt = frames + READY_FRAMES - 1;
            if (frames == readyAt) std::printf("ready\n");
            if (frames >= maxFrames) break;
        }
        fw::Lib::shutdown();
        if (readyAt < 0 || frames < readyAt) {
            std::printf("Error : the scene was never shown\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::printf("Error : %s\n", e.what());
        return 255;
    }
    return 0;
}
