// A small game outside the engine's tree, built the way a user builds one and started through
// cg::App::run. A block from its own assets (placed beside the program by cindergrid_add_assets)
// slides right on the headless backend for 30 steps. Exits 0 when the block moved by its speed,
// its picture is in the last frame, and the level text read through the asset library is the
// file shipped beside it. Its build turns every warning of -Wall -Wextra into an error: the
// engine's headers must keep a user's warnings quiet.
#include <cindergrid/Cindergrid.hpp>
#include <cindergrid/engine/Scene.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr uint32_t BLOCK_COLOUR = 0xFFFF8000;  // images/block.png: 6 x 4, one colour

class Block : public cg::Entity {
public:
    Block() : cg::Entity(10, 20, std::make_shared<cg::Image>("images/block.png")) {}
    void update() override {
        x += 2;
        cg::Entity::update();
    }
};

class Level : public cg::Scene {
public:
    void begin() override {
        block = std::make_shared<Block>();
        add(block);
        text = fw::Assets::getText("text/level.txt");
    }
    void update() override {
        cg::Scene::update();
        if (++steps < 30) return;
        // The last frame drawn, read while the window is open.
        if (auto* headless = dynamic_cast<fw::HeadlessBackend*>(fw::backend())) frame = headless->frame();
        fw::Lib::close();
    }

    std::shared_ptr<Block> block;
    std::optional<std::string> text;
    std::shared_ptr<fw::BitmapData> frame;
    int steps = 0;
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(160, 120) {}
    void init() override { set_scene(level); }

    std::shared_ptr<Level> level = std::make_shared<Level>();
};

struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
};

Box boxOf(const fw::BitmapData& frame, uint32_t colour) {
    Box b;
    for (int y = 0; y < frame.get_height(); ++y)
        for (int x = 0; x < frame.get_width(); ++x) {
            if (frame.getPixel32(x, y) != colour) continue;
            if (b.left < 0 || x < b.left) b.left = x;
            if (b.top < 0) b.top = y;
            b.right = std::max(b.right, x + 1);
            b.bottom = y + 1;
        }
    return b;
}

} // namespace

int main() {
    fw::setBackend(std::make_unique<fw::HeadlessBackend>());
    std::shared_ptr<Game> game;
    const int status = cg::App::run({.width = 160, .height = 120, .color = 0x202020, .title = "Consumer",
                                     .company = "Cindergrid", .application = "Consumer"},
                                    [&] { return game = std::make_shared<Game>(); });
    if (status != 0 || !game) {
        std::printf("consumer: cg::App::run returned %d\n", status);
        return 1;
    }

    const Level& level = *game->level;
    const double x = level.block ? level.block->x : -1;
    const int steps = level.steps;
    const std::string text = level.text.value_or("(none)");
    const Box box = level.frame ? boxOf(*level.frame, BLOCK_COLOUR) : Box{};

    int failures = 0;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) {
            std::printf("consumer: %s\n", what.c_str());
            ++failures;
        }
    };
    expect(steps == 30, "the level ran " + std::to_string(steps) + " steps, not 30");
    expect(x == 10 + 2 * steps, "the block ended at x = " + std::to_string(x));
    expect(text == "level one\n", "the level text read \"" + text + "\"");
    expect(box.right - box.left == 6 && box.bottom - box.top == 4 && box.top == 20 && box.left > 10,
           "the block's picture in the last frame spans x " + std::to_string(box.left) + ".." +
               std::to_string(box.right) + ", y " + std::to_string(box.top) + ".." +
               std::to_string(box.bottom));
    if (failures == 0) std::printf("consumer: the block slid %d steps; its picture and text loaded\n", steps);
    return failures == 0 ? 0 : 1;
}
