// Text: cg::Text in the engine's embedded font, with its options (size, colour, alignment, word
// wrap), a line that changes every step, and rich text whose tagged parts take styles of their own.
//
// Space turns the paragraph's alignment: left, centre, right, justified.
//
// With --check it runs on the headless backend, presses Space twice by itself, and exits 0 only
// when the paragraph is right-aligned, the clock reads the time played, and the rich text is drawn
// in its two style colours.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 400, HEIGHT = 300;
constexpr uint32_t KEY_BLUE = 0x60C0FF, HOT_RED = 0xFF5050;

class TextScene : public cg::Scene {
public:
    void begin() override {
        // Options are a record; fields left out take their defaults (and are added to it).
        fw::Value title = {{"size", 24}, {"align", "center"}, {"color", 0xFFE080}};
        addGraphic(std::make_shared<cg::Text>("Text and rich text", 0, 0, WIDTH, 0, &title), 0, 0, 16);

        // A box 220 px wide: the text wraps inside it.
        fw::Value wrapped = {{"size", 16}, {"wordWrap", true}, {"align", "left"}, {"leading", 2}};
        paragraph = std::make_shared<cg::Text>(
            "A text is an image of a string. Changing the string draws it again; changing the "
            "colour or the alpha does not.",
            0, 0, 220, 0, &wrapped);
        addGraphic(paragraph, 0, 20, 64);

        // Colour and alpha are the image's tint.
        auto faint = std::make_shared<cg::Text>("alpha 0.5");
        faint->set_color(0xA0FFA0);
        faint->set_alpha(0.5);
        addGraphic(faint, 0, 270, 70);

        clock = std::make_shared<cg::Text>("Time 0.0 s");
        addGraphic(clock, 0, 270, 100);

        // Tagged parts take the style registered under the tag's name.
        rich = std::make_shared<cg::Text>();
        rich->addStyle("key", fw::Value{{"color", KEY_BLUE}});
        rich->addStyle("hot", fw::Value{{"color", HOT_RED}, {"size", 24}});
        rich->set_richText("Press <key>Space</key> to <hot>align</hot> the paragraph");
        addGraphic(rich, 0, 20, 250);
    }

    void update() override {
        cg::Scene::update();
        seconds += cg::CGR::elapsed;
        // The same text object every step: its bitmap only grows, so this allocates nothing.
        char line[32];
        std::snprintf(line, sizeof line, "Time %.1f s", seconds);
        clock->set_text(line);

        if (cg::Input::pressed(cg::Key::SPACE)) {
            static const char* const aligns[] = {"left", "center", "right", "justify"};
            align = (align + 1) % 4;
            paragraph->set_align(aligns[align]);
        }
    }

    std::shared_ptr<cg::Text> paragraph, clock, rich;
    double seconds = 0;
    int align = 0;
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}
    void init() override { set_scene(scene); }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<TextScene> scene = std::make_shared<TextScene>();
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

// How many opaque pixels of the colour the bitmap has.
int countColour(const fw::BitmapData& bitmap, uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < bitmap.get_height(); ++y)
        for (int x = 0; x < bitmap.get_width(); ++x) n += bitmap.getPixel32(x, y) == (0xFF000000u | rgb);
    return n;
}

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
            if (frame == 30 || frame == 60) {  // Space, down and up
                fw::InputRecord space;
                space.kind = fw::InputKind::KeyDown;
                space.keyCode = space.charCode = cg::Key::SPACE;
                backend->feed(space);
                space.kind = fw::InputKind::KeyUp;
                backend->feed(space);
            }
            if (frame == 179) fw::Lib::close();  // three seconds
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x202030, .title = "Text",
                                     .company = "Cindergrid Examples", .application = "Text"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0) return status;
    const TextScene& scene = *game->scene;
    const std::string align = scene.paragraph->get_align().value_or("");
    const std::string clock = scene.clock->get_text(), plain = scene.rich->get_text();
    // The rich text's picture holds its styles' colours.
    const fw::BitmapData& drawn = *scene.rich->get_source();
    const int blue = countColour(drawn, KEY_BLUE), red = countColour(drawn, HOT_RED);
    if (!check) return 0;

    // The first step is already a sixtieth: 180 steps make 3.0 s. The tags are not in the text.
    if (align != "right" || clock != "Time 3.0 s" || plain != "Press Space to align the paragraph" ||
        blue == 0 || red == 0) {
        std::printf("text: aligned %s, clock \"%s\", rich text \"%s\", %d blue and %d red pixels\n",
                    align.c_str(), clock.c_str(), plain.c_str(), blue, red);
        return 1;
    }
    std::printf("text: the paragraph turned right, the clock ran, the styles show\n");
    return 0;
}
