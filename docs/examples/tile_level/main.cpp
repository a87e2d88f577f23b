// A tile level: the map is a text asset (assets/level.txt, listed in the manifest the build writes),
// drawn from tiles made in code into one picture, and made solid with a cg::Grid of the same cells.
// The camera follows the player and stops at the level's ends; the hills behind scroll at half
// speed and the score does not scroll at all (a graphic's scroll factors).
//
// The arrows run, Space or Up jumps. Reach the flag.
//
// With --check it runs on the headless backend, where a bot holds Right and jumps at walls and
// gaps, and exits 0 only when the player reaches the flag with the coins on its way, the camera
// stopped at the level's end.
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

constexpr int TILE = 16, WIDTH = 320, HEIGHT = 240;
constexpr const char* LEVEL = "level.txt";

// A 16 x 16 tile: earth, with grass on top where nothing stands above it.
void drawTile(fw::BitmapData& into, int x, int y, bool grass) {
    into.fillRect(fw::Rectangle(x, y, TILE, TILE), 0xFF8A5A30);
    into.fillRect(fw::Rectangle(x + 3, y + 9, 2, 2), 0xFF6E4420);
    into.fillRect(fw::Rectangle(x + 11, y + 4, 2, 2), 0xFF6E4420);
    if (grass) into.fillRect(fw::Rectangle(x, y, TILE, 4), 0xFF50C040);
}

class Player : public cg::Entity {
public:
    Player(double x, double y) : cg::Entity(x, y, cg::Image::createRect(12, 12, 0xFFE040)) {
        setHitbox(12, 12);
        cg::Input::define("jump", {cg::Key::SPACE, cg::Key::UP});
    }

    void update() override {
        const bool onGround = collide("solid", x, y + 1) != nullptr;
        if (onGround && cg::Input::pressed("jump")) vy = -330;
        vy = std::min(vy + 900 * cg::CGR::elapsed, 400.0);  // gravity, and a top speed
        const int run = cg::Input::check(cg::Key::RIGHT) - cg::Input::check(cg::Key::LEFT);
        moveBy(run * 100 * cg::CGR::elapsed, vy * cg::CGR::elapsed, "solid");
        if (auto coin = collide("coin", x, y)) {
            get_scene()->remove(coin);
            ++coins;
        }
        won = won || collide("goal", x, y) != nullptr;
        if (y > HEIGHT) x = 2 * TILE, y = 11 * TILE, vy = 0;  // fell into a gap: start again
    }

    // Called when a move hits something solid across y: landing, or a head against a ceiling.
    bool moveCollideY(cg::Entity&) override {
        vy = 0;
        return true;
    }

    double vy = 0;
    int coins = 0;
    bool won = false;
};

class LevelScene : public cg::Scene {
public:
    void begin() override {
        std::vector<std::string> rows;
        const std::string text = fw::Assets::getText(LEVEL).value_or("");
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            rows.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        if (rows.empty()) fw::throwError(std::string("the level ") + LEVEL + " is missing or empty");
        columns = int(rows[0].size());
        auto solid = [&](int c, int r) { return r >= 0 && r < int(rows.size()) && rows[r][c] == '#'; };

        // One grid for collisions, one picture for the eye, both from the same cells.
        auto grid = std::make_shared<cg::Grid>(columns * TILE, int(rows.size()) * TILE, TILE, TILE);
        auto picture = std::make_shared<fw::BitmapData>(columns * TILE, int(rows.size()) * TILE, true, 0);
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < columns; ++c) {
                const double x = c * TILE, y = r * TILE;
                if (solid(c, r)) {
                    grid->setTile(c, r);
                    drawTile(*picture, c * TILE, r * TILE, !solid(c, r - 1));
                } else if (rows[r][c] == 'o') {
                    add(std::make_shared<cg::Entity>(x + 3, y + 3, cg::Image::createCircle(5, 0xFFD700),
                                                     std::make_shared<cg::Circle>(5)))
                        ->set_type("coin");
                } else if (rows[r][c] == 'F') {
                    auto flag = cg::Image::createRect(10, 6, 0xE03030);
                    flag->x = 2;
                    auto goal = addGraphic(cg::Image::createRect(2, 2 * TILE, 0xDDDDDD), 0, x, y - TILE);
                    goal->addGraphic(flag);
                    goal->setHitbox(TILE, 2 * TILE);
                    goal->set_type("goal");
                }
            }
        addMask(grid, "solid");
        addGraphic(std::make_shared<cg::Image>(picture), 10);

        // Far hills: half the camera's motion.
        auto hills = std::make_shared<fw::BitmapData>(WIDTH * 3, HEIGHT, true, 0);
        for (int x = 0; x < hills->get_width(); ++x) {
            const double top = 130 + 30 * std::sin(x / 40.0) + 12 * std::sin(x / 13.0);
            hills->fillRect(fw::Rectangle(x, top, 1, HEIGHT - top), 0xFF2A4A6A);
        }
        auto far = std::make_shared<cg::Image>(hills);
        far->scrollX = 0.5;
        addGraphic(far, 20);

        player = std::make_shared<Player>(2 * TILE, 11 * TILE);
        add(player);
        score = std::make_shared<cg::Text>("coins 0");
        score->scrollX = score->scrollY = 0;  // stays where it is on the screen
        addGraphic(score, -1, 8, 8);
    }

    void update() override {
        cg::Scene::update();
        player->clampHorizontal(0, columns * TILE);  // the level's ends are walls
        // The camera is the scene's top-left corner in the level; keep the player in the middle.
        camera->x = std::clamp(player->x - WIDTH / 2, 0.0, double(columns * TILE - WIDTH));
        score->set_text("coins " + std::to_string(player->coins) + (player->won ? "   You made it!" : ""));
    }

    std::shared_ptr<Player> player;
    std::shared_ptr<cg::Text> score;
    int columns = 0;
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}
    void init() override { set_scene(scene); }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<LevelScene> scene = std::make_shared<LevelScene>();
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;  // with --check: input fed and states read
    int wonAt = -1;
    if (check) {
        fw::HeadlessBackend::Options quiet;
        quiet.renderFrames = false;
        auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        selfPlay = [&, backend](int frame) {
            fw::InputRecord key;
            key.kind = fw::InputKind::KeyDown;
            key.keyCode = cg::Key::RIGHT;
            if (frame == 0) backend->feed(key);
            // The bot: on the ground, jump at a wall ahead or at a gap deeper than two tiles.
            Player& p = *game->scene->player;
            const bool onGround = p.collide("solid", p.x, p.y + 1) != nullptr;
            if (onGround &&
                (p.collide("solid", p.x + 4, p.y) || !p.collide("solid", p.x + 8, p.y + 2 * TILE))) {
                key.keyCode = key.charCode = cg::Key::SPACE;
                backend->feed(key);
                key.kind = fw::InputKind::KeyUp;
                backend->feed(key);
            }
            if (p.won && wonAt < 0) wonAt = frame;
            if (frame == 900) fw::Lib::close();  // 15 seconds
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x182838, .title = "Tile level",
                                     .company = "Cindergrid Examples", .application = "TileLevel"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    const LevelScene& scene = *game->scene;
    const int coins = scene.player->coins, levelWidth = scene.columns * TILE;
    const double cameraX = scene.camera->x;
    if (!check) return 0;

    // Six coins lie on the way; the seventh is on the ledge above it.
    if (wonAt < 0 || coins != 6 || cameraX != levelWidth - WIDTH) {
        std::printf("tile_level: flag %s, %d coins, camera at %g (level %d px wide)\n",
                    wonAt < 0 ? "not reached" : "reached", coins, cameraX, levelWidth);
        return 1;
    }
    std::printf("tile_level: reached the flag after %.1f s with %d coins\n", wonAt / 60.0, coins);
    return 0;
}
