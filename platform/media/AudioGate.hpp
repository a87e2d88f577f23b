#pragma once
// An audio device in front of another that lets effects through only while sound can be heard.
//
// A browser starts its audio only after the player's first gesture; until then the output does
// not run, and every effect asked for would wait in the mixer and sound all at once when it
// starts. While `live` answers false, a play with a set number of passes (an effect) does not
// reach the device: it gets a serial of its own and is reported finished at the next
// collectFinished, as if it had played unheard. Endless plays (music) always go through, and are
// heard from their beginning once the output runs. Everything else is passed on as it is.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/AudioDevice.hpp"

namespace fw {

class AudioGate : public AudioDevice {
public:
    using Live = std::function<bool()>;
    // Owns the inner device; `live` is asked at every start.
    AudioGate(std::unique_ptr<AudioDevice> inner, Live live);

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

    AudioDevice& inner() { return *_inner; }

private:
    // Serials handed out here are odd; the inner device's serial s is 2 * s, so both never meet.
    static bool unheard(uint64_t serial) { return (serial & 1) != 0; }

    std::unique_ptr<AudioDevice> _inner;
    Live _live;
    std::vector<uint64_t> _unheard;  // skipped plays not yet collected
    uint64_t _nextUnheard = 1;
};

} // namespace fw
