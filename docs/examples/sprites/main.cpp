// Sprites: one sheet of 16 x 16 cells, drawn in code, cut two ways. A cg::Spritemap plays named
// animations over its cells (looping or not, with a callback); a cg::TextureAtlas names regions
// of the same bitmap, and an image shows one region.
//
// The arrows walk the hero (mirrored when it walks left); Space makes it wave once.
//
// With --check it runs on the headless backend, walks, waves and turns by itself, and exits 0 only
// when the animations played as many cells as their rates say and the hero stands idle, facing
// left, where the walk took it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int CELL = 16, WIDTH = 320, HEIGHT = 200;

// Row 0: four walking cells; row 1: standing (eyes open, shut) and two waving cells; row 2: a coin
// turning; row 3: a heart and a star for the atlas.
std::shared_ptr<fw::BitmapData> makeSheet() {
    auto sheet = std::make_shared<fw::BitmapData>(4 * CELL, 4 * CELL, true, 0);
    auto box = [&](int cell, int x, int y, int w, int h, uint32_t argb) {
        sheet->fillRect(fw::Rectangle(cell % 4 * CELL + x, cell / 4 * CELL + y, w, h), argb);
    };
    const int legs[4][2] = {{5, 9}, {6, 8}, {7, 7}, {6, 8}};
    for (int cell = 0; cell < 8; ++cell) {
        box(cell, 4, 2, 8, 6, 0xFFFFC890);  // head
        box(cell, 4, 8, 8, 5, 0xFF3070E0);  // body
        box(cell, 9, 4, 2, 2, cell == 5 ? 0xFFFFC890 : 0xFF000000);  // eye (shut in cell 5)
        const int* leg = cell < 4 ? legs[cell] : legs[2];
        box(cell, leg[0], 13, 2, 3, 0xFFE0E0E0);
        box(cell, leg[1], 13, 2, 3, 0xFFE0E0E0);
    }
    box(6, 12, 2, 2, 6, 0xFFFFC890);  // an arm up
    box(7, 12, 0, 2, 6, 0xFFFFC890);  // higher
    // The coin: an ellipse whose width shrinks as it turns.
    const double coin[4] = {6, 4, 1, 4};
    for (int i = 0; i < 4; ++i)
        for (int y = 2; y < 14; ++y) {
            const double dy = (y - 7.5) / 6, half = coin[i] * std::sqrt(1 - dy * dy);
            box(8 + i, int(8 - half + 0.5), y, std::max(1, int(2 * half + 0.5)), 1, 0xFFFFD700);
        }
    box(12, 2, 4, 5, 5, 0xFFE02040);  // heart: two lobes and a point
    box(12, 9, 4, 5, 5, 0xFFE02040);
    box(12, 3, 8, 10, 4, 0xFFE02040);
    box(12, 6, 12, 4, 2, 0xFFE02040);
    box(13, 7, 1, 2, 14, 0xFFFFFFFF);  // star: a cross
    box(13, 1, 7, 14, 2, 0xFFFFFFFF);
    return sheet;
}

cg::FrameList cells(std::vector<int32_t> list) {
    return std::make_shared<std::vector<int32_t>>(std::move(list));
}

class Hero : public cg::Entity {
public:
    Hero(double x, double y, const std::shared_ptr<fw::BitmapData>& sheet) : cg::Entity(x, y) {
        // The callback runs when a looping animation wraps and when a one-shot one ends.
        sprite = std::make_shared<cg::Spritemap>(sheet, CELL, CELL, [this] { animationEnded(); });
        sprite->add("walk", cells({0, 1, 2, 3}), 8);  // cells per second, looping
        sprite->add("idle", cells({4, 4, 4, 4, 5}), 5);
        sprite->add("wave", cells({6, 7, 6, 7}), 6, false);  // plays once
        sprite->play("idle");
        sprite->set_scale(3);
        sprite->originX = CELL / 2;  // mirroring turns about the middle
        sprite->x = CELL / 2;
        set_graphic(sprite);
    }

    void update() override {
        int dx = cg::Input::check(cg::Key::RIGHT) - cg::Input::check(cg::Key::LEFT);
        if (sprite->get_currentAnim() == "wave")
            dx = 0;  // stands still while waving
        else if (cg::Input::pressed(cg::Key::SPACE))
            sprite->play("wave");
        else if (dx != 0)
            sprite->play("walk");  // keeps playing when it already is
        else
            sprite->play("idle");
        if (dx != 0) sprite->set_flipped(dx < 0);
        moveBy(dx * 60 * cg::CGR::elapsed, 0);
        cg::Entity::update();
    }

    void animationEnded() {
        if (sprite->get_currentAnim() == "walk") ++walkLoops;
        if (sprite->get_currentAnim() == "wave") {
            ++waves;
            sprite->play("idle");
        }
    }

    std::shared_ptr<cg::Spritemap> sprite;
    int walkLoops = 0, waves = 0;
};

class SpriteScene : public cg::Scene {
public:
    void begin() override {
        auto sheet = makeSheet();
        hero = std::make_shared<Hero>(40, 80, sheet);
        add(hero);

        // Coins over the same sheet, each starting at another cell of the turn.
        for (int i = 0; i < 4; ++i) {
            auto coin = std::make_shared<cg::Spritemap>(sheet, CELL, CELL);
            coin->add("turn", cells({8, 9, 10, 11}), 10);
            coin->play("turn");
            coin->set_index(i);
            coin->set_scale(2);
            addGraphic(coin, 0, 40 + i * 64, 160);
        }

        // Named regions of the same bitmap. Regions draw on the HARDWARE path only.
        auto atlas = std::make_shared<cg::TextureAtlas>(cg::AtlasData::create(sheet));
        atlas->defineRegion("heart", fw::Rectangle(0, 3 * CELL, CELL, CELL));
        atlas->defineRegion("star", fw::Rectangle(CELL, 3 * CELL, CELL, CELL));
        for (int i = 0; i < 3; ++i)
            addGraphic(std::make_shared<cg::Image>(atlas->getRegion("heart")), -1, 8 + i * 20, 8);
        auto star = std::make_shared<cg::Image>(atlas->getRegion("star"));
        star->set_color(0xFFE060);
        addGraphic(star, -1, WIDTH - 24, 8);
    }

    std::shared_ptr<Hero> hero;
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}
    void init() override { set_scene(scene); }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<SpriteScene> scene = std::make_shared<SpriteScene>();
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;  // with --check: input fed and states read
    uint32_t heartPixel = 0;
    if (check) {
        auto headless = std::make_unique<fw::HeadlessBackend>();
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        auto key = [backend](fw::InputKind kind, int code) {
            fw::InputRecord record;
            record.kind = kind;
            record.keyCode = code;
            backend->feed(record);
        };
        // Walk right for 1.1 seconds, wave, then a few steps to the left.
        selfPlay = [&, backend, key](int frame) {
            if (frame == 0) key(fw::InputKind::KeyDown, cg::Key::RIGHT);
            if (frame == 66) key(fw::InputKind::KeyUp, cg::Key::RIGHT);
            if (frame == 70) key(fw::InputKind::KeyDown, cg::Key::SPACE);
            if (frame == 71) key(fw::InputKind::KeyUp, cg::Key::SPACE);
            if (frame == 130) key(fw::InputKind::KeyDown, cg::Key::LEFT);
            if (frame == 140) key(fw::InputKind::KeyUp, cg::Key::LEFT);
            if (frame == 180) {
                heartPixel = backend->frame()->getPixel(8 + 8, 8 + 10);
                fw::Lib::close();
            }
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x406080, .title = "Sprites",
                                     .company = "Cindergrid Examples", .application = "Sprites"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    const Hero& hero = *game->scene->hero;
    const std::string anim = hero.sprite->get_currentAnim().value_or("(unnamed)");
    const bool flipped = hero.sprite->get_flipped();
    const double x = hero.x;
    const int walkLoops = hero.walkLoops, waves = hero.waves;
    if (!check) return 0;

    // 1.1 s of walking at 8 cells per second is two loops of four and a bit; 60 px/s for 66 steps,
    // then 10 steps back.
    if (anim != "idle" || !flipped || walkLoops != 2 || waves != 1 || x != 40 + 66 - 10 ||
        heartPixel != 0xE02040) {
        std::printf("sprites: animation %s, %s, %d walk loops, %d waves, x = %g, heart pixel %06X\n",
                    anim.c_str(), flipped ? "facing left" : "facing right", walkLoops, waves, x, heartPixel);
        return 1;
    }
    std::printf("sprites: walked two loops, waved once, turned left and stands idle\n");
    return 0;
}
