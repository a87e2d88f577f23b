#pragma once
// The real audio device over SDL2_mixer.
//
// Opened once per process: 44.1 kHz, 32-bit float stereo, AudioDevice::CHANNELS mixer channels.
// Sounds are decoded whole into mixer chunks (music too, so that two tracks can overlap). The mix
// goes through a MixLimiter on its way to the device, so sounds that add up past full scale are
// brought under it rather than clipped. An endless play is repeated by the mixer itself, with no
// gap between passes. Each play takes
// a free channel chosen here (never the mixer's own pick), gets its volume and panning before it
// starts, and is tagged with a serial. The mixer's channel-finished callback only queues the
// channel number with the serial the channel carried (CompletionQueue); it can run on the audio
// thread or inside our own play and halt calls, and may run twice for one play, so the main thread
// matches each record against the serial it gave the channel and ignores the rest.
//
// Volumes above 1 play at full volume: the mixer cannot amplify a channel.
// Positions come from the framework clock (Lib::clockMs) since the play started.
#include <memory>
#include <string>
#include <vector>

#include "platform/media/AudioDevice.hpp"

namespace fw {

class MixLimiter;

class MixerDevice : public AudioDevice {
public:
    // Null with the reason in *error when SDL's audio or the mixer cannot open (or a MixerDevice
    // is already open).
    static std::unique_ptr<MixerDevice> open(std::string* error);
    // Halts every channel and closes the mixer.
    ~MixerDevice() override;

    std::shared_ptr<AudioClip> load(const SoundAsset& asset, std::string* error) override;
    uint64_t start(const std::shared_ptr<AudioClip>& clip, double startMs, int loops,
                   const SoundTransform& transform) override;
    void stop(uint64_t serial) override;
    void setTransform(uint64_t serial, const SoundTransform& transform) override;
    double positionMs(uint64_t serial) override;
    int64_t passesDone(uint64_t serial) override;
    bool isPlaying(uint64_t serial) override;
    void collectFinished(std::vector<uint64_t>& out) override;
    int activePlays() const override;

    // The mixer channel of a running play, or -1.
    int channelOf(uint64_t serial) const;
    // The mixer's volume of a channel, 0..128.
    int channelVolume(int channel) const;

private:
    MixerDevice();
    struct Play;
    std::vector<std::unique_ptr<Play>> _plays;  // one slot per mixer channel; null when free
    std::vector<uint64_t> _finished;            // collected early to free channels, not yet reported
    std::unique_ptr<MixLimiter> _limiter;       // read by the audio thread while the mixer is open
    uint64_t _nextSerial = 1;
    int _frequency = 0;
    int _frameBytes = 0;  // bytes per sample frame of the device format
};

} // namespace fw
