#pragma once
// The real audio device over SDL2_mixer.
//
// Opened once per process: 44.1 kHz, 32-bit float stereo, AudioDevice::CHANNELS mixer channels
// and the mixer's one music stream. Effects are decoded whole into mixer chunks. Music (an asset
// with forceMusic) is kept encoded and decoded by the music stream as it plays: a long track as
// float stereo would take 10 MB or more. The stream plays one track at a time and cannot pan, so
// a music play that starts while the stream is busy, or with a pan off centre, or with several
// passes each from a start position, plays from a chunk decoded at that moment instead (shared by
// such plays of the clip while any runs). A streamed play keeps its pan in its transform but stays
// centred. A format the stream cannot play or time is decoded whole when loaded.
//
// The mix, music included, goes through a MixLimiter on its way to the device, so sounds that add
// up past full scale are brought under it rather than clipped. Before that, a CutSmoother joins
// the mix where stop() halted a play mid-wave (a music switch, an effect cut short), or where
// setTransform() changed the volume or pan of a sounding play, which the mixer applies a block at
// a time: the play ends, or takes its new level, at once for its caller, without a click. An endless play is repeated by the mixer (or by the
// stream's decoder, which starts over at the beginning) with no gap between passes. Each play
// takes a free channel chosen here (never the mixer's own pick), or the stream, gets its volume and
// panning before it starts, and is tagged with a serial. The mixer's channel-finished and
// music-finished callbacks only queue the channel number (STREAM for the stream) with the serial
// it carried (CompletionQueue); they can run on the audio thread or inside our own play and halt
// calls, and may run twice for one play, so the main thread matches each record against the
// serial it gave and ignores the rest.
//
// Volumes above 1 play at full volume: the mixer cannot amplify a channel.
// Positions come from the framework clock (Lib::clockMs) since the play started.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/AudioDevice.hpp"

struct Mix_Chunk;
struct SDL_RWops;

namespace fw {

class CutSmoother;
class MixLimiter;
class StreamClip;

class MixerDevice : public AudioDevice {
public:
    // channelOf's answer for a play on the music stream.
    static constexpr int STREAM = CHANNELS;

    // Null with the reason in *error when SDL's audio or the mixer cannot open (or a MixerDevice
    // is already open).
    static std::unique_ptr<MixerDevice> open(std::string* error);
    // Held while the main thread itself has the mixer mix (a page, which has no audio thread,
    // mixes ahead between frames): the plays that end in that mix are reported as those ending
    // on an audio thread are, not taken for the main thread's own halts.
    class MainThreadMix {
    public:
        MainThreadMix();
        ~MainThreadMix();
        MainThreadMix(const MainThreadMix&) = delete;
        MainThreadMix& operator=(const MainThreadMix&) = delete;
    };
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

    // The mixer channel of a running play, STREAM for the music stream, or -1.
    int channelOf(uint64_t serial) const;
    // The mixer's volume of a channel (or of the stream), 0..128.
    int channelVolume(int channel) const;

private:
    MixerDevice();
    struct Play;
    // Decodes whole into a chunk, closing rw; a null rw reports SDL's error.
    std::shared_ptr<AudioClip> decode(SDL_RWops* rw, std::string* error);
    std::unique_ptr<Play> newPlay(const std::shared_ptr<AudioClip>& clip, uint32_t frames, double startMs,
                                  int loops);
    uint64_t startStream(const std::shared_ptr<AudioClip>& clip, StreamClip& sc, double startMs, int loops,
                         const SoundTransform& transform);
    // Collects the plays that ended, so their channels are free, keeping them for the next report.
    void reapFinished();
    // The first free mixer channel, or -1.
    int freeChannel() const;
    // The stream's clip decoded whole, shared with its other plays while one lasts; null on failure.
    std::shared_ptr<AudioClip> decodedOf(StreamClip& sc);
    // What the mixer plays for the play: the whole chunk, its tail, or the clip turned round to
    // start part-way (kept in the play); null on failure.
    Mix_Chunk* chunkFor(Play& play, Mix_Chunk* whole);
    // Starts the play on the channel with playIt, under the mixer's lock, at its levels. Returns
    // its serial, or 0 when it did not start.
    uint64_t launch(int channel, std::unique_ptr<Play> play, const SoundTransform& transform,
                    const std::function<bool()>& playIt);
    // Books the play on the channel and returns its serial.
    uint64_t keep(int channel, std::unique_ptr<Play> play);
    // One slot per mixer channel, then the stream's; null when free.
    std::vector<std::unique_ptr<Play>> _plays;
    std::vector<uint64_t> _finished;            // collected early to free channels, not yet reported
    std::unique_ptr<MixLimiter> _limiter;       // read by the audio thread while the mixer is open
    std::unique_ptr<CutSmoother> _smoother;     // likewise
    uint64_t _nextSerial = 1;
    int _frequency = 0;
    int _frameBytes = 0;  // bytes per sample frame of the device format
};

} // namespace fw
