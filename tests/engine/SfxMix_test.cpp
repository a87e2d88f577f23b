// The game's sound journey through the real mixer, recorded by SDL's disk audio driver: a looping
// music track, streamed, with the effects of a clear, a combo and a game over on top, all at once.
// The mix must never reach full scale, and the music must run on through its loop points without
// a gap or a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Statics.hpp"
#include "engine/audio/Sfx.hpp"
#include "platform/Assets.hpp"
#include "platform/ByteArray.hpp"
#include "platform/events/Event.hpp"
#include "platform/media/AudioDevice.hpp"
#include "platform/media/MixerDevice.hpp"
#include "platform/media/Sound.hpp"
#include "platform/media/SoundChannel.hpp"
#include "support/TempDir.hpp"
#include "support/Env.hpp"

namespace {

namespace fs = std::filesystem;

constexpr double PI = 3.14159265358979323846;
constexpr int RATE = 44100;
constexpr int FRAME_BYTES = 8;  // the mixer's output: 32-bit float stereo
constexpr double LOOP_HZ = 440;
constexpr double LOOP_AMPLITUDE = 0.5;  // as loud as the game's music at its peak

// A 16-bit stereo WAVE file of a sine that repeats seamlessly when `frames` holds a whole number
// of its cycles, starting at `phase` radians.
std::vector<uint8_t> toneWav(int frames, double hz, double amplitude, double phase = 0) {
    std::vector<uint8_t> v;
    auto put = [&](uint32_t x, int bytes) {
        for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
    };
    uint32_t data = uint32_t(frames) * 4;
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(2, 2), put(RATE, 4), put(RATE * 4, 4), put(4, 2), put(16, 2);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (int i = 0; i < frames; ++i) {
        auto s = int16_t(std::lround(32767 * amplitude * std::sin(2 * PI * hz * i / RATE + phase)));
        put(uint16_t(s), 2), put(uint16_t(s), 2);
    }
    return v;
}

std::vector<uint8_t> loopWav(int frames) { return toneWav(frames, LOOP_HZ, LOOP_AMPLITUDE); }

// Sets environment variables for the test's lifetime and puts the old values back.
class ScopedEnv {
public:
    void set(const char* name, const std::string& value) {
        save(name);
        testsupport::setEnv(name, value.c_str());
    }
    void unset(const char* name) {
        save(name);
        testsupport::unsetEnv(name);
    }
    ~ScopedEnv() {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            if (it->second) testsupport::setEnv(it->first.c_str(), it->second->c_str());
            else testsupport::unsetEnv(it->first.c_str());
        }
    }

private:
    void save(const char* name) {
        const char* old = std::getenv(name);
        _saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

uintmax_t sizeOf(const fs::path& p) {
    std::error_code ec;
    uintmax_t n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// The disk driver's own file name, which it opens in the working directory. Naming the file in
// SDL_DISKAUDIOFILE beside SDL_DISKAUDIODELAY fails on Windows: SDL 2.26's SDL_getenv returns one
// shared buffer there, and the driver opened a file named after the delay.
constexpr const char* RECORDING = "sdlaudio.raw";

// Opens the real mixer recording into `raw` (a RECORDING in some folder) while `env` lives, a
// buffer a millisecond: about twenty times real time. Null with the reason in *error.
fw::MixerDevice* openRecording(ScopedEnv& env, const fs::path& raw, std::string* error) {
    EXPECT_EQ(raw.filename(), RECORDING);
    env.set("SDL_AUDIODRIVER", "disk");
    env.unset("SDL_DISKAUDIOFILE");
    env.set("SDL_DISKAUDIODELAY", "1");
    const fs::path cwd = fs::current_path();
    fs::current_path(raw.parent_path());
    auto device = fw::MixerDevice::open(error);
    fs::current_path(cwd);
    fw::MixerDevice* mixer = device.get();
    if (mixer) fw::AudioDevice::setInstance(std::move(device));
    return mixer;
}

// Delivers completions while `seconds` more sound is recorded: the recording is the clock.
void playFor(const fs::path& raw, double seconds) {
    uintmax_t until = sizeOf(raw) + uintmax_t(seconds * RATE) * FRAME_BYTES;
    for (int i = 0; i < 5000 && sizeOf(raw) < until; ++i) {
        fw::SoundChannel::dispatchCompletions();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Waits until the recording holds `frames` frames.
void waitForFrames(const fs::path& raw, uintmax_t frames) {
    for (int i = 0; i < 5000 && sizeOf(raw) / FRAME_BYTES < frames; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The recorded samples, stereo interleaved.
std::vector<float> readRecording(const fs::path& raw) {
    std::vector<float> samples(sizeOf(raw) / sizeof(float));
    std::ifstream(raw, std::ios::binary)
        .read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    return samples;
}

TEST(SfxMix, JourneyWithMusicNeverClipsAndTheMusicLoopsWithoutAGap) {
    const char* data = std::getenv("NUMBROOK_DATA_DIR");
    ASSERT_TRUE(data) << "the game's content is needed";
    const std::string audio = std::string(data) + "/audio/";
    testsupport::TempDir dir("sfx-mix-");
    const fs::path raw = dir.path() / RECORDING;
    {
        ScopedEnv env;
        cg::initStatics();
        cg::Sfx::resetStatics();
        std::string error;
        fw::MixerDevice* mixer = openRecording(env, raw, &error);
        ASSERT_TRUE(mixer) << error;

        auto loopAsset = std::make_shared<fw::SoundAsset>();
        const int loopFrames = RATE / 4;  // 110 cycles of 440 Hz
        loopAsset->bytes = std::make_shared<fw::ByteArray>(loopWav(loopFrames));
        loopAsset->forceMusic = true;
        auto music = std::make_unique<cg::Sfx>(fw::Sound::fromAsset(loopAsset));
        music->set_type("music");

        // What a clear, a combo and a game over play, at the game's volumes.
        struct Effect {
            const char* file;
            double volume;
        };
        std::vector<std::unique_ptr<cg::Sfx>> effects;
        int finished = 0;
        for (Effect e : {Effect{"clear_piece.ogg", 1}, Effect{"clear_piece_finish_small.ogg", 1},
                         Effect{"clear_piece_finish.ogg", 1}, Effect{"sound_13.ogg", 1.5},
                         Effect{"set_piece.ogg", 1}, Effect{"game_over.wav", 1}}) {
            auto sound = fw::Sound::fromFile(audio + e.file);
            ASSERT_TRUE(sound) << e.file;
            effects.push_back(std::make_unique<cg::Sfx>(sound, [&finished] { ++finished; }));
            effects.back()->set_type("sfx");
        }

        music->loop();
        ASSERT_TRUE(music->get_playing());
        EXPECT_EQ(mixer->channelOf(music->channel()->serial()), fw::MixerDevice::STREAM);
        playFor(raw, 1.5);  // the music alone over five loop points
        for (size_t i = 0; i < effects.size(); ++i) effects[i]->play(i == 3 ? 1.5 : 1);
        for (int i = 0; i < 10000 && finished < int(effects.size()); ++i) {
            fw::SoundChannel::dispatchCompletions();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(finished, int(effects.size()));
        EXPECT_TRUE(music->get_playing());
        playFor(raw, 0.3);
        music->stop();
        effects.clear();
        music.reset();
        fw::AudioDevice::reset();  // closes the recording
        cg::Sfx::resetStatics();
    }

    const std::vector<float> samples = readRecording(raw);
    const size_t frames = samples.size() / 2;
    auto silent = [&](size_t f) { return samples[2 * f] == 0 && samples[2 * f + 1] == 0; };
    size_t first = 0, last = frames;
    while (first < frames && silent(first)) ++first;
    while (last > first && silent(last - 1)) --last;
    ASSERT_GT(last - first, size_t(1.5 * RATE)) << "too little was recorded";

    float peak = 0, musicStep = 0;
    size_t longestSilence = 0, run = 0;
    const size_t musicAlone = first + size_t(1.25 * RATE);
    for (size_t f = first; f < last; ++f) {
        for (int c = 0; c < 2; ++c) peak = std::max(peak, std::fabs(samples[2 * f + c]));
        run = silent(f) ? run + 1 : 0;
        longestSilence = std::max(longestSilence, run);
        if (f > first && f < musicAlone)
            musicStep = std::max(musicStep, std::fabs(samples[2 * f] - samples[2 * f - 2]));
    }
    EXPECT_LT(peak, 1.0f) << "the mix reached full scale";
    EXPECT_GT(peak, 0.8f) << "the effects did not play over the music";
    EXPECT_LT(longestSilence, 8u) << "the music fell silent";
    // A sine's largest step between samples, with room for rounding; a cut is many times that.
    const float sineStep = float(LOOP_AMPLITUDE * 2 * PI * LOOP_HZ / RATE);
    EXPECT_LT(musicStep, 1.5f * sineStep) << "the music clicks at its loop point";
}

// The stream counts plays where a mixer channel counts repeats: a streamed track asked for two
// passes plays exactly two. Beside it, the same track panned right plays whole from a chunk.
TEST(SfxMix, StreamedMusicPlaysExactlyThePassesAsked) {
    testsupport::TempDir dir("sfx-passes-");
    const fs::path raw = dir.path() / RECORDING;
    const int frames = RATE / 10;
    {
        ScopedEnv env;
        std::string error;
        fw::MixerDevice* mixer = openRecording(env, raw, &error);
        ASSERT_TRUE(mixer) << error;
        auto asset = std::make_shared<fw::SoundAsset>();
        asset->bytes = std::make_shared<fw::ByteArray>(loopWav(frames));
        asset->forceMusic = true;
        auto music = fw::Sound::fromAsset(asset);
        ASSERT_TRUE(music);
        auto streamed = music->play(0, 1);
        fw::SoundTransform right(0.5, 1);
        auto beside = music->play(0, 0, &right);
        ASSERT_TRUE(streamed);
        ASSERT_TRUE(beside);
        EXPECT_EQ(mixer->channelOf(streamed->serial()), fw::MixerDevice::STREAM);
        EXPECT_LT(mixer->channelOf(beside->serial()), fw::MixerDevice::CHANNELS);
        // Counted from now: on a busy machine the recording may have run on before both started.
        uintmax_t until = sizeOf(raw) + uintmax_t(4 * frames) * FRAME_BYTES;
        for (int i = 0; i < 5000 && sizeOf(raw) < until; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fw::AudioDevice::reset();
    }
    const std::vector<float> samples = readRecording(raw);
    // Left: the stream alone. Right minus left: the chunk alone.
    auto span = [&](auto sample) {
        size_t first = 0, last = samples.size() / 2;
        float peak = 0;
        while (first < last && sample(first) == 0) ++first;
        while (last > first && sample(last - 1) == 0) --last;
        for (size_t f = first; f < last; ++f) peak = std::max(peak, std::fabs(sample(f)));
        return std::make_pair(double(last - first), peak);
    };
    // The sine starts at 0, so the first frame of a pass is silent.
    auto [streamFrames, streamPeak] = span([&](size_t f) { return samples[2 * f]; });
    EXPECT_NEAR(streamFrames, 2.0 * frames - 1, 2);
    EXPECT_NEAR(streamPeak, LOOP_AMPLITUDE, 0.01);
    auto [chunkFrames, chunkPeak] = span([&](size_t f) { return samples[2 * f + 1] - samples[2 * f]; });
    EXPECT_NEAR(chunkFrames, frames - 1, 2);
    EXPECT_NEAR(chunkPeak, LOOP_AMPLITUDE / 2, 0.01);
}

// A loud low tone playing, cut off as it would be by a music switch or an effect stopped early:
// whatever was cut fades out, never stepping more than a quiet sine does between two samples.
// The button heard at the switch is panned hard right, so the left side holds the music alone.
TEST(SfxMix, AStoppedPlayFadesOutWithoutAClick) {
    const char* data = std::getenv("NUMBROOK_DATA_DIR");
    ASSERT_TRUE(data) << "the game's content is needed";
    const std::string button = std::string(data) + "/audio/button_press.ogg";
    // A cosine a block long: every block of the mix ends near its peak, where a cut steps most.
    const int block = 1024;
    const double loud = 0.8;
    auto tone = [&](bool music, double hz, double phase) {
        auto a = std::make_shared<fw::SoundAsset>();
        a->bytes = std::make_shared<fw::ByteArray>(toneWav(20 * block, hz, loud, phase));
        a->forceMusic = music;
        return a;
    };
    struct Case {
        const char* name;
        bool music;  // the title music on the stream, stopped for the theme; else an effect cut short
    };
    for (Case c : {Case{"a music switch", true}, Case{"an effect stopped", false}}) {
        testsupport::TempDir dir("sfx-cut-");
        const fs::path raw = dir.path() / RECORDING;
        uintmax_t cutAt = 0;
        {
            ScopedEnv env;
            std::string error;
            fw::MixerDevice* mixer = openRecording(env, raw, &error);
            ASSERT_TRUE(mixer) << error;
            auto title = fw::Sound::fromAsset(tone(c.music, double(RATE) / block, PI / 2));
            auto theme = fw::Sound::fromAsset(tone(true, 2.0 * RATE / block, 0));
            auto press = fw::Sound::fromFile(button);
            ASSERT_TRUE(title && theme && press) << c.name;
            auto first = title->play(0, -1);
            ASSERT_TRUE(first) << c.name;
            EXPECT_EQ(mixer->channelOf(first->serial()) == fw::MixerDevice::STREAM, c.music) << c.name;
            int completed = 0;
            first->addEventListener(fw::Event::SOUND_COMPLETE, [&](fw::Event&) { ++completed; });
            playFor(raw, 0.3);
            cutAt = sizeOf(raw) / FRAME_BYTES;
            fw::SoundTransform right(1, 1);
            ASSERT_TRUE(press->play(0, 0, &right)) << c.name;
            first->stop();
            EXPECT_FALSE(first->get_playing()) << c.name;
            std::shared_ptr<fw::SoundChannel> next;
            if (c.music) {
                next = theme->play(0, -1);
                ASSERT_TRUE(next);
                EXPECT_EQ(mixer->channelOf(next->serial()), fw::MixerDevice::STREAM);
            }
            playFor(raw, 0.3);
            EXPECT_EQ(completed, 0) << c.name << ": a stopped play reported completion";
            if (next) {
                EXPECT_TRUE(next->get_playing());
            }
            fw::AudioDevice::reset();
        }
        const std::vector<float> samples = readRecording(raw);
        const size_t frames = samples.size() / 2;
        const size_t from = cutAt > 4 * block ? size_t(cutAt) - 4 * block : 1;
        const size_t to = std::min(frames, size_t(cutAt) + 8 * block);
        ASSERT_GT(to, from + 4 * block) << c.name << ": too little was recorded";
        float before = 0, step = 0;
        for (size_t f = from; f < to; ++f) {
            const float left = samples[2 * f];
            if (f < from + 2 * block) before = std::max(before, std::fabs(left));
            step = std::max(step, std::fabs(left - samples[2 * f - 2]));
        }
        EXPECT_GT(before, 0.7f) << c.name << ": the tone was not playing before the cut";
        EXPECT_LT(step, 0.05f) << c.name << ": the cut clicks";
    }
}

// The game's own switch to the theme, by "new game" or "resume": in one frame the button sounds,
// the title music stops and the theme starts; from the next frame on the theme fades in with the
// camera, its volume set once a frame. The volume first drops from full to the fade's start after
// the theme has sounded for a block or more. Both tones peak at every block edge, where the mixer
// changes what plays, so any change left as a step there shows at its largest. The same theme
// from a chunk on a mixer channel, its pan moving with its volume, must fade as smoothly.
TEST(SfxMix, AButtonAndAMusicSwitchInOneFrameThenAFadeInDoNotClick) {
    const char* data = std::getenv("NUMBROOK_DATA_DIR");
    ASSERT_TRUE(data) << "the game's content is needed";
    const int block = 1024;
    const double loud = 0.8;
    auto tone = [&](double cyclesPerBlock, bool onStream) {
        auto a = std::make_shared<fw::SoundAsset>();
        a->bytes = std::make_shared<fw::ByteArray>(toneWav(20 * block, cyclesPerBlock * RATE / block, loud, PI / 2));
        a->forceMusic = onStream;
        auto sfx = std::make_unique<cg::Sfx>(fw::Sound::fromAsset(a));
        sfx->set_type("music");
        return sfx;
    };
    struct Case {
        const char* name;
        bool themeOnStream;
        bool panned;  // the pan goes from the left to the centre as the volume rises
        bool split;   // the mixer runs between the stop and the start, as it may on a busy machine
    };
    for (Case c : {Case{"the theme on the stream", true, false, false},
                   Case{"the theme on a channel", false, true, false},
                   Case{"the theme started blocks after the stop", true, false, true}}) {
        testsupport::TempDir dir("sfx-switch-");
        const fs::path raw = dir.path() / RECORDING;
        uintmax_t switchAt = 0, fadeAt = 0, fadeEnd = 0;
        {
            ScopedEnv env;
            cg::initStatics();
            cg::Sfx::resetStatics();
            std::string error;
            fw::MixerDevice* mixer = openRecording(env, raw, &error);
            ASSERT_TRUE(mixer) << error;
            auto title = tone(1, true), theme = tone(2, c.themeOnStream);
            auto button = std::make_unique<cg::Sfx>(std::string(data) + "/audio/button_press.ogg");
            button->set_type("sfx");
            title->loop(1, 0);
            ASSERT_TRUE(title->get_playing()) << c.name;
            playFor(raw, 0.3);

            switchAt = sizeOf(raw) / FRAME_BYTES;
            button->play(1, 0);
            title->stop();
            if (c.split) waitForFrames(raw, sizeOf(raw) / FRAME_BYTES + 2 * block);
            theme->loop(1, 0);
            ASSERT_TRUE(theme->get_playing()) << c.name;
            EXPECT_EQ(mixer->channelOf(theme->channel()->serial()) == fw::MixerDevice::STREAM, c.themeOnStream)
                << c.name;
            // A block written after the switch may have been mixed before it; the one after was not.
            waitForFrames(raw, sizeOf(raw) / FRAME_BYTES + 2 * block);
            fadeAt = sizeOf(raw) / FRAME_BYTES;
            for (double p = 0.05; p <= 1; p += 0.05) {
                theme->set_volume(p);
                if (c.panned) theme->set_pan(p - 1);
                playFor(raw, 1.0 / 60);
            }
            fadeEnd = sizeOf(raw) / FRAME_BYTES;
            playFor(raw, 0.1);
            fw::AudioDevice::reset();
            cg::Sfx::resetStatics();
        }
        const std::vector<float> samples = readRecording(raw);
        const size_t frames = samples.size() / 2;
        ASSERT_GT(frames, size_t(fadeEnd) + block) << c.name << ": too little was recorded";
        // How far a sample leaves the straight line through the two before it: a sine's curve or
        // the button's sharpest edge (0.07) at most, where a step departs by its whole height.
        float departure = 0, themeBeforeFade = 0;
        for (size_t f = size_t(switchAt) - 2 * block; f < size_t(fadeEnd) + block; ++f)
            for (size_t s = 0; s < 2; ++s) {
                const float d =
                    std::fabs(samples[2 * f + s] - 2 * samples[2 * (f - 1) + s] + samples[2 * (f - 2) + s]);
                departure = std::max(departure, d);
            }
        for (size_t f = size_t(fadeAt) - block; f < size_t(fadeAt); ++f)
            themeBeforeFade = std::max(themeBeforeFade, std::fabs(samples[2 * f]));
        EXPECT_GT(themeBeforeFade, 0.7f) << c.name << ": the theme did not sound at full volume before its fade";
        EXPECT_LT(departure, 0.1f) << c.name << ": the switch or the fade clicks";
    }
}

} // namespace
