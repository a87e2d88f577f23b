// A whole small game: a brick breaker. The ball moves with moveBy against three kinds of solid
// entities and bounces in its moveCollideX/moveCollideY hooks; where it meets the paddle sets its
// angle. Bricks burst into particles, sounds come from the assets folder the build copies beside
// the program, and the score pops with a tween.
//
// The mouse or the arrows move the paddle; a click or Space launches the ball, and starts again
// after the last brick or the last ball.
//
// With --check it runs on the headless backend, where a bot moves the mouse under the ball, and
// exits 0 only when every brick is broken without losing a ball.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 360, HEIGHT = 420, COLUMNS = 8, ROWS = 5, PADDLE_Y = 390;
constexpr double SPEED = 360;

class Ball : public cg::Entity {
public:
    Ball() : cg::Entity(0, 0, cg::Image::createCircle(4, 0xFFFFFF)) { setHitbox(8, 8); }

    // Bounce: the hooks run when a move meets a solid entity on that axis; true stops it there.
    bool moveCollideX(cg::Entity& e) override {
        vx = -vx;
        hit(e);
        return true;
    }
    bool moveCollideY(cg::Entity& e) override {
        vy = -vy;
        if (e.get_type() == "paddle") {  // off-centre hits go out at an angle
            double off = std::clamp((get_centerX() - e.get_centerX()) / (e.width / 2.0), -1.0, 1.0);
            if (std::abs(off) < 0.1) off = vx < 0 ? -0.1 : 0.1;  // never straight up: it could loop forever
            vx = speed * 0.8 * off;
            vy = -std::sqrt(speed * speed - vx * vx);
        }
        hit(e);
        return true;
    }

    std::function<void(cg::Entity&)> hit;
    double vx = 0, vy = 0, speed = SPEED;
};

class BrickScene : public cg::Scene {
public:
    void begin() override {
        // Walls just outside the screen; the bottom is open.
        addMask(std::make_shared<cg::Hitbox>(20, HEIGHT), "wall", -20, 0);
        addMask(std::make_shared<cg::Hitbox>(20, HEIGHT), "wall", WIDTH, 0);
        addMask(std::make_shared<cg::Hitbox>(WIDTH, 20), "wall", 0, -20);

        paddle = addGraphic(cg::Image::createRect(60, 8, 0x60C0FF), 0, WIDTH / 2 - 30, PADDLE_Y);
        paddle->setHitbox(60, 8);
        paddle->set_type("paddle");
        ball = std::make_shared<Ball>();
        ball->hit = [this](cg::Entity& e) { hit(e); };
        add(ball);

        sparks = std::make_shared<cg::Emitter>(std::make_shared<fw::BitmapData>(3, 3, true, 0xFFFFFFFF));
        sparks->newType("spark");
        sparks->setMotion("spark", 0, 30, 0.5, 360, 20, 0.2, cg::Ease::quadOut);
        sparks->setAlpha("spark", 1, 0);
        addGraphic(sparks, -1);
        scoreText = std::make_shared<cg::Text>("");
        addGraphic(scoreText, -1, 10, HEIGHT - 24);
        restart();
    }

    void restart() {
        for (const auto& brick : bricks) remove(brick);
        bricks.clear();
        const int32_t colours[ROWS] = {0xFF5050, 0xFFA040, 0xFFE040, 0x60E060, 0x4090FF};
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < COLUMNS; ++c) {
                auto brick =
                    addGraphic(cg::Image::createRect(40, 14, colours[r]), 0, 4 + c * 44, 50 + r * 18);
                brick->setHitbox(40, 14);
                brick->set_type("brick");
                bricks.push_back(brick);
            }
        score = 0, balls = 3, launched = false;
        showScore();
    }

    void update() override {
        using cg::Input, cg::Key;
        const double keys = (Input::check(Key::RIGHT) - Input::check(Key::LEFT)) * 400 * cg::CGR::elapsed;
        if (keys != 0)
            paddle->x += keys;
        else if (Input::get_mouseX() != lastMouseX)
            paddle->x = (lastMouseX = Input::get_mouseX()) - 30;
        paddle->x = std::clamp(paddle->x, 0.0, WIDTH - 60.0);

        if (Input::mousePressed || Input::pressed(Key::SPACE)) {
            if (balls == 0 || bricks.empty())
                restart();
            else if (!launched)
                launch();
        }
        if (launched) {
            ball->moveBy(ball->vx * cg::CGR::elapsed, ball->vy * cg::CGR::elapsed,
                         {"wall", "paddle", "brick"});
        } else {  // waits on the paddle
            ball->x = paddle->x + 26;
            ball->y = PADDLE_Y - 8;
        }
        if (ball->y > HEIGHT) {  // lost
            lost.play();
            launched = false;
            --balls;
            showScore();
        }
        cg::Scene::update();
    }

    void launch() {
        launched = true;
        ball->speed = SPEED;
        ball->vx = SPEED * 0.4;
        ball->vy = -SPEED * std::sqrt(1 - 0.4 * 0.4);
    }

    void hit(cg::Entity& e) {
        if (e.get_type() == "paddle") return bounce.play(0.6);
        // A corner hit meets the same brick on both axes in one move: count it once.
        auto brick = std::find(bricks.begin(), bricks.end(), e.self());
        if (brick == bricks.end()) return;
        remove(*brick);
        bricks.erase(brick);
        for (int i = 0; i < 10; ++i) sparks->emit("spark", e.get_centerX(), e.get_centerY());
        breaks.play(0.5);
        ball->speed *= 1.02, ball->vx *= 1.02, ball->vy *= 1.02;  // faster with every brick
        score += 10;
        if (bricks.empty()) launched = false;
        showScore();
        // Pop: up in a tenth of a second, then down.
        cg::TweenOptions pop;
        pop.complete = [this](cg::TweenEvent&) { cg::CGR::tween(scoreText, {{"scale", 1}}, 0.1); };
        cg::CGR::tween(scoreText, {{"scale", 1.3}}, 0.1, pop);
    }

    void showScore() {
        std::string state = bricks.empty() ? "   You win! Click to play again"
                            : balls == 0   ? "   Game over. Click to play again"
                                           : "   balls " + std::to_string(balls);
        scoreText->set_text("score " + std::to_string(score) + state);
    }

    cg::Sfx bounce{"paddle.wav"}, breaks{"brick.wav"}, lost{"lost.wav"};
    cg::EntityPtr paddle;
    std::shared_ptr<Ball> ball;
    std::vector<cg::EntityPtr> bricks;
    std::shared_ptr<cg::Emitter> sparks;
    std::shared_ptr<cg::Text> scoreText;
    int score = 0, balls = 3, lastMouseX = -1;
    bool launched = false;
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}
    // The scene's sounds load from the assets: make it once the asset library is there.
    void init() override { set_scene(scene = std::make_shared<BrickScene>()); }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<BrickScene> scene;
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;  // with --check: input fed and states read
    int clearedAt = -1;
    if (check) {
        fw::HeadlessBackend::Options quiet;
        quiet.renderFrames = false;
        auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        // The bot keeps the paddle under the ball, off its centre by what sends the ball back
        // towards the first brick left.
        selfPlay = [&, backend](int frame) {
            const BrickScene& s = *game->scene;
            if (frame == 5) backend->mouseDown(WIDTH / 2, 300), backend->mouseUp(WIDTH / 2, 300);
            double off = 0;
            if (!s.bricks.empty()) {
                const cg::Entity& b = *s.ball;
                const double dx = s.bricks.front()->get_centerX() - b.get_centerX();
                const double vx = SPEED * dx / std::hypot(dx, PADDLE_Y - s.bricks.front()->get_centerY());
                off = std::clamp(vx / (SPEED * 0.8), -0.9, 0.9);
            }
            backend->mouseMove(std::clamp(s.ball->get_centerX() - off * 30, 0.0, double(WIDTH)), 300);
            if (s.bricks.empty() && clearedAt < 0) clearedAt = frame;
            if (frame == 120 * 60 || clearedAt >= 0 || s.balls < 3) fw::Lib::close();
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x101418, .title = "Brick breaker",
                                     .company = "Cindergrid Examples", .application = "BrickBreaker"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    const BrickScene& s = *game->scene;
    const int score = s.score, balls = s.balls;
    const bool sounded = s.bounce.get_length() > 0 && s.breaks.get_length() > 0 && s.lost.get_length() > 0;
    if (!check) return 0;

    if (clearedAt < 0 || score != COLUMNS * ROWS * 10 || balls != 3 || !sounded) {
        std::printf("brick_breaker: %s, score %d, %d balls left, sounds %s\n",
                    clearedAt < 0 ? "bricks left" : "cleared", score, balls, sounded ? "loaded" : "missing");
        return 1;
    }
    std::printf("brick_breaker: cleared the wall in %.1f s without losing a ball\n", clearedAt / 60.0);
    return 0;
}
