#pragma once
// The headless backend's audio: no sound leaves the process, but every play keeps time on the
// framework clock (the backend's virtual clock in tests), so positions advance and plays finish
// when their time is up. Clips only need their length, read from the file's headers (WAV, Ogg
// Vorbis); data in any other format does not load.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/AudioDevice.hpp"

namespace fw {

class SilentAudio : public AudioDevice {
public:
    using Clock = std::function<double()>;
    // clock in milliseconds; Lib::clockMs when empty.
    explicit SilentAudio(Clock clock = nullptr);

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

    // A clip of the given length, without a file (tests).
    static std::shared_ptr<AudioClip> makeClip(double lengthMs);
    // The transform last applied to a running play (the defaults for an unknown serial).
    SoundTransform transformOf(uint64_t serial) const;

private:
    struct Play {
        std::shared_ptr<AudioClip> clip;
        double offsetMs = 0;
        int passes = 1;
        bool endless = false;
        double startedAt = 0;
        SoundTransform transform;
    };
    double now() const;
    bool ended(const Play& play, double now) const;

    Clock _clock;
    std::map<uint64_t, Play> _plays;
    uint64_t _nextSerial = 1;
};

} // namespace fw
