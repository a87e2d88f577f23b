// Sound: two sounds synthesised into WAV files at start-up, played with cg::Sfx. A tune loops as
// type "music", a blip plays as type "sfx"; each type has a volume of its own, the engine one for
// all (cg::CGR::set_volume), and a sound its own volume and pan. Stopping remembers the position.
//
// Space: a blip, panned where the pointer is. Up/Down: music volume; Left/Right: effects volume.
// P: stop or resume the tune. M: mute everything.
//
// With --check it runs on the headless backend, whose silent audio keeps time like a sound card,
// presses the keys by itself, and exits 0 only when the volumes reached the tune's channel as the
// product of the three, every blip finished, and the tune looped and kept its place over a stop.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <cindergrid/Cindergrid.hpp>
#include <cindergrid/platform/media/SoundChannel.hpp>

namespace {

constexpr int WIDTH = 320, HEIGHT = 200, RATE = 22050;

// A 16-bit mono WAV file of the samples (-1..1).
void writeWav(const std::string& path, const std::vector<double>& samples) {
    std::vector<uint8_t> out;
    auto u16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    tag("RIFF"), u32(36 + bytes), tag("WAVE");
    tag("fmt "), u32(16), u16(1), u16(1), u32(RATE), u32(RATE * 2), u16(2), u16(16);  // PCM, mono, 16 bits
    tag("data"), u32(bytes);
    for (double s : samples) u16(uint16_t(int16_t(s * 12000)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// A note of a sine wave that fades out, appended to the samples.
void note(std::vector<double>& samples, double hz, double seconds) {
    const int n = int(seconds * RATE);
    for (int i = 0; i < n; ++i) samples.push_back(std::sin(2 * std::numbers::pi * hz * i / RATE) * (1 - double(i) / n));
}

std::string tempFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

class SoundScene : public cg::Scene {
public:
    SoundScene(const std::string& tunePath, const std::string& blipPath)
        : tune(tunePath, [this] { ++loops; }), blip(blipPath, [this] { ++blips; }) {}

    void begin() override {
        tune.set_type("music");
        blip.set_type("sfx");
        tune.loop(0.8);  // its own volume; the type's and the engine's multiply it
        const char* labels[3] = {"music", "effects", "all"};
        for (int i = 0; i < 3; ++i) {
            bars[i] = cg::Image::createRect(1, 12, i == 2 ? 0xE0E0E0 : 0x60C0FF);
            addGraphic(bars[i], 0, 100, 40 + i * 24);
            addGraphic(std::make_shared<cg::Text>(labels[i]), 0, 16, 36 + i * 24);
        }
        addGraphic(std::make_shared<cg::Text>("Space: blip   arrows: volumes\nP: stop/resume   M: mute"), 0,
                   16, 130);
    }

    void update() override {
        cg::Scene::update();
        using cg::Input, cg::Key, cg::Sfx;
        auto nudge = [](double& volume, const char* type, int up, int down) {
            volume = std::clamp(volume + 0.1 * (Input::pressed(up) - Input::pressed(down)), 0.0, 1.0);
            Sfx::setVolume(type, volume);
        };
        nudge(musicVolume, "music", Key::UP, Key::DOWN);
        nudge(sfxVolume, "sfx", Key::RIGHT, Key::LEFT);
        if (Input::pressed(Key::M)) cg::CGR::set_volume(cg::CGR::get_volume() > 0 ? 0 : 1);
        if (Input::pressed(Key::P) && !tune.stop()) tune.resume();
        if (Input::pressed(Key::SPACE)) blip.play(1, Input::get_mouseX() * 2.0 / WIDTH - 1);

        // Bars of 200 px for a volume of 1.
        const double shown[3] = {musicVolume, sfxVolume, cg::CGR::get_volume()};
        for (int i = 0; i < 3; ++i) bars[i]->scaleX = std::max(1.0, 200 * shown[i]);
    }

    cg::Sfx tune, blip;
    std::shared_ptr<cg::Image> bars[3];
    double musicVolume = 1, sfxVolume = 1;  // of the types
    int loops = 0, blips = 0;
};

class Game : public cg::Engine {
public:
    Game(std::string tune, std::string blip)
        : cg::Engine(WIDTH, HEIGHT), tune(std::move(tune)), blip(std::move(blip)) {}
    void init() override { set_scene(scene = std::make_shared<SoundScene>(tune, blip)); }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::string tune, blip;
    std::shared_ptr<SoundScene> scene;
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    // Eight notes in two seconds, and a tenth of a second of a rising note.
    std::vector<double> tune, blip;
    for (double hz : {262, 330, 392, 523, 392, 330, 294, 247}) note(tune, hz, 0.25);
    note(blip, 880, 0.1);
    const std::string tunePath = tempFile("gallery_tune.wav"), blipPath = tempFile("gallery_blip.wav");
    writeWav(tunePath, tune);
    writeWav(blipPath, blip);

    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;  // with --check: input fed and states read
    double heard = -1, stoppedAt = -1, resumedAt = -1;
    bool muted = false, sounded = false;
    if (check) {
        fw::HeadlessBackend::Options quiet;
        quiet.renderFrames = false;
        auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        // Each entry: the frame, the key tapped then.
        const std::vector<std::pair<int, int>> taps = {
            {10, cg::Key::DOWN},  {20, cg::Key::DOWN},  {30, cg::Key::DOWN},
            {40, cg::Key::SPACE}, {60, cg::Key::SPACE}, {70, cg::Key::LEFT},
            {80, cg::Key::P},     {140, cg::Key::P},    {150, cg::Key::M}};
        selfPlay = [&, backend, taps](int frame) {
            SoundScene& scene = *game->scene;
            if (frame == 81) stoppedAt = scene.tune.get_position();
            if (frame == 141) resumedAt = scene.tune.get_position();
            if (frame == 149) heard = scene.tune.channel()->get_soundTransform().get_volume();
            for (const auto& [at, code] : taps)
                if (frame == at) {
                    fw::InputRecord key;
                    key.kind = fw::InputKind::KeyDown;
                    key.keyCode = code;
                    // What a keyboard types with it ('p' with P): a letter with 0 reads as another key.
                    key.charCode = code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code == ' ' ? ' ' : 0;
                    backend->feed(key);
                    key.kind = fw::InputKind::KeyUp;
                    backend->feed(key);
                }
            if (frame == 270) {  // 4.5 s: the tune played 3.5 s of its 2
                muted = scene.tune.channel() && scene.tune.channel()->get_soundTransform().get_volume() == 0;
                sounded = scene.tune.get_length() > 1.9 && scene.blip.get_length() > 0;
                fw::Lib::close();
            }
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x202020, .title = "Sound",
                                     .company = "Cindergrid Examples", .application = "Sound"},
                                    [&] {
                                        game = std::make_shared<Game>(tunePath, blipPath);
                                        game->play = selfPlay;
                                        return game;
                                    });
    std::filesystem::remove(tunePath);
    std::filesystem::remove(blipPath);
    if (!check || status != 0) return status;
    const SoundScene& scene = *game->scene;
    const int loops = scene.loops, blips = scene.blips;
    const double music = scene.musicVolume, sfx = scene.sfxVolume;

    // Music down three steps to 0.7; the tune's channel heard 0.8 of that. Effects down to 0.9, then
    // M muted everything. The stop kept the place to within a frame.
    if (!sounded || std::abs(heard - 0.8 * 0.7) > 1e-9 || std::abs(music - 0.7) > 1e-9 ||
        std::abs(sfx - 0.9) > 1e-9 || !muted || blips != 2 || loops != 1 ||
        std::abs(resumedAt - stoppedAt) > 0.02) {
        std::printf(
            "sound: %s, heard %g, volumes %g and %g, %s, %d blips, %d loops, stopped at %g, resumed at %g\n",
            sounded ? "loaded" : "not loaded", heard, music, sfx, muted ? "muted" : "not muted", blips, loops,
            stoppedAt, resumedAt);
        return 1;
    }
    std::printf("sound: the volumes multiplied, the blips finished, the tune looped\n");
    return 0;
}
