// Scenes and pausing. A title scene switches to the play scene from its own update
// (cg::CGR::set_scene; the switch happens at the start of the next step). The play scene pushes a
// pause scene on top of itself (pushScene) and the pause scene pops itself (popScene), which brings
// the play scene back as it was: begin() runs each time a scene becomes current, so the play scene
// builds its entities once, in its constructor. When the window loses focus, the engine's own
// pause flag stops every update and draw until it comes back.
//
// Space: play. P: pause and go on. Escape: back to the title.
//
// With --check it runs on the headless backend, plays, pauses, loses and regains focus, goes back
// to the title and plays again by itself, and exits 0 only when the ball stood still through both
// pauses, went on from where it stopped, and each scene began as often as it was shown.
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;

std::shared_ptr<cg::Text> centred(const std::string& text, int size) {
    fw::Value options = {{"size", size}, {"align", "center"}};
    return std::make_shared<cg::Text>(text, 0, 0, WIDTH, 0, &options);
}

class PlayScene;

class TitleScene : public cg::Scene {
public:
    TitleScene() {
        addGraphic(centred("Scenes", 32), 0, 0, 70);
        addGraphic(centred("Space: play", 16), 0, 0, 130);
    }
    void begin() override { ++begins; }
    void update() override;

    std::shared_ptr<PlayScene> play;
    int begins = 0;
};

class PauseScene : public cg::Scene {
public:
    PauseScene() { addGraphic(centred("Paused\n\nP: go on", 24), 0, 0, 80); }
    void update() override {
        cg::Scene::update();
        if (cg::Input::pressed(cg::Key::P)) cg::CGR::engine->popScene();  // back to what was under it
    }
};

class PlayScene : public cg::Scene {
public:
    // Built once: begin() runs again after every pause and every return from the title.
    PlayScene() {
        ball = addGraphic(cg::Image::createCircle(10, 0x60E0A0), 0, 40, 100);
        addGraphic(std::make_shared<cg::Text>("P: pause   Escape: title"), -1, 8, 8);
        addGraphic(counter, -1, 8, HEIGHT - 28);
    }

    void begin() override { ++begins; }

    void update() override {
        cg::Scene::update();
        ball->x += vx * cg::CGR::elapsed;
        if (ball->x < 0 || ball->x > WIDTH - 20) {
            vx = -vx;
            counter->set_text("bounces " + std::to_string(++bounces));
        }
        if (cg::Input::pressed(cg::Key::P)) cg::CGR::engine->pushScene(pause);
        if (cg::Input::pressed(cg::Key::ESCAPE)) cg::CGR::set_scene(title.lock());
    }

    cg::EntityPtr ball;
    std::shared_ptr<cg::Text> counter = std::make_shared<cg::Text>("bounces 0");
    double vx = 150;
    std::shared_ptr<PauseScene> pause = std::make_shared<PauseScene>();
    std::weak_ptr<TitleScene> title;  // the title holds this scene; a weak link back avoids a cycle
    int begins = 0, bounces = 0;
};

void TitleScene::update() {
    cg::Scene::update();
    if (cg::Input::pressed(cg::Key::SPACE)) cg::CGR::set_scene(play);
}

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}

    // Scenes make images and texts: make them once the engine is on the stage.
    void init() override {
        title = std::make_shared<TitleScene>();
        title->play = std::make_shared<PlayScene>();
        title->play->title = title;
        set_scene(title);
    }

    // The engine's pause: no scene updates or draws; input still arrives.
    void focusLost() override { paused = true; }
    void focusGained() override { paused = false; }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<TitleScene> title;
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;  // with --check: input fed and states read
    double x[6] = {};  // the ball's x at the frames marked below
    if (check) {
        fw::HeadlessBackend::Options quiet;
        quiet.renderFrames = false;
        auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        auto feed = [backend](fw::InputKind kind, int code = 0, int typed = 0) {
            fw::InputRecord r;
            r.kind = kind, r.keyCode = code, r.charCode = typed;  // the character a keyboard types
            backend->feed(r);
            if (kind == fw::InputKind::KeyDown) r.kind = fw::InputKind::KeyUp, backend->feed(r);
        };
        selfPlay = [&, feed](int frame) {
            const double ballX = game->title->play->ball->x;
            switch (frame) {
            case 10: feed(fw::InputKind::KeyDown, cg::Key::SPACE, ' '); break;
            case 60: feed(fw::InputKind::KeyDown, cg::Key::P, 'p'); break;
            case 62: x[0] = ballX; break;  // paused by the pause scene
            case 100: x[1] = ballX, feed(fw::InputKind::KeyDown, cg::Key::P, 'p'); break;
            case 103: x[2] = ballX; break;  // going on
            case 120: feed(fw::InputKind::FocusLost); break;
            case 122: x[3] = ballX; break;  // paused by the engine
            case 160: x[4] = ballX, feed(fw::InputKind::FocusGained); break;
            case 163: x[5] = ballX; break;
            case 180: feed(fw::InputKind::KeyDown, cg::Key::ESCAPE, 27); break;
            case 200: feed(fw::InputKind::KeyDown, cg::Key::SPACE, ' '); break;
            case 240: fw::Lib::close(); break;
            }
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x283040, .title = "Scenes",
                                     .company = "Cindergrid Examples", .application = "Scenes"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    const PlayScene& play = *game->title->play;
    const bool playing = game->get_scene() == game->title->play;
    const int titleBegins = game->title->begins, playBegins = play.begins, bounces = play.bounces;
    if (!check) return 0;

    // The title began twice, the play scene three times (Space, back from the pause, Space again).
    // Both pauses held the ball; after each it went on from there (a step or two of 2.5 px).
    const bool held = x[0] == x[1] && x[3] == x[4];
    const bool wentOn = std::abs(x[2] - x[1]) > 0 && std::abs(x[2] - x[1]) < 10 &&
                        std::abs(x[5] - x[4]) > 0 && std::abs(x[5] - x[4]) < 10;
    if (!playing || titleBegins != 2 || playBegins != 3 || !held || !wentOn || bounces < 1) {
        std::printf(
            "scenes: %s, title began %d times, play %d times, %d bounces, ball x %g %g %g | %g %g %g\n",
            playing ? "playing" : "not playing", titleBegins, playBegins, bounces, x[0], x[1], x[2], x[3],
            x[4], x[5]);
        return 1;
    }
    std::printf("scenes: switched, paused twice and went on from where the ball stood\n");
    return 0;
}
