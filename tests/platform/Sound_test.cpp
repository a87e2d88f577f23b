// The real mixer, with whatever audio driver SDL is given (the tests run with the dummy one).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Excerpt.hpp"
#include "platform/Lib.hpp"
#include "platform/Trace.hpp"
#include "platform/events/Event.hpp"
#include "platform/media/AudioDevice.hpp"
#include "platform/media/MixerDevice.hpp"
#include "platform/media/Sound.hpp"
#include "platform/media/SoundChannel.hpp"
#include "support/TempDir.hpp"

#ifndef NUMBROOK_TEST_MEDIA_DIR
#error "tests/media generates the sound files these tests load"
#endif

using fw::Event;
using fw::Lib;
using fw::MixerDevice;
using fw::Sound;
using fw::SoundChannel;
using fw::SoundTransform;

namespace {

const std::string MEDIA = NUMBROOK_TEST_MEDIA_DIR;

class SoundMixer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto device = MixerDevice::open(&error);
        ASSERT_TRUE(device) << error;
        mixer = device.get();
        fw::AudioDevice::setInstance(std::move(device));
    }
    void TearDown() override { fw::AudioDevice::reset(); }

    // Polls completions for up to ms of real time, or until done() holds. The waits for a
    // completion are long because a loaded machine can starve the dummy driver's thread.
    template <class Done> void pump(double ms, Done done) {
        double until = Lib::clockMs() + ms;
        while (Lib::clockMs() < until && !done()) {
            SoundChannel::dispatchCompletions();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        SoundChannel::dispatchCompletions();
    }
    std::shared_ptr<int> count(const std::shared_ptr<SoundChannel>& channel) {
        auto n = std::make_shared<int>(0);
        channel->addEventListener(Event::SOUND_COMPLETE, [n](Event&) { ++*n; });
        return n;
    }

    MixerDevice* mixer = nullptr;
};

TEST_F(SoundMixer, OggAndWavPlayToCompletionOnce) {
    auto ogg = Sound::fromFile(MEDIA + "/tone.ogg");
    auto wav = Sound::fromFile(MEDIA + "/tone.wav");
    ASSERT_TRUE(ogg);
    ASSERT_TRUE(wav);
    EXPECT_NEAR(ogg->get_length(), 300, 2);
    EXPECT_NEAR(wav->get_length(), 250, 2);

    auto a = ogg->play();
    auto b = wav->play();
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    auto aDone = count(a), bDone = count(b);
    double started = Lib::clockMs();
    pump(10000, [&] { return *aDone && *bDone; });
    EXPECT_EQ(*aDone, 1);
    EXPECT_EQ(*bDone, 1);
    EXPECT_GE(Lib::clockMs() - started, 250);  // not before the sound could have played
    pump(300, [] { return false; });
    EXPECT_EQ(*aDone, 1);
    EXPECT_EQ(*bDone, 1);
    EXPECT_EQ(mixer->activePlays(), 0);
}

TEST_F(SoundMixer, StoppedPlayNeverCompletesAndAReusedChannelCompletesOnlyItsOwnPlay) {
    auto wav = Sound::fromFile(MEDIA + "/tone.wav");
    ASSERT_TRUE(wav);
    auto first = wav->play();
    ASSERT_TRUE(first);
    int channel = mixer->channelOf(first->serial());
    auto firstDone = count(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first->stop();
    double stoppedAt = first->get_position();
    EXPECT_GT(stoppedAt, 0);

    auto second = wav->play(100);  // resumes past the start, on the freed channel
    ASSERT_TRUE(second);
    EXPECT_EQ(mixer->channelOf(second->serial()), channel);
    auto secondDone = count(second);
    pump(10000, [&] { return *secondDone > 0; });
    pump(200, [] { return false; });
    EXPECT_EQ(*firstDone, 0);
    EXPECT_EQ(*secondDone, 1);
    EXPECT_DOUBLE_EQ(first->get_position(), stoppedAt);
}

TEST_F(SoundMixer, VolumeIsSetBeforeThePlayStartsAndClampedToFull) {
    auto wav = Sound::fromFile(MEDIA + "/tone.wav");
    ASSERT_TRUE(wav);
    struct Case {
        double volume;
        int mixerVolume;
    };
    for (Case c : {Case{1.5, 128}, Case{1, 128}, Case{0.5, 64}, Case{0, 0}, Case{-2, 0}}) {
        SoundTransform t(c.volume, 0.5);
        auto ch = wav->play(0, 0, &t);
        ASSERT_TRUE(ch);
        EXPECT_EQ(mixer->channelVolume(mixer->channelOf(ch->serial())), c.mixerVolume) << c.volume;
        ch->set_soundTransform(SoundTransform(0.25));
        EXPECT_EQ(mixer->channelVolume(mixer->channelOf(ch->serial())), 32);
        ch->stop();
    }
}

// Null, and one line naming the file: short even for a path of megabytes, which the decoder's
// own reason repeats.
TEST_F(SoundMixer, UndecodableFileGivesNullAndOneShortLine) {
    const std::vector<std::string> paths = {MEDIA + "/missing.ogg", std::string(NUMBROOK_SOURCE_DIR) + "/CMakeLists.txt",
                                            MEDIA + "/" + std::string(3 << 20, 'a') + ".ogg"};
    for (bool music : {false, true}) {
        for (const std::string& path : paths) {
            std::vector<std::string> lines;
            auto old = fw::setTraceHook([&](const std::string&, int, const std::string& m) { lines.push_back(m); });
            EXPECT_FALSE(Sound::fromFile(path, music)) << music;
            fw::setTraceHook(old);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("Cannot load sound " + fw::excerpt(path) + ": ", 0), 0u) << lines[0].substr(0, 300);
            EXPECT_LT(lines[0].size(), 400u);
        }
    }
    EXPECT_EQ(Sound::loadError("", "no data"), "Cannot load sound (in memory): no data");
}

// The Windows build's mixer is made without the MP3, FLAC and Opus decoders: such a file fails to
// load with a line that says so, where Linux plays it (the Opus data here is only its header).
TEST_F(SoundMixer, AFormatWithoutItsDecoderSaysSo) {
    testsupport::TempDir dir;
    const std::string opus = dir.file("voice.opus");
    // An Ogg page whose one packet is an Opus header.
    static const char page[] = "OggS\0\2" "\0\0\0\0\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\1\x13"
                               "OpusHead\1\2\x38\1\x80\xBB\0\0\0\0\0";
    testsupport::spit(opus, std::string(page, sizeof page - 1));
    const struct Case {
        std::string path;
        const char* format;
        bool realData;
    } cases[] = {{MEDIA + "/tone.mp3", "mp3", true}, {MEDIA + "/tone.flac", "flac", true}, {opus, "opus", false}};
    for (bool music : {false, true}) {
        for (const Case& c : cases) {
            std::vector<std::string> lines;
            auto old = fw::setTraceHook([&](const std::string&, int, const std::string& m) { lines.push_back(m); });
            auto sound = Sound::fromFile(c.path, music);
            fw::setTraceHook(old);
#ifdef _WIN32
            EXPECT_FALSE(sound) << c.path;
            EXPECT_EQ(lines, std::vector<std::string>{"Cannot load sound " + fw::excerpt(c.path) + ": this build plays no ." +
                                                      c.format + " files (Windows)"});
#else
            if (c.realData) {
                EXPECT_TRUE(sound) << c.path << ": " << ::testing::PrintToString(lines);
            }
            for (const std::string& line : lines) EXPECT_EQ(line.find("this build plays no"), std::string::npos) << line;
#endif
        }
    }
}

// A WAVE effect cut in half plays the half that is there, to completion, with one warning for
// the load naming the file.
TEST_F(SoundMixer, WavShorterThanItsHeaderWarnsOnceAndPlaysWhatIsThere) {
    std::ifstream in(MEDIA + "/tone.wav", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    bytes.resize(bytes.size() / 2);
    testsupport::TempDir dir("cut-wav-");
    const std::string path = dir.file("half.wav");
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    std::vector<std::string> lines;
    auto old = fw::setTraceHook([&](const std::string&, int, const std::string& m) { lines.push_back(m); });
    auto half = Sound::fromFile(path);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->get_length(), 125, 3);
    int done = 0;
    for (int i = 0; i < 2; ++i) {
        auto ch = half->play();
        ASSERT_TRUE(ch);
        auto n = count(ch);
        pump(10000, [&] { return *n > 0; });
        done += *n;
    }
    fw::setTraceHook(old);
    EXPECT_EQ(done, 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Warning: \"" + path + "\" is shorter than its header says (", 0), 0u) << lines[0];
}

// Music plays from the mixer's stream, kept encoded: volume before the first sample and on every
// change, its passes announced by the clock, and completion after as many passes as asked.
TEST_F(SoundMixer, MusicStreamsLoopsAndCompletesAfterItsPasses) {
    auto music = Sound::fromFile(MEDIA + "/tone.ogg", true);
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->get_isMusic());
    EXPECT_NEAR(music->get_length(), 300, 2);

    SoundTransform half(0.5);
    auto endless = music->play(0, -1, &half);
    ASSERT_TRUE(endless);
    EXPECT_EQ(mixer->channelOf(endless->serial()), MixerDevice::STREAM);
    EXPECT_EQ(mixer->channelVolume(MixerDevice::STREAM), 64);
    endless->set_soundTransform(SoundTransform(2));
    EXPECT_EQ(mixer->channelVolume(MixerDevice::STREAM), 128);
    int loops = 0;
    auto done = count(endless);
    endless->addEventListener(Event::SOUND_LOOP, [&](Event&) { ++loops; });
    pump(10000, [&] { return loops >= 1; });
    EXPECT_GE(loops, 1);
    EXPECT_TRUE(endless->get_playing());
    endless->stop();

    auto twice = music->play(0, 1);  // two passes
    ASSERT_TRUE(twice);
    EXPECT_EQ(mixer->channelOf(twice->serial()), MixerDevice::STREAM);
    auto twiceDone = count(twice);
    double started = Lib::clockMs();
    pump(10000, [&] { return *twiceDone > 0; });
    pump(200, [] { return false; });
    EXPECT_EQ(*twiceDone, 1);
    EXPECT_GE(Lib::clockMs() - started, 550);  // not after one pass
    EXPECT_EQ(*done, 0);
    EXPECT_EQ(mixer->activePlays(), 0);
}

// The stream plays one track, centred: music that cannot take it plays from a chunk decoded then,
// and the stream is free again once its play stops.
TEST_F(SoundMixer, MusicThatCannotTakeTheStreamPlaysFromAChunk) {
    auto title = Sound::fromFile(MEDIA + "/tone.ogg", true);
    auto theme = Sound::fromFile(MEDIA + "/tone.wav", true);
    ASSERT_TRUE(title);
    ASSERT_TRUE(theme);
    auto first = title->play(0, -1);
    ASSERT_TRUE(first);
    EXPECT_EQ(mixer->channelOf(first->serial()), MixerDevice::STREAM);

    auto second = theme->play();  // while the stream is busy
    ASSERT_TRUE(second);
    int channel = mixer->channelOf(second->serial());
    EXPECT_GE(channel, 0);
    EXPECT_LT(channel, MixerDevice::CHANNELS);
    SoundTransform left(1, -1);
    auto panned = title->play(0, 0, &left);  // the same track again, panned
    ASSERT_TRUE(panned);
    EXPECT_LT(mixer->channelOf(panned->serial()), MixerDevice::CHANNELS);
    auto secondDone = count(second), pannedDone = count(panned), firstDone = count(first);
    pump(10000, [&] { return *secondDone && *pannedDone; });
    EXPECT_EQ(*secondDone, 1);
    EXPECT_EQ(*pannedDone, 1);
    EXPECT_TRUE(first->get_playing());
    EXPECT_EQ(mixer->channelOf(first->serial()), MixerDevice::STREAM);
    first->stop();

    SoundTransform centred(1, 0);
    auto third = theme->play(0, 0, &centred);
    ASSERT_TRUE(third);
    EXPECT_EQ(mixer->channelOf(third->serial()), MixerDevice::STREAM);
    auto thirdDone = count(third);
    pump(10000, [&] { return *thirdDone > 0; });
    EXPECT_EQ(*thirdDone, 1);
    EXPECT_EQ(*firstDone, 0);
}

// The real program's path: the SDL backend's window, the mixer opened on the first sound, and
// completion delivered by the framework loop.
TEST(SoundMixerLoop, RealWindowPlaysASoundToCompletion) {
    fw::AudioDevice::reset();
    Lib::createWindow(nullptr, 64, 64, 60, 0x333333, Lib::HARDWARE | Lib::VSYNC, "sound test");
    ASSERT_TRUE(Lib::stage());
    auto sound = Sound::fromFile(MEDIA + "/tone.ogg");
    ASSERT_TRUE(sound) << "no audio device under the window";
    auto channel = sound->play();
    ASSERT_TRUE(channel);
    int done = 0;
    channel->addEventListener(Event::SOUND_COMPLETE, [&](Event&) { ++done; });
    double until = Lib::clockMs() + 3000;
    while (done == 0 && Lib::clockMs() < until && Lib::runFrame()) {
    }
    for (int i = 0; i < 10; ++i) Lib::runFrame();
    EXPECT_EQ(done, 1);
    Lib::shutdown();
    fw::AudioDevice::reset();
}

} // namespace
