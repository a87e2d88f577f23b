/*
 * Installs an AudioGate around a SilentAudio as the audio device, both driven by fixture fields.
 * The field now is the device clock, and live is what the gate reads to tell whether the output
 * runs. Tests move time with advance, which also dispatches due completions, and count
 * SOUND_COMPLETE events per channel.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/events/Event.hpp"
#include "platform/media/AudioGate.hpp"
#include "platform/media/SilentAudio.hpp"
#include "platform/media/Sound.hpp"
#include "platform/media/SoundChannel.hpp"
#include "platform/media/TestSounds.hpp"

using fw::AudioGate;
using fw::Event;
using fw::SilentAudio;
using fw::Sound;
using fw::SoundChannel;

namespace {

// The game's sounds through a gate in front of a silent device that keeps time.
class AudioGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto inner = std::make_unique<SilentAudio>([this] { return now; });
        // The gate owns the inner device; silent stays a raw pointer so tests can count its active
        // plays.
        silent = inner.get();
        fw::AudioDevice::setInstance(std::make_unique<AudioGate>(std::move(inner), [this] { return live; }));
    }
    void TearDown() override { fw::AudioDevice::reset(); }

    std::shared_ptr<Sound> sound(double ms) { return Sound::fromAsset(testsounds::asset(ms)); }
    std::shared_ptr<int> count(const std::shared_ptr<SoundChannel>& channel) {
        // The counter is shared with the listener, so the test reads it through the returned
        // pointer.
        auto n = std::make_shared<int>(0);
        channel->addEventListener(Event::SOUND_COMPLETE, [n](Event&) { ++*n; });
        return n;
    }
    void advance(double ms) {
        now += ms;
        SoundChannel::dispatchCompletions();
    }

    double now = 1000;
    bool live = false;
    SilentAudio* silent = nullptr;
};

// Effects asked for before the output runs would otherwise all sound at once when it starts.
TEST_F(AudioGateTest, EffectsBeforeTheOutputRunsAreSkippedAndStillComplete) {
    auto effect = sound(500);
    auto skipped = effect->play();
    ASSERT_TRUE(skipped);
    auto skippedDone = count(skipped);
    EXPECT_EQ(silent->activePlays(), 0);
    // A skipped effect plays nothing on the device, yet it still completes once on the next
    // dispatch.
    advance(1);
    EXPECT_EQ(*skippedDone, 1);
    EXPECT_FALSE(skipped->get_playing());

    live = true;
    auto heard = effect->play();
    auto heardDone = count(heard);
    EXPECT_EQ(silent->activePlays(), 1);
    advance(499);
    EXPECT_EQ(*heardDone, 0);
    // The 500 ms effect is heard from its start, so it is not yet complete at 499.
    EXPECT_DOUBLE_EQ(heard->get_position(), 499);
    advance(1);
    EXPECT_EQ(*heardDone, 1);
    advance(1000);
    // The skipped effect's completion is reported only once.
    EXPECT_EQ(*skippedDone, 1);
}

// Music is heard from its beginning once the output runs.
TEST_F(AudioGateTest, EndlessPlaysGoThroughAndStop) {
    // A loop count of -1 plays endlessly, and it reaches the device while live is still false.
    auto music = sound(1000)->play(0, -1);
    ASSERT_TRUE(music);
    EXPECT_EQ(silent->activePlays(), 1);
    int passes = 0;
    music->addEventListener(Event::SOUND_LOOP, [&](Event&) { ++passes; });
    advance(2500);
    // 2500 ms over a 1000 ms sound gives two loops and leaves the position at 500.
    EXPECT_EQ(passes, 2);
    EXPECT_DOUBLE_EQ(music->get_position(), 500);
    music->stop();
    EXPECT_EQ(silent->activePlays(), 0);
}

TEST_F(AudioGateTest, AStoppedSkippedEffectIsNeverReported) {
    auto skipped = sound(500)->play();
    auto done = count(skipped);
    skipped->stop();
    advance(1000);
    // Stopping the channel before its completion dispatch means no completion is ever reported.
    EXPECT_EQ(*done, 0);
}

} // namespace
