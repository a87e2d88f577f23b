// The example of docs/engine.md: a scene with two entities. The player slides right while the
// right arrow is held and stops against the wall. It runs on the headless backend, so it needs no
// display; the build runs it as a test, which fails when the player does not end at the wall.
#include <cstdio>
#include <memory>

#include <cindergrid/Cindergrid.hpp>

namespace {

// An entity: a position, a graphic to draw, a hit box and a collision type.
class Player : public cg::Entity {
public:
    Player(double x, double y) : cg::Entity(x, y, cg::Image::createRect(20, 20, 0xFFCC00)) {
        _class = "Player";
        setHitbox(20, 20);
        set_type("player");
    }

    // Runs once per step, while the entity is in the current scene and active.
    void update() override {
        if (cg::Input::check(cg::Key::RIGHT)) {
            // Pixels per second times the step's length; "wall" entities stop the move.
            moveBy(SPEED * cg::CGR::elapsed, 0, "wall");
        }
        cg::Entity::update();
    }

    static constexpr double SPEED = 120;
};

class Wall : public cg::Entity {
public:
    Wall(double x, double y) : cg::Entity(x, y, cg::Image::createRect(10, 60, 0x808080)) {
        _class = "Wall";
        setHitbox(10, 60);
        set_type("wall");
    }
};

// A scene: a world of entities. begin() runs when the engine makes it current.
class FirstScene : public cg::Scene {
public:
    void begin() override {
        player = std::make_shared<Player>(10, 100);
        add(player);
        add(std::make_shared<Wall>(150, 80));
    }

    void update() override {
        cg::Scene::update();   // updates every entity
        if (++steps == 120) fw::Lib::close();   // two seconds at 60 steps per second
    }

    std::shared_ptr<Player> player;
    int steps = 0;
};

// The application: an engine whose init picks the first scene.
class Game : public cg::Engine {
public:
    Game() : cg::Engine(320, 240) {}
    void init() override { set_scene(scene); }

    std::shared_ptr<FirstScene> scene = std::make_shared<FirstScene>();
};

} // namespace

int main() {
    // The headless backend runs the program without a display; leave these lines out for a window.
    auto headless = std::make_unique<fw::HeadlessBackend>();
    fw::HeadlessBackend* backend = headless.get();
    fw::setBackend(std::move(headless));
    // The right arrow goes down before the first frame and stays down.
    fw::InputRecord right;
    right.kind = fw::InputKind::KeyDown;
    right.keyCode = cg::Key::RIGHT;
    backend->feed(right);

    std::shared_ptr<Game> game;  // kept to check where the player ended
    const int status = cg::App::run({.width = 320, .height = 240, .color = 0x202020, .title = "First scene",
                                     .company = "Examples", .application = "FirstScene"},
                                    [&game] { return game = std::make_shared<Game>(); });
    if (status != 0) return status;

    // The player's right edge rests on the wall's left edge (150).
    const double x = game->scene->player->x;
    if (x != 130) {
        std::printf("first_scene: the player ended at x = %g, not against the wall at 130\n", x);
        return 1;
    }
    std::printf("first_scene: the player stopped against the wall\n");
    return 0;
}
