#pragma once
// One play of a Sound. Dispatches "soundComplete" (Event::SOUND_COMPLETE) on the main thread,
// once, when the play reaches its end on its own; never after stop(), and never for another play
// that later reuses the same mixer channel. An endless play (loops < 0) never ends: it dispatches
// "soundLoop" (Event::SOUND_LOOP) instead each time it starts over, by the device's clock.
//
// Completions are delivered by dispatchCompletions(), which a framework timer runs between frames
// while any play is running (tests may call it directly). A channel that nobody holds keeps
// playing to its end; it just has nobody to tell.
#include <cstdint>
#include <memory>

#include "platform/events/EventDispatcher.hpp"
#include "platform/media/SoundTransform.hpp"

namespace fw {

class SoundChannel : public EventDispatcher, public std::enable_shared_from_this<SoundChannel> {
public:
    // Made by Sound::play only.
    SoundChannel(uint64_t serial, double lengthMs, const SoundTransform& transform, bool endless = false);
    ~SoundChannel() override;
    SoundChannel(const SoundChannel&) = delete;
    SoundChannel& operator=(const SoundChannel&) = delete;

    // Milliseconds into the sound, by the device's clock while playing; where it stopped after
    // stop(); the sound's length after it completed.
    double get_position() const;
    // A copy of the transform last applied.
    SoundTransform get_soundTransform() const { return _transform; }
    // Applies a new volume and pan to the running play at once (stored also when not playing).
    void set_soundTransform(const SoundTransform& transform);
    // Silences the play; no "soundComplete" follows. Does nothing once stopped or complete.
    void stop();
    // True until stop() or completion.
    bool get_playing() const { return _state == State::Playing; }
    // The serial of the play on the device.
    uint64_t serial() const { return _serial; }

    // Collects the device's finished plays and dispatches "soundComplete" on each live channel
    // that is still playing, then "soundLoop" for each pass an endless channel has finished.
    // Main thread only; listeners may play and stop sounds.
    static void dispatchCompletions();
    // Called by Sound::play for a new channel: registers it and keeps the completion timer going.
    static void track(const std::shared_ptr<SoundChannel>& channel);
    // Forgets every channel without events (AudioDevice::reset uses it).
    static void forgetAll();

private:
    enum class State { Playing, Stopped, Complete };

    uint64_t _serial;
    double _lengthMs;
    SoundTransform _transform;
    State _state = State::Playing;
    double _endPosition = 0;
    bool _endless;
    int64_t _passes = 0;  // passes of an endless play already announced
    uint64_t _generation;  // the device the play belongs to
};

} // namespace fw
