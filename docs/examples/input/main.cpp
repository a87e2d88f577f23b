// Input: what cg::Input knows during a step. Keys held (by name), text typed, the pointer and its
// buttons and wheel, fingers on a touch screen and the gestures they make (cg::Gesture), and a
// game controller's stick and buttons (cg::Joystick). Everything is shown as it happens.
//
// Type, click, scroll, touch, or move a controller's left stick. Touch is reported only on a touch
// screen.
//
// With --check it runs on the headless backend with touch on, feeds keys, clicks, the wheel, a tap
// and a long press, and a controller by itself, and exits 0 only when each was read as fed.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 400, HEIGHT = 300;

class InputScene : public cg::Scene {
public:
    void begin() override {
        cg::Gesture::enable();
        for (int i = 0; i < 6; ++i) {
            lines.push_back(std::make_shared<cg::Text>(""));
            addGraphic(lines.back(), 0, 10, 10 + i * 22);
        }
    }

    void update() override {
        cg::Scene::update();
        using cg::Input;
        std::string held;
        for (int code = 8; code < 224; ++code)
            if (Input::check(code)) held += cg::Key::nameOfKey(code) + " ";
        lines[0]->set_text("keys: " + held);
        lines[1]->set_text("typed: " + Input::keyString);

        rightClicks += Input::rightMousePressed;
        wheel += Input::get_mouseWheelDelta();
        lines[2]->set_text("mouse " + std::to_string(Input::get_mouseX()) + ", " +
                           std::to_string(Input::get_mouseY()) + (Input::mouseDown ? "  left" : "") +
                           (Input::rightMouseDown ? "  right" : "") + "  wheel " + std::to_string(wheel));

        // Fingers: every stored touch, a lifted one until the end of the step that saw it go.
        fingers.clear();
        Input::touchPoints([&](cg::Touch& t) { fingers.push_back(t); });
        const int kinds[] = {cg::Gesture::TAP,  cg::Gesture::DOUBLE_TAP, cg::Gesture::LONG_PRESS,
                             cg::Gesture::MOVE, cg::Gesture::PINCH,      cg::Gesture::TWO_FINGER_TAP};
        const char* names[] = {"tap", "double tap", "long press", "move", "pinch", "two-finger tap"};
        for (int i = 0; i < 6; ++i)
            if (cg::Gesture::pressed(kinds[i])) gestures += std::string(names[i]) + " ";
        lines[3]->set_text(std::to_string(fingers.size()) + " fingers; gestures: " + gestures);

        // A controller counts as connected for three seconds after its last event.
        auto pad = Input::joystick(0);
        stick = {pad->getAxis(0), pad->getAxis(1)};
        buttons += pad->pressed();
        lines[4]->set_text(std::string("controller ") + (pad->get_connected() ? "connected" : "silent") +
                           "; buttons pressed " + std::to_string(buttons));
    }

    void render() override {
        cg::Scene::render();
        const int mx = cg::Input::get_mouseX(), my = cg::Input::get_mouseY();
        cg::Draw::line(mx - 6, my, mx + 6, my, 0xFFE060);
        cg::Draw::line(mx, my - 6, mx, my + 6, 0xFFE060);
        for (const cg::Touch& t : fingers) cg::Draw::circlePlus(int(t.x), int(t.y), 14, 0x60C0FF, 0.6);
        // The stick inside its square.
        cg::Draw::rectPlus(300, 180, 80, 80, 0x808080, 1, false);
        cg::Draw::circlePlus(int(340 + 36 * stick.x), int(220 + 36 * stick.y), 6, 0xFF6060);
    }

    std::vector<std::shared_ptr<cg::Text>> lines;
    std::vector<cg::Touch> fingers;
    fw::Point stick;
    std::string gestures;
    int rightClicks = 0, wheel = 0, buttons = 0;
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}
    void init() override { set_scene(scene); }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<InputScene> scene = std::make_shared<InputScene>();
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;  // with --check: input fed and states read
    std::string heldAt20;
    int mouseX = -1;
    if (check) {
        fw::HeadlessBackend::Options options;
        options.renderFrames = false;
        options.touch = true;  // as on a touch screen
        auto headless = std::make_unique<fw::HeadlessBackend>(options);
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        auto record = [backend](fw::InputKind kind, auto fill) {
            fw::InputRecord r;
            r.kind = kind;
            fill(r);
            backend->feed(r);
        };
        // A key as a keyboard sends it: with the character it types ("h" for H), else a letter
        // with no character reads as another key.
        auto key = [record](fw::InputKind kind, int code, int typed) {
            record(kind, [&](fw::InputRecord& r) { r.keyCode = code, r.charCode = typed; });
        };
        selfPlay = [&, backend, record, key](int frame) {
            switch (frame) {
            case 1:
                key(fw::InputKind::KeyDown, cg::Key::H, 'h');
                key(fw::InputKind::KeyUp, cg::Key::H, 'h');
                break;
            case 2:
                key(fw::InputKind::KeyDown, cg::Key::I, 'i');
                key(fw::InputKind::KeyUp, cg::Key::I, 'i');
                break;
            case 10:
                key(fw::InputKind::KeyDown, cg::Key::LEFT, 0);
                key(fw::InputKind::KeyDown, cg::Key::SHIFT, 0);
                break;
            case 20: heldAt20 = game->scene->lines[0]->get_text(); break;
            case 21:
                key(fw::InputKind::KeyUp, cg::Key::LEFT, 0);
                key(fw::InputKind::KeyUp, cg::Key::SHIFT, 0);
                break;
            case 30:
                backend->mouseDown(120, 90, 2);
                backend->mouseUp(120, 90, 2);
                break;  // a right click
            case 31: record(fw::InputKind::MouseWheel, [](fw::InputRecord& r) { r.delta = 3; }); break;
            case 40: backend->touchBegin(200, 150, 1); break;
            case 44: backend->touchEnd(200, 150, 1); break;  // a tap
            case 80: backend->touchBegin(100, 200, 2); break;
            case 130: backend->touchEnd(100, 200, 2); break;  // held 50 steps: a long press
            case 140:
                record(fw::InputKind::JoyAxisMove, [](fw::InputRecord& r) { r.axes = {0.5, -1}; });
                break;
            case 141: record(fw::InputKind::JoyButtonDown, [](fw::InputRecord& r) { r.id = 3; }); break;
            case 150:
                mouseX = cg::Input::get_mouseX();  // the pointer is the running stage's
                fw::Lib::close();
                break;
            }
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x1C1C24, .title = "Input",
                                     .company = "Cindergrid Examples", .application = "Input"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    const InputScene& s = *game->scene;
    const std::string typed = cg::Input::keyString, gestures = s.gestures;
    const bool padOn = cg::Input::get_joysticks() == 1 && cg::Input::joystick(0)->check(3);
    const fw::Point stick = s.stick;
    const int rightClicks = s.rightClicks, wheel = s.wheel, buttons = s.buttons;
    if (!check) return 0;

    if (typed != "hi" || heldAt20 != "keys: SHIFT LEFT " || rightClicks != 1 || wheel != 3 || mouseX != 100 ||
        gestures != "tap long press " || !padOn || stick.x != 0.5 || stick.y != -1 || buttons != 1) {
        std::printf(
            "input: typed \"%s\", held \"%s\", %d right clicks, wheel %d, mouse x %d, gestures \"%s\", "
            "controller %s at (%g, %g), %d buttons\n",
            typed.c_str(), heldAt20.c_str(), rightClicks, wheel, mouseX, gestures.c_str(),
            padOn ? "on" : "off", stick.x, stick.y, buttons);
        return 1;
    }
    std::printf("input: keys, text, mouse, wheel, touches, gestures and the controller all read as fed\n");
    return 0;
}
