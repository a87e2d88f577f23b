/*
 * Sound playback is checked against a silent device whose clock is the fixture's `now`, so
 * positions, loops and completions are tested by moving time in exact milliseconds and then
 * draining completions with SoundChannel::dispatchCompletions. The fixture installs that device as
 * the shared AudioDevice instance before each test and resets it after; tests outside the fixture
 * set and reset the instance themselves. Loading is checked for how it reports unreadable or
 * truncated data through the trace hook. probeSoundLength and soundFormatOf are fed hand-built
 * WAVE, Ogg, FLAC and MPEG bytes. CompletionQueue is checked for order across ring wraps and for a
 * one-time overflow report.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.hpp"
#include "platform/Error.hpp"
#include "platform/Trace.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/events/Event.hpp"
#include "platform/media/AudioDevice.hpp"
#include "platform/media/CompletionQueue.hpp"
#include "platform/media/SilentAudio.hpp"
#include "platform/media/Sound.hpp"
#include "platform/media/SoundChannel.hpp"
#include "platform/media/SoundProbe.hpp"
#include "platform/media/TestSounds.hpp"
#include "support/NullBackend.hpp"
#include "support/TempDir.hpp"

using fw::Event;
using fw::SilentAudio;
using fw::Sound;
using fw::SoundChannel;
using fw::SoundTransform;

namespace {

class SilentSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock lambda reads `now` at each call, so advance() moves every channel's position
        // without real time passing. The raw pointer is taken before ownership moves into
        // setInstance, so tests can still query the device.
        auto device = std::make_unique<SilentAudio>([this] { return now; });
        silent = device.get();
        fw::AudioDevice::setInstance(std::move(device));
    }
    // Resetting the shared device stops a device or its plays from one test reaching the next.
    void TearDown() override { fw::AudioDevice::reset(); }

    // testsounds::asset builds a new asset record on every call. Because of this, each call here
    // gives a distinct Sound (see SameAssetRecordGivesTheSameSound).
    std::shared_ptr<Sound> sound(double ms) { return Sound::fromAsset(testsounds::asset(ms)); }
    // Counts the channel's completions.
    std::shared_ptr<int> count(const std::shared_ptr<SoundChannel>& channel) {
        // The counter is shared between the listener and the test, so the test can read it after
        // dispatch without keeping the lambda.
        auto n = std::make_shared<int>(0);
        channel->addEventListener(Event::SOUND_COMPLETE, [n](Event&) { ++*n; });
        return n;
    }
    // Moving the clock alone delivers nothing: completions reach listeners only when
    // dispatchCompletions runs.
    void advance(double ms) {
        now += ms;
        SoundChannel::dispatchCompletions();
    }

    // The clock starts at 5000 rather than 0, so a position taken from the raw clock instead of
    // from the play's start would show as wrong.
    double now = 5000;
    SilentAudio* silent = nullptr;
};

TEST_F(SilentSoundTest, PositionFollowsTheClockAndCompletionArrivesOnce) {
    auto s = sound(1000);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->get_length(), 1000);
    auto ch = s->play();
    ASSERT_TRUE(ch);
    auto done = count(ch);
    advance(250);
    EXPECT_DOUBLE_EQ(ch->get_position(), 250);
    EXPECT_TRUE(ch->get_playing());
    // 250 + 749 = 999 ms, one short of the length, so no completion yet; the next 1 ms reaches
    // 1000 and fires exactly one.
    advance(749);
    EXPECT_EQ(*done, 0);
    advance(1);
    EXPECT_EQ(*done, 1);
    EXPECT_FALSE(ch->get_playing());
    // The position stops at the length once done, and the 5000 ms below must not fire the
    // completion again.
    EXPECT_DOUBLE_EQ(ch->get_position(), 1000);
    advance(5000);
    EXPECT_EQ(*done, 1);
}

TEST_F(SilentSoundTest, StoppedChannelKeepsItsPositionAndNeverCompletes) {
    auto ch = sound(1000)->play();
    auto done = count(ch);
    advance(400);
    ch->stop();
    EXPECT_FALSE(ch->get_playing());
    advance(2000);
    EXPECT_EQ(*done, 0);
    EXPECT_DOUBLE_EQ(ch->get_position(), 400);
    // stop() on an already stopped channel must neither reset nor move the position.
    ch->stop();  // a second stop changes nothing
    EXPECT_DOUBLE_EQ(ch->get_position(), 400);
}

// Both plays end within the same advance. The test expects a's listener to run before b's
// completion is delivered, so stopping b there must drop b's completion that is already pending.
TEST_F(SilentSoundTest, StopInsideAnotherCompletionCancelsItsPendingCompletion) {
    auto s = sound(500);
    auto a = s->play();
    auto b = s->play();
    int bDone = 0;
    a->addEventListener(Event::SOUND_COMPLETE, [&](Event&) { b->stop(); });
    b->addEventListener(Event::SOUND_COMPLETE, [&](Event&) { ++bDone; });
    advance(600);  // both ended in the same collection
    EXPECT_EQ(bDone, 0);
}

TEST_F(SilentSoundTest, OffsetsAndLoopsRepeatFromTheStart) {
    auto s = sound(1000);
    auto ch = s->play(600);  // resuming at 600 ms
    auto done = count(ch);
    EXPECT_DOUBLE_EQ(ch->get_position(), 600);
    advance(300);
    EXPECT_DOUBLE_EQ(ch->get_position(), 900);
    advance(100);
    EXPECT_EQ(*done, 1);

    // Offset 200 of 1000 ms gives passes of 800 ms, and a count of 2 gives three passes, 2400 ms
    // in all. After 900 ms the first pass has ended at 800 and the second is 100 ms past 200, so
    // the position is 300; 900 + 1499 = 2399 is still short of the end.
    auto looped = s->play(200, 2);  // three passes of 800 ms, each from 200
    auto loopDone = count(looped);
    advance(900);
    EXPECT_DOUBLE_EQ(looped->get_position(), 300);
    advance(1499);
    EXPECT_EQ(*loopDone, 0);
    advance(1);
    EXPECT_EQ(*loopDone, 1);

    // A negative count repeats until stopped: the first pass from the offset, then whole passes,
    // each announced once.
    auto endless = s->play(600, -1);
    auto endlessDone = count(endless);
    int passes = 0;
    endless->addEventListener(Event::SOUND_LOOP, [&](Event&) { ++passes; });
    // From offset 600 the first pass lasts 400 ms and then wraps to 0, not to the offset. Of the
    // next 2250 ms, 2000 are two whole passes (3 in all) and 250 is the position.
    advance(399);
    EXPECT_EQ(passes, 0);
    advance(1);
    EXPECT_EQ(passes, 1);
    EXPECT_DOUBLE_EQ(endless->get_position(), 0);
    advance(2250);
    EXPECT_EQ(passes, 3);
    EXPECT_DOUBLE_EQ(endless->get_position(), 250);
    EXPECT_TRUE(endless->get_playing());
    endless->stop();
    advance(5000);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(*endlessDone, 0);

    // An offset beyond the 1000 ms length completes on the next dispatch even with no time
    // passing.
    auto past = s->play(5000);  // past the end: completes at once
    auto pastDone = count(past);
    advance(0);
    EXPECT_EQ(*pastDone, 1);
}

// The device keeps transforms by channel serial: one given at play time and one set during the
// play must both reach it, and the channel must report the latest.
TEST_F(SilentSoundTest, TransformReachesTheDeviceBeforeAndDuringThePlay) {
    SoundTransform t(1.5, -0.25);
    auto ch = sound(1000)->play(0, 0, &t);
    EXPECT_EQ(silent->transformOf(ch->serial()), t);
    ch->set_soundTransform(SoundTransform(0.5, 1));
    EXPECT_EQ(silent->transformOf(ch->serial()), SoundTransform(0.5, 1));
    EXPECT_EQ(ch->get_soundTransform(), SoundTransform(0.5, 1));
}

// play() returns null once all AudioDevice::CHANNELS slots are taken; stopping one channel frees
// its slot at once.
TEST_F(SilentSoundTest, EveryChannelCanPlayAtOnceAndNoMore) {
    auto s = sound(1000);
    std::vector<std::shared_ptr<SoundChannel>> channels;
    for (int i = 0; i < fw::AudioDevice::CHANNELS; ++i) {
        channels.push_back(s->play());
        ASSERT_TRUE(channels.back()) << i;
    }
    EXPECT_FALSE(s->play());
    channels.front()->stop();
    EXPECT_TRUE(s->play());
}

TEST_F(SilentSoundTest, UnheldChannelPlaysToItsEnd) {
    auto s = sound(300);
    // The channel pointer is dropped right away, yet the device keeps the play by serial until its
    // 300 ms run out.
    uint64_t serial = s->play()->serial();
    EXPECT_TRUE(silent->isPlaying(serial));
    advance(300);
    EXPECT_FALSE(silent->isPlaying(serial));
    EXPECT_EQ(silent->activePlays(), 0);
}

// Sounds are matched by asset record, not by content: two records holding equal bytes give two
// Sounds.
TEST_F(SilentSoundTest, SameAssetRecordGivesTheSameSound) {
    auto a = testsounds::asset(100);
    EXPECT_EQ(Sound::fromAsset(a), Sound::fromAsset(a));
    EXPECT_NE(Sound::fromAsset(a), Sound::fromAsset(testsounds::asset(100)));
}

// The clock is moved directly, without advance(), so the throwing dispatch can sit inside
// EXPECT_THROW. b's completion is not lost when a's listener throws; it is delivered on the next
// call.
TEST_F(SilentSoundTest, ListenerThatThrowsLeavesOtherCompletionsForTheNextPoll) {
    auto s = sound(100);
    auto a = s->play();
    auto b = s->play();
    a->addEventListener(Event::SOUND_COMPLETE, [](Event&) { throw fw::Error("boom"); });
    auto bDone = count(b);
    now += 200;
    EXPECT_THROW(SoundChannel::dispatchCompletions(), fw::Error);
    SoundChannel::dispatchCompletions();
    EXPECT_EQ(*bDone, 1);
}

// A clip belongs to the device that loaded it. After the instance is replaced, the old Sound can
// no longer play, although the pointer stays valid.
TEST(SoundDevice, SoundsAreNullWithoutADeviceAndAfterTheDeviceCloses) {
    fw::AudioDevice::setInstance(nullptr);
    EXPECT_FALSE(Sound::fromAsset(testsounds::asset(100)));
    EXPECT_FALSE(Sound::fromFile("/nonexistent.wav"));

    fw::AudioDevice::setInstance(std::make_unique<SilentAudio>([] { return 0.0; }));
    auto s = Sound::fromAsset(testsounds::asset(100));
    ASSERT_TRUE(s);
    fw::AudioDevice::setInstance(std::make_unique<SilentAudio>([] { return 0.0; }));
    EXPECT_FALSE(s->play());  // its clip belonged to the closed device
    fw::AudioDevice::reset();
}

// The device comes from the backend, whatever its type; a headless one is silent.
TEST(SoundDevice, TheBackendChoosesTheDevice) {
    // The backend override records the device it opens, so the test can check that the reset
    // instance is the one the backend made.
    struct QuietBackend : testsupport::NullBackend {
        SilentAudio* made = nullptr;
        std::unique_ptr<fw::AudioDevice> openAudioDevice(std::string*) override {
            auto device = std::make_unique<SilentAudio>([] { return 0.0; });
            made = device.get();
            return device;
        }
    };
    auto backend = std::make_unique<QuietBackend>();
    QuietBackend* quiet = backend.get();
    fw::setBackend(std::move(backend));
    fw::AudioDevice::reset();
    EXPECT_EQ(fw::AudioDevice::instance(), quiet->made);
    EXPECT_NE(quiet->made, nullptr);

    // Without a device opener of its own, a headless backend must still yield a device, and that
    // device must be a SilentAudio.
    fw::setBackend(std::make_unique<fw::HeadlessBackend>());
    fw::AudioDevice::reset();
    EXPECT_NE(dynamic_cast<SilentAudio*>(fw::AudioDevice::instance()), nullptr);
    // The backend and device are cleared last, so no later test inherits this test's backend.
    fw::setBackend(nullptr);
    fw::AudioDevice::reset();
}

// Each failed load writes one trace line, two in all. Only the file load's line is checked for the
// path.
TEST(SoundDevice, UnreadableDataGivesNullWithATraceLine) {
    fw::AudioDevice::setInstance(std::make_unique<SilentAudio>([] { return 0.0; }));
    std::vector<std::string> lines;
    auto old = fw::setTraceHook([&](const std::string&, int, const std::string& m) { lines.push_back(m); });
    auto junk = std::make_shared<fw::SoundAsset>();
    junk->bytes = std::make_shared<fw::ByteArray>(std::vector<uint8_t>{1, 2, 3, 4, 5});
    EXPECT_FALSE(Sound::fromAsset(junk));
    EXPECT_FALSE(Sound::fromFile("/nonexistent/missing.ogg"));
    fw::setTraceHook(old);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("/nonexistent/missing.ogg"), std::string::npos);
    fw::AudioDevice::reset();
}

// A WAVE file cut short plays what is there, with one warning for the load naming the file; a
// whole file, or one whose writer left the size unknown, loads without one.
TEST(SoundDevice, WavShorterThanItsHeaderWarnsOnceAndPlaysWhatIsThere) {
    fw::AudioDevice::setInstance(std::make_unique<SilentAudio>([] { return 0.0; }));
    testsupport::TempDir dir("cut-wav-");
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* warning;  // null for none
        double ms;
    };
    // At 8000 Hz mono 16-bit, 1000 ms is 16000 bytes of sound after a 44-byte header; keeping 4000
    // of them leaves 250 ms.
    auto cut = testsounds::wav(1000);
    cut.resize(44 + 4000);  // the header says 1 s (16000 bytes), the file holds 0.25 s
    auto unknown = cut;
    // Bytes 40 to 43 hold the data chunk's size. Setting them all to 0xFF marks the size as
    // unknown, so the length comes from what the file holds (250 ms) and no warning is expected.
    unknown[40] = unknown[41] = unknown[42] = unknown[43] = 0xFF;
    const Case cases[] = {
        {"cut", cut, "is shorter than its header says (4000 of 16000 bytes of sound)", 250},
        {"whole", testsounds::wav(1000), nullptr, 1000},
        {"size unknown", unknown, nullptr, 250},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".wav");
        // The file is written through a temporary stream, which is closed at the end of this
        // statement, before fromFile reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.data.data()),
                                                    std::streamsize(c.data.size()));
        std::vector<std::string> lines;
        auto old = fw::setTraceHook([&](const std::string&, int, const std::string& m) { lines.push_back(m); });
        auto byPath = Sound::fromFile(path);
        ASSERT_TRUE(byPath) << c.name;
        EXPECT_NEAR(byPath->get_length(), c.ms, 0.5) << c.name;
        // The file is played twice after one load, so the single expected line shows the warning
        // belongs to the load, not to each play.
        ASSERT_TRUE(byPath->play()) << c.name;
        ASSERT_TRUE(byPath->play()) << c.name;
        fw::setTraceHook(old);
        if (!c.warning) {
            EXPECT_TRUE(lines.empty()) << c.name << ": " << (lines.empty() ? "" : lines[0]);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], "Warning: \"" + path + "\" " + c.warning);
    }
    fw::AudioDevice::reset();
}

// ---- Lengths from headers ----

std::vector<uint8_t> oggPage(uint64_t granule, uint32_t serial, const std::vector<uint8_t>& body) {
    // The header is written little-endian: the capture pattern, version 0, header type 0, then the
    // 8-byte granule. The lacing loop emits 255 until a smaller value ends the packet, so a
    // 40-byte body gives {40} and a 510-byte body gives {255, 255, 0}.
    std::vector<uint8_t> p = {'O', 'g', 'g', 'S', 0, 0};
    for (int i = 0; i < 8; ++i) p.push_back(uint8_t(granule >> (8 * i)));
    testsounds::put32(p, serial);
    testsounds::put32(p, 0);  // sequence
    testsounds::put32(p, 0);  // checksum (not checked)
    size_t left = body.size();
    std::vector<uint8_t> lacing;
    do {
        uint8_t n = uint8_t(left >= 255 ? 255 : left);
        lacing.push_back(n);
        left -= n;
    } while (lacing.back() == 255);
    p.push_back(uint8_t(lacing.size()));
    p.insert(p.end(), lacing.begin(), lacing.end());
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

std::vector<uint8_t> vorbis(uint32_t rate, std::vector<std::pair<uint64_t, uint32_t>> pages) {
    // A Vorbis identification packet: type 1, the codec name, a zero version and 2 channels, then
    // the rate, zero-padded to 30 bytes. It goes on a page of stream 7 with granule 0.
    std::vector<uint8_t> id = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2};
    testsounds::put32(id, rate);
    id.resize(30, 0);
    std::vector<uint8_t> out = oggPage(0, 7, id);
    for (auto [granule, serial] : pages) {
        // Each later page carries a 40-byte empty body; only its granule and stream serial matter
        // to the probe.
        auto p = oggPage(granule, serial, std::vector<uint8_t>(40, 0));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST(SoundProbe, ReadsLengthsAndRefusesDamagedData) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool ok;
        double ms;
    };
    auto wavCut = testsounds::wav(1000);
    wavCut.resize(44 + 4000);  // data chunk claims 1 s, holds 0.25 s
    auto wavNoData = testsounds::wav(10);
    wavNoData.resize(36);
    auto wavHugeChunk = testsounds::wav(10);
    // Bytes 16 to 19 are the fmt chunk's size; 0xFFFFFFFF claims far more than the file holds.
    wavHugeChunk[16] = 0xFF;  // fmt chunk size beyond the file
    wavHugeChunk[17] = wavHugeChunk[18] = wavHugeChunk[19] = 0xFF;
    // The length comes from the last complete page of stream 7. Cut short, the page at 96000 is
    // lost, leaving 48000 / 48000 = 1000 ms.
    auto oggCut = vorbis(48000, {{48000, 7}, {96000, 7}});
    oggCut.resize(oggCut.size() - 10);  // the last page is incomplete
    const Case cases[] = {
        {"wav", testsounds::wav(1234), true, 1234},
        {"wav stereo 44k", testsounds::wav(500, 44100, 2), true, 500},
        {"wav cut short", wavCut, true, 250},
        {"wav without data", wavNoData, false, 0},
        {"wav chunk beyond the end", wavHugeChunk, false, 0},
        {"vorbis", vorbis(44100, {{22050, 7}, {88200, 7}, {~uint64_t(0), 7}}), true, 2000},
        {"vorbis other streams ignored", vorbis(8000, {{8000, 7}, {800000, 9}}), true, 1000},
        {"vorbis cut", oggCut, true, 1000},
        {"vorbis without audio", vorbis(8000, {}), false, 0},
        {"vorbis zero rate", vorbis(0, {{10, 7}}), false, 0},
        {"not vorbis", oggPage(0, 1, std::vector<uint8_t>(30, 'x')), false, 0},
        {"empty", {}, false, 0},
        {"text", {'h', 'e', 'l', 'l', 'o'}, false, 0},
    };
    for (const Case& c : cases) {
        double ms = -1;
        std::string error;
        bool ok = fw::probeSoundLength(c.data.data(), c.data.size(), &ms, &error);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << error;
        // The length is compared only when both sides expect success. Every refusal must come with
        // an error message.
        if (ok && c.ok) {
            EXPECT_NEAR(ms, c.ms, 0.5) << c.name;
        }
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
}

// The format by the data's first bytes, whatever the file's name: what a build without a decoder
// names when it refuses a file.
TEST(SoundProbe, TellsTheFormatByTheFirstBytes) {
    auto bytes = [](std::initializer_list<const char*> parts) {
        std::vector<uint8_t> out;
        // Each part is copied up to its first zero byte, so a part cannot carry zero bytes.
        for (const char* part : parts) out.insert(out.end(), part, part + std::strlen(part));
        return out;
    };
    auto tagged = [](std::vector<uint8_t> after) {
        // An ID3v2 tag of 20 bytes after its header (the size in 7-bit bytes).
        std::vector<uint8_t> out = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
        out.resize(30, 'x');
        out.insert(out.end(), after.begin(), after.end());
        return out;
    };
    // 0xFF 0xFB is an MPEG audio frame sync. The ADTS case below shares the sync but has layer
    // bits 00 and must not count as mp3.
    const std::vector<uint8_t> mpegFrame = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    const struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* format;
    } cases[] = {
        {"wav", testsounds::wav(10), "wav"},
        {"vorbis", vorbis(44100, {{100, 7}}), "ogg"},
        {"opus", oggPage(0, 1, bytes({"OpusHead", "\x01\x02"})), "opus"},
        {"flac in ogg", oggPage(0, 1, bytes({"\x7F" "FLAC\x01"})), "flac"},
        {"another codec in ogg", oggPage(0, 1, std::vector<uint8_t>(30, 'x')), ""},
        {"flac", bytes({"fLaC", "\x00\x00\x00\x22"}), "flac"},
        {"flac after a tag", tagged(bytes({"fLaC"})), "flac"},
        {"mp3 frame", mpegFrame, "mp3"},
        {"mp3 after a tag", tagged(mpegFrame), "mp3"},
        {"a tag longer than the data", {'I', 'D', '3', 3, 0, 0, 0, 0, 0x7F, 0x7F}, "mp3"},
        {"adts (layer bits 00)", {0xFF, 0xF1, 0x50, 0x80}, ""},
        {"text", bytes({"hello world"}), ""},
        {"empty", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fw::soundFormatOf(c.data.data(), c.data.size()), c.format) << c.name;
}

TEST(CompletionQueue, KeepsOrderAndReportsOverflowOnce) {
    fw::CompletionQueue q;
    std::vector<fw::CompletionQueue::Record> out;
    // Three full fills and drains wrap the ring's indices; record 5 must still come out fifth,
    // with channel 5 and serial 6.
    for (int round = 0; round < 3; ++round) {  // wraps around the ring
        for (uint32_t i = 0; i < fw::CompletionQueue::CAPACITY; ++i) ASSERT_TRUE(q.push(int(i % 32), i + 1));
        EXPECT_FALSE(q.overflowed());
        out.clear();
        q.drain(out);
        ASSERT_EQ(out.size(), fw::CompletionQueue::CAPACITY);
        EXPECT_EQ(out[5].channel, 5);
        EXPECT_EQ(out[5].serial, 6u);
    }
    for (uint32_t i = 0; i < fw::CompletionQueue::CAPACITY; ++i) q.push(1, 1);
    EXPECT_FALSE(q.push(2, 2));
    // The overflow flag is read and cleared in one call: the second read reports false.
    EXPECT_TRUE(q.overflowed());
    EXPECT_FALSE(q.overflowed());
    // clear() discards the CAPACITY records pushed above, so the drain that follows returns
    // nothing.
    q.clear();
    out.clear();
    q.drain(out);
    EXPECT_TRUE(out.empty());
}

} // namespace
