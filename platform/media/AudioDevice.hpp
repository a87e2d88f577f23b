#pragma once
// The audio device behind Sound and SoundChannel: decoded clips, plays tagged with serial numbers,
// and the plays that ended on their own.
//
// Every call comes from the main thread. A device never calls back into the framework: the main
// thread asks it for finished plays (SoundChannel::dispatchCompletions, driven by a framework
// timer while plays are running) and turns them into "soundComplete" events.
//
// The process-wide device is opened once, on the first sound: the silent timed device under the
// headless backend, otherwise the SDL mixer. When no device can be opened, instance() is null
// (one trace line says why) and sounds are null; nothing else is affected.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/SoundTransform.hpp"

namespace fw {

struct SoundAsset;

// Sound data owned by one device, decoded or ready to decode. Plays keep their clip alive until
// they end.
class AudioClip {
public:
    virtual ~AudioClip() = default;
    // Length of one pass in milliseconds.
    double lengthMs = 0;
};

class AudioDevice {
public:
    // Every play and every clip fits at once: all effects and both music tracks.
    static constexpr int CHANNELS = 32;

    virtual ~AudioDevice() = default;

    // Decodes the asset (its file or its bytes), or readies music to be decoded as it plays. Null
    // with the reason in *error when the data cannot be read or decoded.
    virtual std::shared_ptr<AudioClip> load(const SoundAsset& asset, std::string* error) = 0;

    // Starts the clip at startMs into it (clamped to the clip), playing (loops + 1) passes, each
    // from startMs (loops 0 plays once), with the transform applied before the first sample.
    // loops < 0 plays until stopped, with no gap between passes: the first pass from startMs,
    // every later one from the beginning, so a looping track resumed part-way carries on as it
    // was. Returns the play's serial (never 0), or 0 when nothing could start (no free channel,
    // or the device refused).
    virtual uint64_t start(const std::shared_ptr<AudioClip>& clip, double startMs, int loops,
                           const SoundTransform& transform) = 0;
    // Silences a play. An unknown or ended serial is ignored. A stopped play is never reported
    // as finished.
    virtual void stop(uint64_t serial) = 0;
    // Applies a new volume and pan to a running play; ignored for an unknown serial.
    virtual void setTransform(uint64_t serial, const SoundTransform& transform) = 0;
    // Milliseconds into the clip by the clock, or -1 for an unknown or ended serial.
    virtual double positionMs(uint64_t serial) = 0;
    // Whole passes a running play has finished by the clock (an endless play keeps counting);
    // 0 for an unknown or ended serial.
    virtual int64_t passesDone(uint64_t serial) = 0;
    // True while the play runs (not stopped and not reported as finished).
    virtual bool isPlaying(uint64_t serial) = 0;
    // Appends every play that ended on its own since the last call, each exactly once, and
    // forgets it.
    virtual void collectFinished(std::vector<uint64_t>& out) = 0;
    // Plays neither stopped nor collected as finished (running, or ended and waiting).
    virtual int activePlays() const = 0;

    // ---- The process-wide device ----
    // The device, opened on first use (see above); null when none could be opened. A failed open
    // is not retried until reset().
    static AudioDevice* instance();
    // Installs a device (tests); null means "no audio device". Any previous device is closed.
    static void setInstance(std::unique_ptr<AudioDevice> device);
    // Closes the device; the next instance() opens one again. Running channels are dropped
    // without events.
    static void reset();
    // True when a device exists without opening one.
    static bool isOpen();
};

} // namespace fw
