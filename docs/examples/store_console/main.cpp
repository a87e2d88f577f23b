// The store and the console. cg::Data keeps named values and saves them to a file in the program's
// own data folder (named by the company and application given to cg::App::run): here how many
// times the program started, and a score. The debug console logs what happens (cg::CGR::log), and
// the backquote key pauses the game under it: select and drag entities, step one frame, hide layers.
//
// Space: a point. S: save. L: load (unsaved points are lost). Backquote: the console.
//
// With --check it runs on the headless backend, scores, saves, scores again, loads, and pauses and
// resumes the game by itself, and exits 0 only when the file holds what was saved, the load
// dropped the unsaved point, the console logged each step and the ball stood still while paused.
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 480, HEIGHT = 360;
constexpr const char* STORE = "progress";

class StoreScene : public cg::Scene {
public:
    void begin() override {
        // Read with a default for a key that is not there yet, then keep the new count.
        cg::Data::load(STORE);
        launches = cg::Data::readInt("launches", 0) + 1;
        startScore = cg::Data::readInt("score", 0);
        cg::Data::write("launches", launches);
        cg::Data::save(STORE);
        cg::CGR::log("start", launches);

        ball = addGraphic(cg::Image::createCircle(8, 0xFF8040), 0, 20, 240);
        info = std::make_shared<cg::Text>("");
        addGraphic(info, 0, 12, 28);  // below the console's top strip
    }

    void update() override {
        cg::Scene::update();
        ball->x = 230 + 200 * std::sin(seconds += cg::CGR::elapsed);
        if (cg::Input::pressed(cg::Key::SPACE)) {
            cg::Data::write("score", cg::Data::readInt("score") + 1);  // in memory only
            cg::CGR::log("score", cg::Data::readInt("score"));
        }
        if (cg::Input::pressed(cg::Key::S)) {
            const bool saved = cg::Data::save(STORE);  // false, and a trace, if it could not write
            cg::CGR::log(saved ? "saved" : "NOT saved", "score", cg::Data::readInt("score"));
        }
        if (cg::Input::pressed(cg::Key::L)) {
            cg::Data::load(STORE);
            cg::CGR::log("loaded", "score", cg::Data::readInt("score"));
        }
        info->set_text("starts " + std::to_string(launches) + "\nscore " +
                       std::to_string(cg::Data::readInt("score")) +
                       "\n\nSpace: a point   S: save\nL: load   `: console");
    }

    cg::EntityPtr ball;
    std::shared_ptr<cg::Text> info;
    double seconds = 0;
    int launches = 0, startScore = 0;
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}

    void init() override {
        // Once the engine is on the stage. Logging before this does nothing.
        cg::CGR::get_console()->enable();
        set_scene(scene);
    }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<StoreScene> scene = std::make_shared<StoreScene>();
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;  // with --check: input fed and states read
    double pausedFrom = 0, pausedTo = 0;
    bool pausedSeen = false;
    int stored = -1, score = -1;
    if (check) {
        fw::HeadlessBackend::Options quiet;
        quiet.renderFrames = false;
        auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        // A key as a keyboard sends it: with the character it types (a letter with none reads as
        // another key).
        auto tap = [backend](int code, int typed) {
            fw::InputRecord key;
            key.kind = fw::InputKind::KeyDown;
            key.keyCode = code;
            key.charCode = typed;
            backend->feed(key);
            key.kind = fw::InputKind::KeyUp;
            backend->feed(key);
        };
        selfPlay = [&, tap](int frame) {
            switch (frame) {
            case 10:
            case 12:
            case 14: tap(cg::Key::SPACE, ' '); break;  // score 3
            case 20: tap(cg::Key::S, 's'); break;
            case 30: tap(cg::Key::SPACE, ' '); break;  // 4, not saved
            case 40: tap(cg::Key::L, 'l'); break;  // back to 3
            case 50: tap(cg::Key::TILDE, '`'); break;  // the console pauses the game
            case 52: pausedFrom = game->scene->ball->x; break;
            case 80:
                pausedTo = game->scene->ball->x;
                pausedSeen = cg::CGR::get_console()->get_paused() && game->paused;
                tap(cg::Key::TILDE, '`');
                break;
            case 100:
                // What the file holds now, read back as the next start would.
                cg::Data::load(STORE);
                stored = cg::Data::readInt("launches");
                score = cg::Data::readInt("score");
                fw::Lib::close();
                break;
            }
        };
    }

    // The company and the application name the store's folder:
    // <data folder>/Cindergrid%20Examples/StoreAndConsole/.
    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x202830, .title = "Store and console",
                                     .company = "Cindergrid Examples", .application = "StoreAndConsole"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    const bool running = !game->paused;
    std::string log;
    for (const std::string& line : cg::CGR::get_console()->LOG) log += line + "|";
    const int launches = game->scene->launches, s0 = game->scene->startScore;
    if (!check) return 0;

    // The score goes on from what earlier runs saved.
    auto n = [s0](int points) { return std::to_string(s0 + points); };
    const std::string expected = "start " + std::to_string(launches) + "|score " + n(1) + "|score " + n(2) +
                                 "|score " + n(3) + "|saved score " + n(3) + "|score " + n(4) +
                                 "|loaded score " + n(3) + "|";
    if (stored != launches || score != s0 + 3 || log.find(expected) == std::string::npos || !pausedSeen ||
        pausedFrom != pausedTo || !running) {
        std::printf("store_console: stored %d of %d starts, score %d, %s, ball %g then %g, now %s; log: %s\n",
                    stored, launches, score, pausedSeen ? "paused" : "never paused", pausedFrom, pausedTo,
                    running ? "running" : "paused", log.c_str());
        return 1;
    }
    std::printf("store_console: saved, loaded, logged, paused and resumed as fed\n");
    return 0;
}
