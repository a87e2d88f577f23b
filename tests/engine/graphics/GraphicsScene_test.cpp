// A scene with every graphic kind, rendered in both modes and compared with golden images: images
// with tint, alpha, flip, scale, rotation and clip; sprite-map frames; an emitter at fixed ages; a
// graphic list; text plain and tinted, rich with a style, and scaled with alpha.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/GoldenImage.hpp"
#include "GraphicsTestSupport.hpp"
#include "engine/Scene.hpp"
#include "engine/graphics/Emitter.hpp"
#include "engine/graphics/Graphiclist.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/graphics/Text.hpp"
#include "platform/display/Sprite.hpp"

using namespace cg;

namespace {

// A 16 x 16 white arrow pointing right on a grey bar, so flips and turns show.
std::shared_ptr<fw::BitmapData> arrow() {
    // The grey bar fills rows 6 to 9 left of x 10. The white head runs from x 9 to 15 - dy, where
    // dy is the distance from the middle rows. Row 8 therefore spans 9 to 15, and rows 0 and 15
    // (dy 7) stay empty.
    return gfxtest::makeBitmap(16, 16, [](int x, int y) -> uint32_t {
        if (y >= 6 && y < 10 && x < 10) return 0xFFB0B0B0;
        int dy = y < 8 ? 7 - y : y - 8;
        if (x >= 9 && x < 16 - dy && dy < 7) return 0xFFFFFFFF;
        return 0;
    });
}

// Four 8 x 8 cells: a bar at a different height in each.
std::shared_ptr<fw::BitmapData> cells() {
    return gfxtest::makeBitmap(32, 8, [](int x, int y) -> uint32_t {
        // Cell n = x / 8 is opaque white on rows 2n and 2n + 1 and quarter-alpha white elsewhere.
        return (y / 2 == x / 8) ? 0xFFFFFFFF : 0x40FFFFFF;
    });
}

std::vector<GraphicPtr> buildScene() {
    std::vector<GraphicPtr> out;
    // Sets each graphic's position and keeps the order, which is also the drawing order.
    auto add = [&](GraphicPtr g, double x, double y) {
        g->x = x;
        g->y = y;
        out.push_back(std::move(g));
    };
    auto tinted = std::make_shared<Image>(arrow());
    tinted->set_color(0xFF4040);
    add(tinted, 2, 2);
    auto faded = std::make_shared<Image>(arrow());
    faded->set_alpha(0.5);
    faded->set_color(0x40FF40);
    add(faded, 22, 2);
    auto flipped = std::make_shared<Image>(arrow());
    flipped->set_flipped(true);
    add(flipped, 42, 2);
    auto scaled = std::make_shared<Image>(arrow());
    scaled->set_scale(2);
    add(scaled, 62, 2);
    auto turned = std::make_shared<Image>(arrow());
    // Putting the origin at the centre turns the arrow about its middle.
    turned->originX = turned->originY = 8;
    turned->angle = 90;
    add(turned, 10, 30);
    // The clip shows only the arrow's right half, which is then flipped.
    auto clipped = std::make_shared<Image>(arrow(), std::make_shared<fw::Rectangle>(8, 0, 8, 16));
    clipped->set_flipped(true);
    add(clipped, 22, 22);

    auto sprite = std::make_shared<Spritemap>(cells(), 8, 8);
    sprite->set_frame(2);
    sprite->set_color(0x8080FF);
    add(sprite, 34, 26);

    auto emitter = std::make_shared<Emitter>(cells(), 8, 8);
    emitter->newType("p", std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{0, 1, 2, 3}));
    emitter->setMotion("p", 0, 24, 1);
    // A fixed seed keeps any random draw made at emission the same between runs, so the golden
    // image stays valid.
    CGR::set_randomSeed(7);
    // Each particle's _time is set to its age and its y to age × 20, so the four ages draw on
    // separate rows.
    for (double age : {0.0, 0.3, 0.6, 0.9}) emitter->emit("p", 0, age * 20)->_time = age;
    add(emitter, 46, 22);

    auto list = std::make_shared<Graphiclist>(std::vector<GraphicPtr>{
        Image::createRect(6, 6, 0xFFFF00), Image::createCircle(4, 0x00FFFF, 0.75)});
    // The circle is moved 8 to the right so it sits beside the 6 × 6 rectangle.
    std::static_pointer_cast<Image>(list->get_children()[1])->x = 8;
    add(list, 2, 50);

    fw::Value plainOptions = {{"size", 10}, {"color", 0xFFCC00}};
    add(std::make_shared<Text>("Score 1280", 0, 0, 0, 0, &plainOptions), 2, 64);
    fw::Value richOptions = {{"font", gfxtest::SANS_ID}, {"size", 12}};
    auto rich = std::make_shared<Text>("", 0, 0, 0, 0, &richOptions);
    rich->addStyle("hot", fw::Value{{"color", 0xFF4040}, {"size", 16}});
    // Only the 7 takes the hot style's colour and size.
    rich->set_richText(std::string("Lv <hot>7</hot> done!"));
    add(rich, 2, 78);
    auto big = std::make_shared<Text>("x2");
    big->set_size(8);
    big->set_scale(2);
    big->set_alpha(0.6);
    big->set_color(0x40C0FF);
    add(big, 70, 60);
    return out;
}

TEST(GraphicsScene, SoftwareMatchesGolden) {
    gfxtest::resetEngine(RenderMode::BUFFER);
    gfxtest::useTestFonts();
    auto graphics = buildScene();
    // Each graphic draws straight into one dark 100 × 100 bitmap, in scene order.
    fw::BitmapData target(100, 100, true, 0xFF202020);
    for (auto& g : graphics) {
        fw::Point p, cam;
        g->render(target, p, cam);
    }
    EXPECT_TRUE(testsupport::matchesGolden(target, "graphics/scene_software.png"));
    // Resets the asset and font registries so later tests do not find the test library.
    gfxtest::forgetFonts();
}

TEST(GraphicsScene, HardwareMatchesGoldenAtFullScale2) {
    // Full scale 2 doubles every tile, so the scene is captured into a 200 × 200 target.
    gfxtest::resetEngine(RenderMode::HARDWARE, 2);
    gfxtest::useTestFonts();
    auto graphics = buildScene();
    Scene scene;
    AtlasData::startScene(scene);
    for (auto& g : graphics) {
        fw::Point p, cam;
        g->renderAtlas(0, p, cam);
    }
    // Flushes the pending tiles so the scene's sprite holds them before it is drawn.
    AtlasData::flushActive();
    fw::BitmapData target(200, 200, true, 0xFF202020);
    target.draw(*scene.sprite);
    EXPECT_TRUE(testsupport::matchesGolden(target, "graphics/scene_hardware.png"));
    gfxtest::forgetFonts();
}

} // namespace
