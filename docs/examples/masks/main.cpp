// Collision masks: an L of two boxes (a cg::Masklist), a cg::Circle, a cg::Polygon, a
// cg::Pixelmask (a ring: its hole is no hit), a cg::Grid of cells and a cg::SlopedGrid hill. Under
// the pointer a disc probes them twice: as a circle, and as a pixel mask for the ring, since pixel
// masks only meet pixel masks. What it touches lights up. A walker climbs the hill with moveBy.
//
// Move the pointer over the shapes.
//
// With --check it runs on the headless backend, moves the pointer by itself over a table of
// points, and exits 0 only when each point hit just the shapes listed for it and the walker went
// over the top of the hill to the far side.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 400, HEIGHT = 300, PROBE = 8, HILL_Y = 200, TILE = 20;
constexpr int32_t IDLE = 0x6080A0, LIT = 0xFFD040;

// A white picture of the pixels whose centres are inside.
std::shared_ptr<fw::BitmapData> picture(int width, int height,
                                        const std::function<bool(double, double)>& inside) {
    auto bitmap = std::make_shared<fw::BitmapData>(width, height, true, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (inside(x + 0.5, y + 0.5)) bitmap->setPixel32(x, y, 0xFFFFFFFF);
    return bitmap;
}

// A disc (inner 0) or a ring, in a square.
std::shared_ptr<fw::BitmapData> ring(double outer, double inner) {
    return picture(int(2 * outer), int(2 * outer), [=](double x, double y) {
        const double d = std::hypot(x - outer, y - outer);
        return d <= outer && d >= inner;
    });
}

// A shape under the pointer, and what it touches of the given types.
class Probe : public cg::Entity {
public:
    Probe(cg::MaskPtr shape, std::vector<std::string> types)
        : cg::Entity(0, 0, nullptr, shape), types(types) {}

    void update() override {
        x = cg::Input::get_mouseX() - PROBE;
        y = cg::Input::get_mouseY() - PROBE;
        hits.clear();
        collideTypesInto(types, x, y, hits);
    }

    std::vector<std::string> types;
    std::vector<cg::EntityPtr> hits;
};

// Crawls right along the ground of the hill: a pixel up where that frees the way, and pulled down
// by gravity.
class Walker : public cg::Entity {
public:
    Walker() : cg::Entity(10, HEIGHT - TILE - 10, cg::Image::createRect(10, 10, 0x80FF80)) {
        setHitbox(10, 10);
    }

    void update() override {
        if (collide("ground", x + 1, y) && !collide("ground", x + 1, y - 1)) y -= 1;
        if (x < WIDTH - 10 && !collide("ground", x + 1, y)) x += 1;
        moveBy(0, 2, "ground");  // stops on the ground
        highest = std::min(highest, y);
    }

    double highest = HEIGHT;
};

class MaskScene : public cg::Scene {
public:
    void begin() override {
        // An L: a mask list of two boxes, over a picture of the same.
        auto corner = picture(52, 52, [](double x, double y) { return x < 16 || y >= 36; });
        target("L", 20, 30, std::make_shared<cg::Image>(corner),
               std::make_shared<cg::Masklist>(std::vector<cg::MaskPtr>{
                   std::make_shared<cg::Hitbox>(16, 52), std::make_shared<cg::Hitbox>(52, 16, 0, 36)}));
        target("circle", 100, 32, cg::Image::createCircle(24), std::make_shared<cg::Circle>(24));
        auto triangle = cg::Polygon::createPolygon(3, 26, 90);  // 3 sides, radius 26, turned 90 degrees
        target("polygon", 170, 30, cg::Image::createPolygon(*triangle), triangle);
        auto band = ring(26, 14);
        target("ring", 250, 30, std::make_shared<cg::Image>(band), std::make_shared<cg::Pixelmask>(band),
               "pixel");

        // A checker of 20 px cells, from text.
        auto cells = std::make_shared<cg::Grid>(80, 80, 20, 20);
        cells->loadFromString("1,0,1,0\n0,1,0,1\n1,0,1,0\n0,1,0,1");
        auto checker =
            picture(80, 80, [&](double x, double y) { return cells->getTile(int(x) / 20, int(y) / 20); });
        target("grid", 316, 30, std::make_shared<cg::Image>(checker), cells);

        // The hill: flat ground and cells cut by a line. BelowSlope is solid below the line; the
        // line starts at yOffset (a fraction of the cell's height) and falls `slope` px per px.
        using cg::masks::TileType;
        auto hill = std::make_shared<cg::SlopedGrid>(WIDTH, HEIGHT - HILL_Y, TILE, TILE);
        hill->setRect(0, 4, WIDTH / TILE, 1);
        hill->setTile(6, 3, TileType::BelowSlope, -1, 1);  // up
        hill->setRect(7, 3, 2, 1);
        hill->setTile(7, 2, TileType::BelowSlope, -1, 1);  // up to the top
        hill->setTile(8, 2, TileType::BelowSlope, 1, 0);  // down
        hill->setTile(9, 3, TileType::BelowSlope, 1, 0);
        // Its picture asks the mask (in world pixels, once it stands on its entity).
        auto ground = target("hill", 0, HILL_Y, nullptr, hill, "ground");
        ground->set_graphic(std::make_shared<cg::Image>(picture(
            WIDTH, HEIGHT - HILL_Y, [&](double x, double y) { return hill->collidePoint(x, HILL_Y + y); })));
        ground->set_layer(1);

        auto disc = ring(PROBE, 0);
        probes[0] = std::make_shared<Probe>(std::make_shared<cg::Circle>(PROBE),
                                            std::vector<std::string>{"target", "ground"});
        probes[0]->set_graphic(std::make_shared<cg::Image>(disc));
        probes[0]->set_layer(-1);
        probes[1] =
            std::make_shared<Probe>(std::make_shared<cg::Pixelmask>(disc), std::vector<std::string>{"pixel"});
        walker = std::make_shared<Walker>();
        addList({probes[0], probes[1], walker});
    }

    void update() override {
        cg::Scene::update();
        for (const auto& e : targets) std::static_pointer_cast<cg::Image>(e->get_graphic())->set_color(IDLE);
        touched.clear();
        for (const auto& probe : probes)
            for (const auto& e : probe->hits) {
                std::static_pointer_cast<cg::Image>(e->get_graphic())->set_color(LIT);
                touched += (touched.empty() ? "" : " ") + e->get_name();
            }
    }

    cg::EntityPtr target(const std::string& name, double x, double y, cg::GraphicPtr picture,
                         cg::MaskPtr mask, const std::string& type = "target") {
        auto e = add(std::make_shared<cg::Entity>(x, y, std::move(picture), std::move(mask)));
        e->set_name(name);
        e->set_type(type);
        targets.push_back(e);
        return e;
    }

    std::vector<cg::EntityPtr> targets;
    std::shared_ptr<Probe> probes[2];  // the circle, and the pixel mask for pixel targets
    std::shared_ptr<Walker> walker;
    std::string touched;  // the names of the targets lit now
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}
    void init() override { set_scene(scene); }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<MaskScene> scene = std::make_shared<MaskScene>();
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;  // with --check: input fed and states read

    // Where the probe's centre goes, and what it must touch there ("" for nothing).
    struct Case {
        int x, y;
        const char* hits;
    };
    // The L's bar, notch and foot; the circle and past its edge; the triangle and beside its point;
    // the ring's hole and its band; a solid cell and an empty one; above the hill, its top, the ground.
    const Case cases[] = {{28, 40, "L"},      {56, 50, ""},         {60, 74, "L"}, {124, 56, "circle"},
                          {148, 80, ""},      {196, 60, "polygon"}, {176, 76, ""}, {276, 56, ""},
                          {254, 56, "ring"},  {326, 40, "grid"},    {346, 40, ""}, {160, 228, ""},
                          {160, 250, "hill"}, {40, 290, "hill"}};
    std::vector<std::string> seen;
    if (check) {
        fw::HeadlessBackend::Options quiet;
        quiet.renderFrames = false;
        auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        // A case every other frame: the move is fed after one frame and seen in the next.
        selfPlay = [&, backend](int frame) {
            const size_t i = frame / 2;
            if (frame % 2 == 0 && i < std::size(cases)) backend->mouseMove(cases[i].x, cases[i].y);
            if (frame % 2 == 1 && i < std::size(cases)) seen.push_back(game->scene->touched);
            if (frame == 480) fw::Lib::close();  // the walker's crossing
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x182028, .title = "Collision masks",
                                     .company = "Cindergrid Examples", .application = "Masks"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    const Walker& walker = *game->scene->walker;
    const double walkerX = walker.x, walkerY = walker.y, highest = walker.highest;
    if (!check) return 0;

    int wrong = 0;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (i >= seen.size() || seen[i] != cases[i].hits) {
            std::printf("masks: at (%d, %d) the probe touched \"%s\", expected \"%s\"\n", cases[i].x,
                        cases[i].y, i < seen.size() ? seen[i].c_str() : "(not reached)", cases[i].hits);
            ++wrong;
        }
    // The top of the hill is two cells above the ground, where the walker's bottom rests.
    const double top = HILL_Y + 2 * TILE - 10, floor = HEIGHT - TILE - 10;
    if (walkerX != WIDTH - 10 || walkerY != floor || highest != top) {
        std::printf("masks: the walker ended at (%g, %g), highest at %g\n", walkerX, walkerY, highest);
        ++wrong;
    }
    if (wrong) return 1;
    std::printf("masks: every shape answered as it should, and the walker crossed the hill\n");
    return 0;
}
