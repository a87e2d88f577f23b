// Tweens: properties moved over time. Six boxes run the same path with different easing functions
// from cg::Ease; three more show the play modes (Persist stays with its owner when done, Looping
// starts again, OneShot leaves and here chains a second tween); a cg::NumTween counts a score up,
// and a looping cg::Alarm ticks once a second.
//
// Space runs the Persist tween again.
//
// With --check it runs on the headless backend for 3.5 seconds, presses Space by itself at 2, and
// exits 0 only when every tween ended where its mode says and the callbacks ran as often as the
// durations say.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 360, HEIGHT = 300;
constexpr double LEFT = 100, RIGHT = 340;

std::shared_ptr<cg::Entity> box(double x, double y, int32_t colour) {
    return std::make_shared<cg::Entity>(x, y, cg::Image::createRect(12, 12, colour));
}

class TweenScene : public cg::Scene {
public:
    void begin() override {
        // Eased rows: a looping VarTween each, owned by its box (the tween stops when it goes).
        struct Row {
            const char* name;
            cg::EaseFunction ease;
        };
        const Row rows[] = {{"linear", nullptr},
                            {"quadOut", cg::Ease::quadOut},
                            {"cubeInOut", cg::Ease::cubeInOut},
                            {"backOut", cg::Ease::backOut},
                            {"bounceOut", cg::Ease::bounceOut},
                            {"expoIn", cg::Ease::expoIn}};
        double y = 16;
        for (const Row& row : rows) {
            addGraphic(std::make_shared<cg::Text>(row.name), 0, 8, y - 3);
            auto mover = add(box(LEFT, y, 0x60A0FF));
            auto run = mover->addTween(std::make_shared<cg::VarTween>(nullptr, cg::TweenType::Looping));
            run->tween(mover, "x", RIGHT - 12, 2, row.ease);
            y += 26;
        }

        // The play modes, one second each.
        addGraphic(std::make_shared<cg::Text>("Persist"), 0, 8, 185);
        persistBox = add(box(LEFT, 188, 0xFFC040));
        persist = persistBox->addTween(std::make_shared<cg::VarTween>(
            [this](cg::TweenEvent&) { ++persistRuns; }, cg::TweenType::Persist));
        persist->tween(persistBox, "x", RIGHT - 12, 1, cg::Ease::sineInOut);

        addGraphic(std::make_shared<cg::Text>("Looping"), 0, 8, 211);
        loopBox = add(box(LEFT, 214, 0xFFC040));
        auto loop = loopBox->addTween(
            std::make_shared<cg::VarTween>([this](cg::TweenEvent&) { ++loops; }, cg::TweenType::Looping));
        loop->tween(loopBox, "x", RIGHT - 12, 1);

        // CGR::tween moves several properties; OneShot is its default mode. When it ends it
        // starts a second tween that brings the box back and turns it, half a second later.
        addGraphic(std::make_shared<cg::Text>("OneShot"), 0, 8, 237);
        oneShotBox = add(box(LEFT, 240, 0xFFC040));
        cg::TweenOptions there;
        there.ease = cg::Ease::quadInOut;
        there.complete = [this](cg::TweenEvent&) {
            cg::TweenOptions back;
            back.delay = 0.5;
            back.ease = cg::Ease::backOut;
            cg::CGR::tween(oneShotBox->get_graphic(), {{"angle", 90}}, 1, back);
            cg::CGR::tween(oneShotBox, {{"x", LEFT + 60}}, 1, back);
        };
        cg::CGR::tween(oneShotBox, {{"x", RIGHT - 12}, {"y", 250}}, 1, there);

        // A number of its own, read every step.
        score = addTween(std::make_shared<cg::NumTween>());
        score->tween(0, 1000, 2, cg::Ease::quadOut);
        scoreText = std::make_shared<cg::Text>("0");
        addGraphic(scoreText, 0, 8, 270);

        ticksText = std::make_shared<cg::Text>("ticks 0");
        addGraphic(ticksText, 0, 200, 270);
        cg::CGR::alarm(
            1, [this](cg::TweenEvent&) { ticksText->set_text("ticks " + std::to_string(++ticks)); },
            cg::TweenType::Looping);
    }

    void update() override {
        cg::Scene::update();
        scoreText->set_text("score " + std::to_string(int(score->value)));
        if (cg::Input::pressed(cg::Key::SPACE)) persist->start();  // from the start value again
    }

    std::shared_ptr<cg::Entity> persistBox, loopBox, oneShotBox;
    std::shared_ptr<cg::VarTween> persist;
    std::shared_ptr<cg::NumTween> score;
    std::shared_ptr<cg::Text> scoreText, ticksText;
    int persistRuns = 0, loops = 0, ticks = 0;
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}
    void init() override { set_scene(scene); }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<TweenScene> scene = std::make_shared<TweenScene>();
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;  // with --check: input fed and states read
    if (check) {
        fw::HeadlessBackend::Options quiet;
        quiet.renderFrames = false;
        auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        selfPlay = [backend](int frame) {
            if (frame == 120) {
                fw::InputRecord space;
                space.kind = fw::InputKind::KeyDown;
                space.keyCode = space.charCode = cg::Key::SPACE;
                backend->feed(space);
            }
            if (frame == 210) fw::Lib::close();  // 3.5 seconds
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x202830, .title = "Tweens",
                                     .company = "Cindergrid Examples", .application = "Tweens"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    const TweenScene& s = *game->scene;
    const bool persistKept = s.persistBox->get_firstTween() == s.persist && !s.persist->active;
    const bool oneShotGone = !s.oneShotBox->get_hasTween();
    const double persistX = s.persistBox->x, oneShotX = s.oneShotBox->x, oneShotY = s.oneShotBox->y;
    const double angle = std::static_pointer_cast<cg::Image>(s.oneShotBox->get_graphic())->angle;
    const double score = s.score->value;
    const int persistRuns = s.persistRuns, loops = s.loops, ticks = s.ticks;
    if (!check) return 0;

    // Persist ran twice (again from Space at 2 s) and stays with its box; Looping ended three
    // runs; OneShot went there, then back and turned, and left; the score reached its end.
    if (!persistKept || persistRuns != 2 || persistX != RIGHT - 12 || loops != 3 || !oneShotGone ||
        oneShotX != LEFT + 60 || oneShotY != 250 || angle != 90 || score != 1000 || ticks != 3) {
        std::printf(
            "tweens: persist %s, ran %d times, x = %g; %d loops; one-shot %s at (%g, %g) turned "
            "%g; score %g; %d ticks\n",
            persistKept ? "kept" : "lost", persistRuns, persistX, loops, oneShotGone ? "gone" : "kept",
            oneShotX, oneShotY, angle, score, ticks);
        return 1;
    }
    std::printf("tweens: every play mode ended as it should\n");
    return 0;
}
