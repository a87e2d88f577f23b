// The example of docs/guide.md: a small game that uses most of the engine. A square walks right
// inside walls (a Grid) and picks up coins (Circle masks); each coin plays a sound, bursts into
// particles and adds to a score shown as text, which pops with a tween. A click drops one more
// coin. The best score is kept in a store, and the debug console runs over it all.
//
// It runs on the headless backend and plays itself for a second: the build runs it as
// a test, which fails unless every coin was picked up, the walker ended against the wall, and the
// store's file is where the guide says. Without the headless-backend lines in main() it opens a
// real window and you play it with the keys.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int TILE = 16;

// ---- Images and sprite maps ----

// Two 16 x 16 frames side by side, drawn in code; a real game loads a PNG by its asset id.
std::shared_ptr<fw::BitmapData> walkerSheet() {
    auto sheet = std::make_shared<fw::BitmapData>(2 * TILE, TILE, true, 0);
    sheet->fillRect(fw::Rectangle(0, 0, TILE, TILE), 0xFFFFCC00);
    sheet->fillRect(fw::Rectangle(TILE + 2, 2, TILE - 4, TILE - 4), 0xFFFF8800);
    return sheet;
}

// ---- Entities ----

class Walker : public cg::Entity {
public:
    Walker(double x, double y) : cg::Entity(x, y) {
        _class = "Walker";
        auto sprite = std::make_shared<cg::Spritemap>(walkerSheet(), TILE, TILE);
        sprite->add("walk", std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{0, 1}), 8);
        sprite->play("walk");
        set_graphic(sprite);
        setHitbox(TILE, TILE);
        set_type("walker");
    }

    void update() override {
        double dx = 0, dy = 0;
        // Named inputs: a list of keys under one name (defined in Game::init).
        if (cg::Input::check("right")) dx += 1;
        if (cg::Input::check("left")) dx -= 1;
        if (cg::Input::check(cg::Key::DOWN)) dy += 1;
        if (cg::Input::check(cg::Key::UP)) dy -= 1;
        // A controller's left stick, once it has sent an event.
        if (cg::Input::get_joysticks() > 0) {
            auto pad = cg::Input::joystick(0);
            if (pad->get_connected()) {
                dx += pad->getAxis(0);
                dy += pad->getAxis(1);
            }
        }
        // A finger held on the left or right half of the screen.
        cg::Input::touchPoints([&](cg::Touch& touch) { dx += touch.x < cg::CGR::halfWidth ? -1 : 1; });
        // "wall" entities (here, the Grid) stop the move.
        moveBy(dx * SPEED * cg::CGR::elapsed, dy * SPEED * cg::CGR::elapsed, "wall");
        cg::Entity::update();
    }

    static constexpr double SPEED = 120;
};

class Coin : public cg::Entity {
public:
    Coin(double x, double y) : cg::Entity(x, y, cg::Image::createCircle(6, 0xFFD700)) {
        _class = "Coin";
        // The circle's box starts at the entity's position: its centre is 6 px further.
        set_mask(std::make_shared<cg::Circle>(6));
        set_type("coin");
    }
};

// The walls: one entity whose mask is a grid of solid tiles, drawn by a graphic of its own.
std::shared_ptr<cg::Entity> makeWalls(int columns, int rows) {
    auto grid = std::make_shared<cg::Grid>(columns * TILE, rows * TILE, TILE, TILE);
    grid->setRect(0, 0, columns, 1);             // top
    grid->setRect(0, rows - 1, columns, 1);      // bottom
    grid->setRect(0, 0, 1, rows);                // left
    grid->setRect(columns - 1, 0, 1, rows);      // right
    auto walls = std::make_shared<cg::Entity>(0, 0);
    walls->set_mask(grid);
    walls->set_type("wall");
    walls->set_layer(10);  // behind the rest
    auto right = cg::Image::createRect(TILE, rows * TILE, 0x606060);
    right->x = (columns - 1) * TILE;
    walls->addGraphic(right);
    return walls;
}

// ---- The scene ----

class CoinScene : public cg::Scene {
public:
    CoinScene(std::string soundFile, int runSteps, std::function<void(int)> script)
        : pickup(soundFile), runSteps(runSteps), script(std::move(script)) {}

    void begin() override {
        cg::Data::load(STORE);
        best = cg::Data::readInt("best");

        add(makeWalls(12, 15));
        walker = std::make_shared<Walker>(56, 112);
        add(walker);
        add(std::make_shared<Coin>(80, 114));
        add(std::make_shared<Coin>(112, 114));

        scoreText = std::make_shared<cg::Text>("Score 0", 24, 24);
        addGraphic(scoreText, -1);  // layer -1: in front of layer 0

        sparks = std::make_shared<cg::Emitter>(std::make_shared<fw::BitmapData>(3, 3, true, 0xFFFFFFFF));
        sparks->newType("spark");
        sparks->setMotion("spark", 0, 24, 0.4, 360, 8, 0.1, cg::Ease::quadOut);
        sparks->setAlpha("spark", 1, 0);
        addGraphic(sparks, -1);

        cg::Gesture::enable();
    }

    void update() override {
        cg::Scene::update();

        // A click, or a tap where touch is reported, drops a coin under the pointer.
        if (cg::Input::mousePressed || cg::Gesture::pressed(cg::Gesture::TAP)) {
            add(std::make_shared<Coin>(cg::Input::get_mouseX() - 6, cg::Input::get_mouseY() - 6));
            droppedAt = steps;
        }

        if (auto coin = walker->collide("coin", walker->x, walker->y)) collect(coin);
        if (script) script(steps);  // input fed now reaches cg::Input at the next step
        if (++steps == runSteps) fw::Lib::close();
    }

    void collect(const cg::EntityPtr& coin) {
        remove(coin);
        pickup.play(0.5);
        for (int i = 0; i < 8; ++i) sparks->emit("spark", coin->x + 6, coin->y + 6);
        scoreText->set_text("Score " + std::to_string(++score));
        if (score > best) {  // keep the best score between runs
            best = score;
            cg::Data::write("best", best);
            cg::Data::save(STORE);
        }
        cg::CGR::log("coin at", coin->x, coin->y);  // shown by the console

        // Grow the score for a tenth of a second, then shrink it back.
        cg::TweenOptions pop;
        pop.ease = cg::Ease::backOut;
        pop.complete = [this](cg::TweenEvent&) { cg::CGR::tween(scoreText, {{"scale", 1}}, 0.1); };
        cg::CGR::tween(scoreText, {{"scale", 1.5}}, 0.1, pop);
    }

    static constexpr const char* STORE = "small_game";
    cg::Sfx pickup;
    std::shared_ptr<Walker> walker;
    std::shared_ptr<cg::Text> scoreText;
    std::shared_ptr<cg::Emitter> sparks;
    int runSteps;  // 0: until the window closes
    std::function<void(int)> script;  // called with the step's number at the end of each step
    int score = 0, best = 0, steps = 0, droppedAt = -1;
};

// ---- The application ----

class Game : public cg::Engine {
public:
    explicit Game(std::string soundFile) : cg::Engine(192, 240), soundFile(std::move(soundFile)) {}

    void init() override {
        cg::Input::define("right", {cg::Key::RIGHT, cg::Key::D});
        cg::Input::define("left", {cg::Key::LEFT, cg::Key::A});
        cg::CGR::get_console()->enable();  // the backquote key pauses the game under it
        cg::CGR::get_console()->set_readouts(false);  // keep the score uncovered while it runs
        scene = std::make_shared<CoinScene>(soundFile, runSteps, script);
        set_scene(scene);
    }

    std::string soundFile;
    int runSteps = 0;  // 0: until the window closes
    std::function<void(int)> script;  // the self-playing run's input, fed as it plays
    std::shared_ptr<CoinScene> scene;
};

// ---- Sound ----

// A tenth of a second of a 880 Hz square wave as a 16-bit mono WAV file, so that the example needs
// no content of its own. A game plays the files it ships.
void writeBeep(const std::string& path) {
    const uint32_t rate = 8000, samples = rate / 10;
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF"); u32(36 + samples * 2); tag("WAVE");
    tag("fmt "); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    tag("data"); u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) u16((i / 5) % 2 ? 6000 : uint16_t(-6000));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                std::streamsize(out.size()));
}

} // namespace

int main() {
    const std::string beep = (std::filesystem::temp_directory_path() / "small_game_beep.wav").string();
    writeBeep(beep);

    // From here to the next blank line the example plays itself on the headless backend: the right
    // arrow goes down before the first frame and stays down, and a click fed during the first step
    // lands in the walker's path. The engine draws every frame; the backend skips turning them
    // into pixels. Leave these lines out to open a real window and play with the keys.
    fw::HeadlessBackend::Options quiet;
    quiet.renderFrames = false;
    auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
    fw::HeadlessBackend* backend = headless.get();
    fw::setBackend(std::move(headless));
    fw::InputRecord right;
    right.kind = fw::InputKind::KeyDown;
    right.keyCode = cg::Key::RIGHT;
    backend->feed(right);
    int best = 0;
    std::string file;
    auto script = [backend, &best, &file](int step) {
        if (step == 0) {  // a click: the press and the release in one step
            backend->mouseDown(150, 120);
            backend->mouseUp(150, 120);
        }
        if (step == 59) {  // the last step: the store as the next start reads it back
            cg::Data::load(CoinScene::STORE);
            best = cg::Data::readInt("best");
            file = cg::Data::get_path();
        }
    };

    std::shared_ptr<Game> game;  // kept to check the run afterwards
    const int status = cg::App::run({.width = 192, .height = 240, .color = 0x202020, .title = "Small game",
                                     .company = "Examples", .application = "SmallGame"},
                                    [&] {
                                        game = std::make_shared<Game>(beep);
                                        game->runSteps = 60;  // a second at 60 steps per second
                                        game->script = script;
                                        return game;
                                    });
    std::filesystem::remove(beep);
    if (status != 0) return status;

    const CoinScene& scene = *game->scene;
    const double x = scene.walker->x;
    const int score = scene.score;
    const std::string text = scene.scoreText->get_text();
    const bool sounded = scene.pickup.get_length() > 0;
    const int droppedAt = scene.droppedAt;
    // The store's file, below the folders the company and application name (Windows ignores case in
    // names, so there the store's name escapes its upper-case letters too); the save before the last
    // made a backup.
    const std::filesystem::path path(file);
    const std::string name = path.filename().string();
    const bool stored = path.parent_path().filename() == "SmallGame" &&
                        path.parent_path().parent_path().filename() == "Examples" &&
                        (name == "Cindergrid%2Fsmall_game.json" || name == "%43indergrid%2Fsmall_game.json") &&
                        std::filesystem::exists(path) && std::filesystem::exists(file + ".bak");

    // Three coins on the way; the walker's right edge rests on the right wall (11 tiles in). The
    // click fed during step 0 was seen by step 1.
    if (score != 3 || text != "Score 3" || best < 3 || x != 11 * TILE - TILE || !sounded ||
        droppedAt != 1 || !stored) {
        std::printf("small_game: score %d (\"%s\", best %d), walker at x = %g, sound %s, click seen at "
                    "step %d, store at %s\n",
                    score, text.c_str(), best, x, sounded ? "loaded" : "missing", droppedAt, file.c_str());
        return 1;
    }
    std::printf("small_game: three coins picked up, the walker stopped at the wall\n");
    return 0;
}
