// The bunny scene as an SFML 2.5 user would write it, for comparison with bunny_bench: the same
// start state and bounce rules, a 26 x 37 region of one 64 x 64 texture, every bunny moving every
// frame. Two variants:
//   sprites      one sf::Sprite per bunny, window.draw(sprite) for each;
//   vertexarray  one sf::VertexArray of quads rewritten every frame, one draw.
//
// The counted frame (sfmlSpriteFrame / sfmlVertexArrayFrame) is the update and the draw calls;
// clear() and display() run outside it, as does event polling. The window is 64 x 64 and every
// bunny lies outside it, so the GL driver clips everything and rasterises nothing, like the 4 x 4
// surface of bunny_bench.
//
// Usage: sfml_bunny sprites|vertexarray [count=10000] [frames=20] [warmup=2]
// Prints the counted frames and sprites (divide callgrind totals by the sprites) and the time per
// sprite per frame of the counted frames.
#include <SFML/Graphics.hpp>

#include "support/BunnyWorld.hpp"
#include "support/PatternAtlas.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Same world as bunny_bench.
using namespace bunny;
constexpr unsigned WINDOW = 64;

struct SpriteScene {
    std::vector<Start> bunnies;
    std::vector<sf::Sprite> sprites;

    SpriteScene(int n, const sf::Texture& texture) {
        bunnies.reserve(size_t(n));
        sprites.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            bunnies.push_back(startOf(i));
            sprites.emplace_back(texture, sf::IntRect(0, 0, BUNNY_W, BUNNY_H));
            sprites.back().setPosition(float(bunnies.back().x), float(bunnies.back().y));
        }
    }
};

struct VertexArrayScene {
    std::vector<Start> bunnies;
    sf::VertexArray vertices;
    const sf::Texture* texture;

    VertexArrayScene(int n, const sf::Texture& t)
        : vertices(sf::Quads, size_t(n) * 4), texture(&t) {
        for (int i = 0; i < n; ++i) bunnies.push_back(startOf(i));
    }
};

void spriteWork(SpriteScene& s, sf::RenderTarget& target) {
    for (size_t i = 0; i < s.bunnies.size(); ++i) {
        Start& b = s.bunnies[i];
        bounce(b.x, b.y, b.vx, b.vy);
        s.sprites[i].setPosition(float(b.x), float(b.y));
        target.draw(s.sprites[i]);
    }
}

void vertexArrayWork(VertexArrayScene& s, sf::RenderTarget& target) {
    const float w = float(BUNNY_W), h = float(BUNNY_H);
    for (size_t i = 0; i < s.bunnies.size(); ++i) {
        Start& b = s.bunnies[i];
        bounce(b.x, b.y, b.vx, b.vy);
        const float x = float(b.x), y = float(b.y);
        sf::Vertex* q = &s.vertices[i * 4];
        q[0] = sf::Vertex({x, y}, sf::Color::White, {0, 0});
        q[1] = sf::Vertex({x + w, y}, sf::Color::White, {w, 0});
        q[2] = sf::Vertex({x + w, y + h}, sf::Color::White, {w, h});
        q[3] = sf::Vertex({x, y + h}, sf::Color::White, {0, h});
    }
    target.draw(s.vertices, sf::RenderStates(s.texture));
}

// The frames that callgrind counts: --toggle-collect='*sfmlSpriteFrame*' or
// '*sfmlVertexArrayFrame*'. Warm-up frames call the work functions directly.
__attribute__((noinline)) void sfmlSpriteFrame(SpriteScene& s, sf::RenderTarget& target) {
    spriteWork(s, target);
}

__attribute__((noinline)) void sfmlVertexArrayFrame(VertexArrayScene& s, sf::RenderTarget& target) {
    vertexArrayWork(s, target);
}

int number(const char* text, const char* what, long least) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < least || v > 10'000'000) {
        std::fprintf(stderr, "sfml_bunny: %s must be a whole number from %ld, got \"%s\"\n", what,
                     least, text);
        std::exit(2);
    }
    return int(v);
}

void usage() {
    std::fprintf(stderr, "usage: sfml_bunny sprites|vertexarray [count] [frames] [warmup]\n");
    std::exit(2);
}

// Runs clear / frame / display; only the frames after the warm-up are timed and counted.
template <typename Work, typename Counted>
double run(sf::RenderWindow& window, int frames, int warmup, Work work, Counted counted) {
    std::chrono::steady_clock::duration spent{};
    for (int f = 0; f < warmup + frames; ++f) {
        sf::Event event;
        while (window.pollEvent(event)) {
        }
        window.clear();
        if (f < warmup) {
            work();
        } else {
            const auto t0 = std::chrono::steady_clock::now();
            counted();
            spent += std::chrono::steady_clock::now() - t0;
        }
        window.display();
    }
    return std::chrono::duration<double, std::nano>(spent).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) usage();
    const std::string variant = argv[1];
    if (variant != "sprites" && variant != "vertexarray") usage();
    const int n = argc > 2 ? number(argv[2], "count", 1) : 10000;
    const int frames = argc > 3 ? number(argv[3], "frames", 1) : 20;
    const int warmup = argc > 4 ? number(argv[4], "warmup", 0) : 2;

    // SFML aborts without a display; say so plainly instead.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "sfml_bunny: DISPLAY is not set (run under Xvfb)\n");
        return 1;
    }
    sf::RenderWindow window(sf::VideoMode(WINDOW, WINDOW), "sfml_bunny", sf::Style::Default);
    if (!window.isOpen()) {
        std::fprintf(stderr, "sfml_bunny: could not open a window\n");
        return 1;
    }

    sf::Image pixels;
    pixels.create(ATLAS, ATLAS);
    for (int y = 0; y < ATLAS; ++y) {
        for (int x = 0; x < ATLAS; ++x) {
            const uint32_t t = benchsupport::patternTexel(x, y);
            const sf::Color c(uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), uint8_t(t >> 24));
            pixels.setPixel(unsigned(x), unsigned(y), c);
        }
    }
    sf::Texture texture;
    if (!texture.loadFromImage(pixels)) {
        std::fprintf(stderr, "sfml_bunny: could not create the texture\n");
        return 1;
    }
    texture.setSmooth(false);

    double ns = 0;
    if (variant == "sprites") {
        SpriteScene s(n, texture);
        ns = run(
            window, frames, warmup, [&] { spriteWork(s, window); },
            [&] { sfmlSpriteFrame(s, window); });
    } else {
        VertexArrayScene s(n, texture);
        ns = run(
            window, frames, warmup, [&] { vertexArrayWork(s, window); },
            [&] { sfmlVertexArrayFrame(s, window); });
    }
    window.close();

    const long sprites = long(n) * frames;
    std::printf("variant %s\nframes %d\nsprites %ld\nns_per_sprite %.3f\n", variant.c_str(), frames,
                sprites, ns / double(sprites));
    return 0;
}
