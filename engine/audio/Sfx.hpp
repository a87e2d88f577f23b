#pragma once
// A sound effect: one playable sound with its own volume, pan and looping flag, a completion
// callback, and a sound type (a free string such as "sfx" or "music") whose volume and pan filter
// every sound of that type. The global CGR::volume and CGR::pan filter every sound.
//
//   filtered volume = max(0, type volume * CGR::volume * volume)   (above 1 plays at full volume)
//   filtered pan    = clamp(type pan + CGR::pan + pan, -1, 1)
//
// Changing a type's or the global values re-applies the filter to the sounds playing at that
// moment; stopped sounds pick it up at their next play. Completion arrives on the main thread
// between engine steps. An Sfx in the playing list is held there by a plain pointer: destroying an
// Sfx stops it and takes it out of the list. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/EventDispatcher.hpp"
#include "platform/media/SoundTransform.hpp"

namespace fw {
class Sound;
class SoundChannel;
} // namespace fw

namespace cg {

class Sfx {
public:
    using Complete = std::function<void()>;  // a completion callback

    // A sound by asset id (a manifest or embedded id), or else by the path of a sound file
    // (absolute, or relative to the working directory). A source that is neither, or no audio
    // device, leaves the sound empty: play and loop then do nothing.
    explicit Sfx(const std::string& source, Complete complete = nullptr);
    explicit Sfx(const char* source, Complete complete = nullptr);
    // A framework sound. Sounds with the same URL share the first one seen; sounds without a URL
    // are used as given. Throws fw::Error "Invalid source Sound." for null, which is what
    // fw::Sound::fromFile gives without an audio device: pass a file's path to the string
    // constructor instead, which stays silent there.
    explicit Sfx(std::shared_ptr<fw::Sound> source, Complete complete = nullptr);
    virtual ~Sfx();
    Sfx(const Sfx&) = delete;
    Sfx& operator=(const Sfx&) = delete;

    // Called with no arguments after the sound ended on its own (after a looping sound restarted;
    // the device repeats a looping sound itself, so the passes follow each other without a gap).
    Complete complete;

    // Plays from the beginning (restarting a playing sound). volume below 0 becomes 0, pan is
    // clamped to [-1, 1].
    virtual void play(double volume = 1, double pan = 0, bool loop = false);
    virtual void loop(double volume = 1, double pan = 0) { play(volume, pan, true); }  // play, looping
    // Stops and remembers the position; false when the sound was not playing.
    virtual bool stop();
    // Plays again from the remembered position with the last applied volume and pan. Does
    // nothing on a playing sound or an empty one.
    virtual void resume();
    // The channel's completion handler, also run each time a looping sound starts over.
    virtual void onComplete();

    // The sound's own volume, times its type's and the global one. On a stopped sound the
    // setters here change nothing and return the clamped value.
    virtual double get_volume() const { return _volume; }
    virtual double set_volume(double value);
    // The sound's own pan, -1 left .. 1 right, added to its type's and the global one.
    virtual double get_pan() const { return _pan; }
    virtual double set_pan(double value);
    // The group whose volume and pan it takes (setVolume, setPan); "" by default.
    virtual const std::string& get_type() const { return _type; }
    virtual const std::string& set_type(const std::string& value);
    virtual bool get_playing() const { return _channel != nullptr; }  // it is playing now
    // Seconds: the channel's position while playing, else the remembered one.
    virtual double get_position() const;
    // Seconds; 0 for an empty sound.
    virtual double get_length() const;

    // The volume and pan of a type including the global ones (pan not clamped).
    static double getVolume(const std::string& type);
    static double getPan(const std::string& type);  // (see getVolume)
    // Sets a type's volume (below 0 becomes 0, no upper bound) or pan (clamped to [-1, 1]) and
    // re-applies it to that type's playing sounds.
    static void setVolume(const std::string& type, double volume);
    static void setPan(const std::string& type, double pan);  // (see setVolume)
    // Re-applies the pan (true) or the volume (false) of every playing sound; CGR's setters call
    // it through CGR::onSoundGlobalUpdated.
    static void onGlobalUpdated(bool pan);
    // The playing sounds of a type, in the order they started (a copy).
    static std::vector<Sfx*> playingOf(const std::string& type);
    // Forgets the cached sources, playing lists and type settings, and installs the CGR hook
    // (tests; the state at process start).
    static void resetStatics();

    // The framework sound played (null for an empty sound) and the running channel.
    std::shared_ptr<fw::Sound> sound() const { return _sound; }
    std::shared_ptr<fw::SoundChannel> channel() const { return _channel; }  // null when not playing

protected:
    // The sound joins (leaves) the playing list of its type.
    virtual void addPlaying();
    virtual void removePlaying();

private:
    void init(std::shared_ptr<fw::Sound> source, bool fromPath, const std::string& path);
    void startChannel(double startMs);

    std::string _type;
    double _volume = 1;
    double _pan = 0;
    double _filteredVol = 0;
    double _filteredPan = 0;
    std::shared_ptr<fw::Sound> _sound;
    std::shared_ptr<fw::SoundChannel> _channel;
    fw::ListenerId _listener = 0;
    fw::ListenerId _loopListener = 0;
    fw::SoundTransform _transform;
    double _position = 0;  // milliseconds
    bool _looping = false;
};

} // namespace cg
