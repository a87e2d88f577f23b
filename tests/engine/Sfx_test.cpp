/*
 * Tests the engine's Sfx wrapper against a SilentAudio device whose clock is the fixture's `now`,
 * so positions, completions and the volume and pan a play is given can be checked exactly.
 * SoundLibrary serves two sound ids of fixed length through the asset registry, and every other id
 * counts as missing. SetUp resets the statics, the registry and the audio device before each test,
 * and TearDown undoes them in turn, so no volume, pan or play carries over. Tests move time only
 * through advance, which steps the clock and then dispatches completions. The last test drives the
 * headless backend's frame loop and its real clock instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Statics.hpp"
#include "engine/audio/Sfx.hpp"
#include "platform/Assets.hpp"
#include "platform/Error.hpp"
#include "platform/Lib.hpp"
#include "platform/Trace.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/media/AudioDevice.hpp"
#include "platform/media/SilentAudio.hpp"
#include "platform/media/Sound.hpp"
#include "platform/media/SoundChannel.hpp"
#include "platform/media/TestSounds.hpp"

using cg::CGR;
using cg::Sfx;
using fw::SilentAudio;
using fw::SoundChannel;
using fw::SoundTransform;

namespace {

// Sound ids of lengths in ms; everything else is missing.
class SoundLibrary : public fw::AssetLibrary {
public:
    // Lengths are in milliseconds, while Sfx reports seconds: one.wav's 1000 gives get_length() of
    // 1.0.
    std::map<std::string, double> lengths = {{"audio/one.wav", 1000}, {"audio/short.ogg", 400}};
    // An id counts only when it is listed and the asked type, if any, is SOUND, so
    // "audio/missing.wav" and plain file paths are reported absent.
    bool exists(const std::string& id, std::optional<fw::AssetType> type) override {
        return lengths.count(id) && (!type || *type == fw::AssetType::SOUND);
    }
    // lengths.at throws std::out_of_range for an unlisted id.
    std::shared_ptr<fw::SoundAsset> getSound(const std::string& id) override {
        return testsounds::asset(lengths.at(id), id);
    }
};

class SfxTest : public ::testing::Test {
protected:
    // The statics are reset before the device is installed, so every test starts with the default
    // type volumes and pans.
    void SetUp() override {
        cg::initStatics();
        Sfx::resetStatics();
        fw::Assets::reset();
        fw::Assets::registerLibrary("default", std::make_shared<SoundLibrary>());
        // The device reads time through this lambda, so the fixture alone decides how much has
        // played. AudioDevice takes ownership, and `silent` is kept only to ask what the device
        // applied.
        auto device = std::make_unique<SilentAudio>([this] { return now; });
        silent = device.get();
        fw::AudioDevice::setInstance(std::move(device));
    }
    // The device goes first, so no play is left on it while the assets and statics it used are
    // reset.
    void TearDown() override {
        fw::AudioDevice::reset();
        fw::Assets::reset();
        Sfx::resetStatics();
        cg::initStatics();
    }
    // After play(), advance(300) puts the position at 0.3. Completion callbacks run inside
    // dispatchCompletions, after the clock has moved.
    void advance(double ms) {
        now += ms;
        SoundChannel::dispatchCompletions();
    }
    // What the device plays the sound at.
    SoundTransform applied(const Sfx& s) { return silent->transformOf(s.channel()->serial()); }

    double now = 0;
    SilentAudio* silent = nullptr;
};

// one.wav lasts 1000 ms. It plays 300 ms, is stopped, resumes at 0.3, reaches 0.5 after 200 more,
// and completes only when its last 500 ms have passed: 499 is not enough, 500 is.
TEST_F(SfxTest, PlayStopAndResumeKeepThePosition) {
    int completions = 0;
    Sfx s("audio/one.wav", [&] { ++completions; });
    EXPECT_DOUBLE_EQ(s.get_length(), 1.0);
    EXPECT_FALSE(s.stop());

    s.play();
    advance(300);
    EXPECT_DOUBLE_EQ(s.get_position(), 0.3);
    EXPECT_TRUE(s.stop());
    EXPECT_FALSE(s.get_playing());
    EXPECT_DOUBLE_EQ(s.get_position(), 0.3);
    EXPECT_FALSE(s.stop());

    advance(5000);  // stopped: no completion however long we wait
    EXPECT_EQ(completions, 0);

    s.resume();
    EXPECT_TRUE(s.get_playing());
    advance(200);
    EXPECT_DOUBLE_EQ(s.get_position(), 0.5);
    advance(499);
    EXPECT_EQ(completions, 0);
    advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(s.get_playing());
    EXPECT_DOUBLE_EQ(s.get_position(), 0);
    advance(3000);
    EXPECT_EQ(completions, 1);
}

TEST_F(SfxTest, ResumeOnAPlayingSoundChangesNothing) {
    Sfx s("audio/one.wav");
    s.play();
    advance(100);
    auto channel = s.channel();
    s.resume();
    EXPECT_EQ(s.channel(), channel);
    EXPECT_EQ(Sfx::playingOf("").size(), 1u);
    EXPECT_EQ(silent->activePlays(), 1);
    EXPECT_DOUBLE_EQ(s.get_position(), 0.1);
}

// The restart at 600 ms would have ended the first play at 1100 ms with no completion, and the new
// play ends at 1600 ms with one.
TEST_F(SfxTest, PlayingAgainRestartsAndOnlyTheNewPlayCompletes) {
    int completions = 0;
    Sfx s("audio/one.wav", [&] { ++completions; });
    s.play();
    advance(600);
    s.play(0.5);
    EXPECT_DOUBLE_EQ(s.get_position(), 0);
    EXPECT_EQ(Sfx::playingOf("").size(), 1u);
    advance(500);  // the first play's end passes
    EXPECT_EQ(completions, 0);
    advance(500);
    EXPECT_EQ(completions, 1);
}

// short.ogg lasts 400 ms, so the passes complete at 400 and 800 ms. Stopped 100 ms into the third
// pass, it resumes at 0.1 and completes 300 ms later.
TEST_F(SfxTest, LoopRestartsWithItsVolumeAndPanAndCallsCompleteEachPass) {
    int completions = 0;
    Sfx s("audio/short.ogg", [&] { ++completions; });
    s.loop(0.5, -0.5);
    auto channel = s.channel();
    advance(400);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(s.get_playing());
    // The device repeats the one play, so nothing falls silent between passes.
    EXPECT_EQ(s.channel(), channel);
    EXPECT_EQ(silent->activePlays(), 1);
    EXPECT_EQ(applied(s), SoundTransform(0.5, -0.5));
    advance(100);
    EXPECT_DOUBLE_EQ(s.get_position(), 0.1);
    advance(300);
    EXPECT_EQ(completions, 2);

    // Resumed, a looping sound plays its rest and then starts over from the beginning.
    advance(100);
    s.stop();
    s.resume();
    EXPECT_DOUBLE_EQ(s.get_position(), 0.1);
    advance(300);
    EXPECT_EQ(completions, 3);
    EXPECT_DOUBLE_EQ(s.get_position(), 0);
    EXPECT_EQ(Sfx::playingOf("").size(), 1u);
}

// A type volume multiplies into the instance volume. A type volume of 0 mutes, -3 clamps to 0, and
// an unknown type reads 1. A type pan of 4 clamps to 1, and the music type's pan stays 0.
TEST_F(SfxTest, TypeVolumeMutesAndRestoresPlayingSoundsOfThatTypeOnly) {
    Sfx effect("audio/one.wav"), music("audio/short.ogg");
    effect.set_type("sfx");
    music.set_type("music");
    Sfx::setVolume("sfx", 0);
    effect.play(1.5);
    music.loop(0.8);
    EXPECT_DOUBLE_EQ(applied(effect).get_volume(), 0);
    EXPECT_DOUBLE_EQ(applied(music).get_volume(), 0.8);

    Sfx::setVolume("sfx", 1);
    EXPECT_DOUBLE_EQ(applied(effect).get_volume(), 1.5);  // the device plays it at full volume
    Sfx::setVolume("music", -3);
    EXPECT_DOUBLE_EQ(applied(music).get_volume(), 0);
    EXPECT_DOUBLE_EQ(Sfx::getVolume("music"), 0);
    EXPECT_DOUBLE_EQ(Sfx::getVolume("unknown"), 1);

    Sfx::setPan("sfx", 4);
    EXPECT_DOUBLE_EQ(Sfx::getPan("sfx"), 1);
    EXPECT_DOUBLE_EQ(applied(effect).get_pan(), 1);
    EXPECT_DOUBLE_EQ(applied(music).get_pan(), 0);
}

TEST_F(SfxTest, GlobalVolumeAndPanRecomputeEveryPlayingSound) {
    Sfx a("audio/one.wav"), b("audio/one.wav"), idle("audio/one.wav");
    b.set_type("music");
    Sfx::setVolume("music", 0.5);
    a.play(0.8, 0.2);
    b.play(1, -0.5);

    CGR::set_volume(0.5);
    EXPECT_DOUBLE_EQ(applied(a).get_volume(), 0.4);
    EXPECT_DOUBLE_EQ(applied(b).get_volume(), 0.25);
    CGR::set_pan(0.5);
    EXPECT_DOUBLE_EQ(applied(a).get_pan(), 0.7);
    EXPECT_DOUBLE_EQ(applied(b).get_pan(), 0);
    CGR::set_pan(1);
    EXPECT_DOUBLE_EQ(applied(a).get_pan(), 1);

    // A pan whose filtered value is unchanged leaves the instance pan as it was.
    EXPECT_DOUBLE_EQ(a.set_pan(0.5), 0.5);
    EXPECT_DOUBLE_EQ(a.get_pan(), 0.2);

    // A stopped sound picks the filter up when it plays.
    idle.play(1);
    // idle gives volume 1 × 0.5 = 0.5 and pan 0 + 1 = 1.
    EXPECT_EQ(applied(idle), SoundTransform(0.5, 1));
}

TEST_F(SfxTest, SettersOnAStoppedSoundStoreNothing) {
    Sfx s("audio/one.wav");
    s.play(0.6, 0.1);
    s.stop();
    // On a stopped sound the setters return the clamped value, -1 becoming 0 and 5 becoming 1, but
    // keep nothing.
    EXPECT_DOUBLE_EQ(s.set_volume(-1), 0);
    EXPECT_DOUBLE_EQ(s.set_pan(5), 1);
    EXPECT_DOUBLE_EQ(s.get_volume(), 0.6);
    EXPECT_DOUBLE_EQ(s.get_pan(), 0.1);
    s.set_type("music");
    EXPECT_EQ(s.get_type(), "music");
    EXPECT_TRUE(Sfx::playingOf("music").empty());

    s.resume();  // the filter last applied
    EXPECT_EQ(applied(s), SoundTransform(0.6, 0.1));
    EXPECT_DOUBLE_EQ(s.set_volume(0.3), 0.3);
    EXPECT_DOUBLE_EQ(applied(s).get_volume(), 0.3);
}

// moved gets 0.8 × 0.5 = 0.4 and 0.5 + (-1) = -0.5. playingOf lists first before moved, in the
// order they joined the type.
TEST_F(SfxTest, ChangingTheTypeOfAPlayingSoundMovesItAndAppliesTheNewFilter) {
    Sfx first("audio/one.wav"), moved("audio/one.wav");
    first.set_type("music");
    Sfx::setVolume("music", 0.5);
    Sfx::setPan("music", -1);
    first.play();
    moved.play(0.8, 0.5);
    moved.set_type("music");
    EXPECT_TRUE(Sfx::playingOf("").empty());
    EXPECT_EQ(Sfx::playingOf("music"), (std::vector<Sfx*>{&first, &moved}));
    EXPECT_EQ(applied(moved), SoundTransform(0.4, -0.5));
}

TEST_F(SfxTest, SourcesAndEmptySounds) {
    // A null Sound makes the constructor throw fw::Error with this text.
    EXPECT_THROW(Sfx(std::shared_ptr<fw::Sound>()), fw::Error);
    try {
        Sfx s{std::shared_ptr<fw::Sound>()};
    } catch (const fw::Error& e) {
        EXPECT_EQ(e.text(), "Invalid source Sound.");
    }

    int completions = 0;
    // An id no library lists gives a null sound, so play, loop and resume leave it silent with no
    // length or position.
    Sfx missing("audio/missing.wav", [&] { ++completions; });
    EXPECT_FALSE(missing.sound());
    missing.play();
    missing.loop();
    missing.resume();
    EXPECT_FALSE(missing.get_playing());
    EXPECT_DOUBLE_EQ(missing.get_length(), 0);
    EXPECT_DOUBLE_EQ(missing.get_position(), 0);

    // Sounds with one URL share the first; sounds without a URL are each their own.
    std::string path = (std::filesystem::temp_directory_path() / "sfx_test_named.wav").string();
    {
        auto bytes = testsounds::wav(100);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
    }
    auto named1 = fw::Sound::fromFile(path);
    auto named2 = fw::Sound::fromFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(named1 && named2);
    // fromFile returns two distinct Sound objects for one path, yet the second Sfx takes the
    // first.
    ASSERT_NE(named1, named2);
    Sfx first(named1), second(named2);
    EXPECT_EQ(first.sound(), named1);
    EXPECT_EQ(second.sound(), named1);
    auto bare1 = fw::Sound::fromAsset(testsounds::asset(100));
    auto bare2 = fw::Sound::fromAsset(testsounds::asset(200));
    EXPECT_EQ(Sfx(bare1).sound(), bare1);
    EXPECT_EQ(Sfx(bare2).sound(), bare2);
}

// A sound file that no library lists plays from its path, without a warning; without an audio
// device it is empty, as an asset would be.
TEST_F(SfxTest, APlainFilePlaysFromItsPath) {
    std::string path = (std::filesystem::temp_directory_path() / "sfx_test_plain.wav").string();
    {
        // 250 ms of WAVE data, which get_length reads back as 0.25.
        auto bytes = testsounds::wav(250);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
    }
    std::vector<std::string> traced;
    // Every trace message is collected, so the closing check proves the plain file raised none.
    // The old hook is put back before that check.
    auto previous = fw::setTraceHook([&](const std::string&, int, const std::string& m) { traced.push_back(m); });
    {
        Sfx s(path), again(path);
        EXPECT_DOUBLE_EQ(s.get_length(), 0.25);
        EXPECT_EQ(again.sound(), s.sound());
        s.play();
        EXPECT_TRUE(s.get_playing());
    }
    // With no device, even a readable file yields an empty sound.
    fw::AudioDevice::setInstance(nullptr);
    Sfx::resetStatics();
    Sfx silentOne(path);
    EXPECT_FALSE(silentOne.sound());
    fw::setTraceHook(previous);
    std::filesystem::remove(path);
    // gtest evaluates streamed operands only when the check fails, so front() is never called on
    // an empty vector.
    EXPECT_TRUE(traced.empty()) << traced.front();
}

TEST_F(SfxTest, DestroyingAPlayingSoundStopsIt) {
    auto s = std::make_unique<Sfx>("audio/one.wav");
    s->set_type("sfx");
    s->play();
    // Destroying the playing Sfx must also remove it from its type's list and end the device's
    // play.
    s.reset();
    EXPECT_TRUE(Sfx::playingOf("sfx").empty());
    EXPECT_EQ(silent->activePlays(), 0);
    // If the destroyed Sfx were still listed, this recompute would reach freed memory.
    CGR::set_volume(0.2);  // must not reach the destroyed sound
}

TEST_F(SfxTest, CompleteMayDestroyItsSound) {
    std::unique_ptr<Sfx> s;
    int completions = 0;
    s = std::make_unique<Sfx>("audio/short.ogg", [&] {
        ++completions;
        // The callback destroys the very Sfx whose completion is being delivered.
        s.reset();
    });
    s->play();
    advance(400);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(s);
}

// Without an audio device every sound is empty and nothing else changes.
TEST_F(SfxTest, NoAudioDevice) {
    // Apart from get_playing, nothing is checked: the volume calls only have to run without a
    // device.
    fw::AudioDevice::setInstance(nullptr);
    Sfx s("audio/one.wav");
    s.play();
    EXPECT_FALSE(s.get_playing());
    CGR::set_volume(0.3);
    Sfx::setVolume("sfx", 0);
}

// The framework loop delivers completion between frames, on the headless backend's clock.
TEST(SfxLoop, CompletionArrivesThroughTheFrameLoop) {
    // The fixture's setup is repeated by hand without installing SilentAudio, and play must still
    // succeed on the headless setup's device.
    cg::initStatics();
    Sfx::resetStatics();
    fw::Assets::reset();
    fw::Assets::registerLibrary("default", std::make_shared<SoundLibrary>());
    fw::AudioDevice::reset();
    fw::HeadlessBackend::Options options;
    // Frames are not rendered, so each runFrame only advances the loop and delivers completions.
    options.renderFrames = false;
    fw::setBackend(std::make_unique<fw::HeadlessBackend>(options));
    fw::Lib::createWindow(nullptr, 32, 32, 60);
    int completions = 0;
    Sfx s("audio/short.ogg", [&] { ++completions; });
    s.play();
    ASSERT_TRUE(s.get_playing());
    double start = fw::Lib::clockMs();
    while (completions == 0 && fw::Lib::clockMs() - start < 2000) fw::Lib::runFrame();
    EXPECT_EQ(completions, 1);
    // short.ogg lasts 400 ms. At 60 frames a second a frame is about 16.7 ms, so completion may
    // show up to a frame late, within the 20 ms allowed.
    EXPECT_NEAR(fw::Lib::clockMs() - start, 400, 20);
    // The backend, device, assets and statics are all torn down, because later tests set them up
    // again.
    fw::Lib::shutdown();
    fw::AudioDevice::reset();
    fw::Assets::reset();
    Sfx::resetStatics();
}

} // namespace
