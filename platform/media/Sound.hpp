#pragma once
// A loaded sound that can be played any number of times, each play on its own SoundChannel.
//
// Sounds are decoded whole when made, except music (an asset with forceMusic, or fromFile with
// isMusic): the mixer keeps it encoded and decodes it as it plays (see MixerDevice for what a
// second music track at once, or a panned one, does). With no audio device (see AudioDevice)
// every factory gives null; a file that cannot be read or decoded also gives null, with one trace
// line naming it.
// A Sound made for one device does not play after AudioDevice::reset (play gives null).
#include <memory>
#include <string>

#include "platform/events/EventDispatcher.hpp"
#include "platform/media/SoundTransform.hpp"

namespace fw {

struct SoundAsset;
class AudioClip;
class SoundChannel;

class Sound : public EventDispatcher, public std::enable_shared_from_this<Sound> {
public:
    // The sound of an asset record (its file, or its bytes). While the returned Sound lives, the
    // same record object gives the same Sound again (the asset cache hands out one record per id).
    static std::shared_ptr<Sound> fromAsset(const std::shared_ptr<const SoundAsset>& asset);
    // A sound file by path (absolute, or relative to the working directory).
    static std::shared_ptr<Sound> fromFile(const std::string& path, bool isMusic = false);
    // The line traced when a sound cannot be loaded: "Cannot load sound <path>: <reason>", the
    // path (and the reason, when long) quoted as an excerpt (fw::excerpt), so that a path of
    // megabytes gives a short line.
    static std::string loadError(const std::string& path, std::string reason);

    ~Sound() override;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // The file the sound came from; "" for a sound made from bytes in memory.
    const std::string& get_url() const { return _url; }
    // Length of the sound in milliseconds.
    double get_length() const;
    // Whether the asset asked to play as music: streamed rather than decoded whole. Two music
    // tracks can still play at once.
    bool get_isMusic() const { return _music; }

    // Starts a play startTime ms into the sound, with loops extra passes each starting there
    // (loops 0 plays once), at the transform's volume and pan (the defaults when null; the
    // channel keeps a copy). loops < 0 repeats the sound until the channel is stopped, without a
    // gap: the passes after the first start from the beginning. Returns the playing channel, or
    // null when nothing could start (no free channel, the device is gone).
    std::shared_ptr<SoundChannel> play(double startTime = 0, int loops = 0,
                                       const SoundTransform* transform = nullptr);

private:
    Sound(std::shared_ptr<AudioClip> clip, std::string url, bool music, uint64_t generation);

    std::shared_ptr<AudioClip> _clip;
    std::string _url;
    bool _music = false;
    uint64_t _generation = 0;  // the device the clip belongs to
};

} // namespace fw
