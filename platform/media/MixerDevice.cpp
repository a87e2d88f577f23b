#include "platform/media/MixerDevice.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "platform/Assets.hpp"
#include "platform/ByteArray.hpp"
#include "platform/Lib.hpp"
#include "platform/Num.hpp"
#include "platform/media/CompletionQueue.hpp"
#include "platform/media/CutSmoother.hpp"
#include "platform/media/MixLimiter.hpp"
#include "platform/media/SoundProbe.hpp"

namespace fw {

// What the mixer makes of a transform on a channel, or on the stream, which plays centred.
struct MixerLevels {
    int volume = MIX_MAX_VOLUME;
    uint8_t left = 255, right = 255;
    bool operator==(const MixerLevels&) const = default;
};

namespace {

constexpr int FREQUENCY = 44100;
constexpr int CHUNK_SAMPLES = 1024;
// The limiter keeps the mix 1 dB under full scale.
constexpr float CEILING = 0.891f;
// A play the clock says has ended this long ago, while the mixer reports its channel idle, is
// finished even if its callback record was lost.
constexpr double LOST_CALLBACK_MS = 1000;

// Shared with the mixer's callbacks, which cannot carry a context pointer. The last tag is the
// music stream's.
CompletionQueue g_queue;
std::atomic<uint64_t> g_serialOf[MixerDevice::STREAM + 1];
std::thread::id g_mainThread;
std::atomic<bool> g_open{false};
std::atomic<CutSmoother*> g_smoother{nullptr};
// Set while the main thread mixes (MixerDevice::MainThreadMix).
std::atomic<bool> g_mainThreadMixing{false};

// Whether a finished hook runs inside the main thread's own halt or play call, rather than in a
// mix.
bool inOwnCall() {
    return std::this_thread::get_id() == g_mainThread && !g_mainThreadMixing.load(std::memory_order_relaxed);
}

// A play halted on the main thread was cut off, maybe mid-wave: the next block is joined to the
// last. The hooks run under the mixer's lock, so the mark falls exactly between the two blocks.
void markCut() {
    if (CutSmoother* s = g_smoother.load(std::memory_order_acquire)) s->markCut();
}

void noEffect(int, void*, int, void*) {}
void runDone(int, void* fn) { (*static_cast<const std::function<void()>*>(fn))(); }

// Runs fn with the mixer's lock held, so that no block is mixed in the middle of it. The mixer
// keeps its lock to itself, but calls an effect's done callback under it when the effect is
// unregistered; this effect does nothing for the block or none it may live through.
void underMixerLock(const std::function<void()>& fn) {
    if (!Mix_RegisterEffect(MIX_CHANNEL_POST, &noEffect, &runDone, const_cast<std::function<void()>*>(&fn)) ||
        !Mix_UnregisterEffect(MIX_CHANNEL_POST, &noEffect))
        fn();
}

// Starts a play with `start` and joins the mix across it, in one hold of the mixer's lock. A play
// that begins mid-wave steps like a cut; and the main thread's stop and start of one frame may
// fall on either side of a block, which leaves a start on its own. Returns what `start` did.
bool startJoined(const std::function<bool()>& start) {
    bool started = false;
    underMixerLock([&] {
        started = start();
        if (started) markCut();
    });
    return started;
}

// Runs with the mixer's lock held, on the audio thread, or on the main thread inside our own
// Mix_HaltChannel and Mix_PlayChannel calls. It only queues. Calls on the main thread come from
// a halt or play that the main thread's books already account for, so they are not queued.
void onChannelFinished(int channel) {
    if (channel < 0 || channel >= AudioDevice::CHANNELS) return;
    if (inOwnCall()) return markCut();
    g_queue.push(channel, g_serialOf[channel].load(std::memory_order_acquire));
}

// The music stream's finished hook, under the same lock and on the same threads (a halt calls it
// on the main thread).
void onMusicFinished() {
    if (inOwnCall()) return markCut();
    g_queue.push(MixerDevice::STREAM, g_serialOf[MixerDevice::STREAM].load(std::memory_order_acquire));
}

class MixerClip : public AudioClip {
public:
    explicit MixerClip(Mix_Chunk* c) : chunk(c) {}
    ~MixerClip() override { Mix_FreeChunk(chunk); }
    Mix_Chunk* chunk;
};

// The mixer's post-mix hook: the summed output, before the device converts it.
void postMix(void* data, Uint8* stream, int len) {
    auto* limiter = static_cast<MixLimiter*>(data);
    auto* samples = reinterpret_cast<float*>(stream);
    const int frames = len / int(sizeof(float)) / limiter->get_channels();
    if (CutSmoother* s = g_smoother.load(std::memory_order_acquire)) s->process(samples, frames);
    limiter->process(samples, frames);
}

// A reader over bytes held in memory (they must outlive it).
SDL_RWops* readerOf(const ByteArray& bytes) { return SDL_RWFromConstMem(bytes.data(), int(bytes.get_length())); }

// Why the data cannot be decoded by this build of the mixer, "" when it may be: the Windows and
// web builds are made without MP3, FLAC and Opus, and such a file would fail with no reason.
std::string missingDecoder(const ByteArray& bytes) {
    static const std::pair<const char*, int> optional[] = {
        {"mp3", MIX_INIT_MP3}, {"flac", MIX_INIT_FLAC}, {"opus", MIX_INIT_OPUS}};
    const std::string format = soundFormatOf(bytes.data(), bytes.get_length());
    for (const auto& [name, flag] : optional) {
        // Asked at the first such file, not at start-up: the decoders' libraries load on use.
        if (format != name || (Mix_Init(flag) & flag) == flag) continue;
        std::string platform = SDL_GetPlatform();
        if (platform == "Emscripten") platform = "web";
        return "this build plays no ." + format + " files (" + platform + ")";
    }
    return "";
}

MixerLevels levelsOf(int channel, const SoundTransform& t) {
    MixerLevels l;
    l.volume = toInt(std::round(t.deviceVolume() * MIX_MAX_VOLUME));
    if (channel == MixerDevice::STREAM) return l;
    auto gain = [](double g) { return uint8_t(toInt(std::round(g * 255))); };
    l.left = gain(t.leftGain());
    l.right = gain(t.rightGain());
    return l;
}

void applyLevels(int channel, const MixerLevels& l) {
    if (channel == MixerDevice::STREAM) {
        Mix_VolumeMusic(l.volume);
        return;
    }
    Mix_Volume(channel, l.volume);
    Mix_SetPanning(channel, l.left, l.right);  // 255/255 unregisters the panning effect
}

} // namespace

// A sound kept encoded: the mixer's music stream decodes it while it plays.
class StreamClip : public AudioClip {
public:
    StreamClip(std::shared_ptr<const ByteArray> b, Mix_Music* m) : bytes(std::move(b)), music(m) {}
    ~StreamClip() override { Mix_FreeMusic(music); }
    std::shared_ptr<const ByteArray> bytes;  // the stream reads them
    Mix_Music* music;
    // Decoded for the plays the stream cannot take; shared while any of them runs.
    std::weak_ptr<AudioClip> decoded;
};

struct MixerDevice::Play {
    uint64_t serial = 0;
    std::shared_ptr<AudioClip> clip;  // keeps the samples alive while the mixer reads them
    Mix_Chunk* part = nullptr;        // the clip's tail, or the whole clip turned round
    std::vector<Uint8> turned;        // the samples of a turned-round clip
    uint32_t skipFrames = 0;          // where the first pass starts
    double offsetMs = 0;
    double passMs = 0;                // the first pass; an endless play repeats the whole clip after it
    int passes = 1;
    bool endless = false;
    double startedAt = 0;
    bool instant = false;             // nothing left to play: finishes at the next collection
    MixerLevels levels;               // as last given to the mixer

    ~Play() {
        if (part) Mix_FreeChunk(part);
    }
    double repeatMs() const { return endless ? clip->lengthMs : passMs; }
    double endsAt() const {
        return endless ? std::numeric_limits<double>::infinity() : startedAt + passMs * passes;
    }
};

MixerDevice::MixerDevice() : _plays(STREAM + 1) {}

MixerDevice::MainThreadMix::MainThreadMix() { g_mainThreadMixing.store(true, std::memory_order_relaxed); }
MixerDevice::MainThreadMix::~MainThreadMix() { g_mainThreadMixing.store(false, std::memory_order_relaxed); }

std::unique_ptr<MixerDevice> MixerDevice::open(std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return nullptr;
    };
    if (g_open.load()) return fail("the mixer is already open");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
    Mix_Init(MIX_INIT_OGG);  // without it only WAVE files load; the loader reports that
    // Float samples: the channels add up without clipping, and the limiter brings the sum back.
    if (Mix_OpenAudio(FREQUENCY, AUDIO_F32SYS, 2, CHUNK_SAMPLES) != 0) {
        std::string text = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(text);
    }
    std::unique_ptr<MixerDevice> device(new MixerDevice());
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    device->_frequency = frequency > 0 ? frequency : FREQUENCY;
    device->_frameBytes = int(SDL_AUDIO_BITSIZE(format) / 8) * (channels > 0 ? channels : 2);
    if (device->_frameBytes <= 0) device->_frameBytes = 4;
    if (format == AUDIO_F32SYS && channels > 0) {
        device->_limiter = std::make_unique<MixLimiter>(device->_frequency, channels, CEILING);
        device->_smoother = std::make_unique<CutSmoother>(device->_frequency, channels);
        g_smoother.store(device->_smoother.get(), std::memory_order_release);
        Mix_SetPostMix(&postMix, device->_limiter.get());
    }
    Mix_AllocateChannels(CHANNELS);
    for (auto& s : g_serialOf) s.store(0);
    g_queue.clear();
    g_mainThread = std::this_thread::get_id();
    Mix_ChannelFinished(&onChannelFinished);
    Mix_HookMusicFinished(&onMusicFinished);
    g_open.store(true);
    return device;
}

MixerDevice::~MixerDevice() {
    Mix_ChannelFinished(nullptr);
    Mix_HookMusicFinished(nullptr);
    Mix_SetPostMix(nullptr, nullptr);
    g_smoother.store(nullptr, std::memory_order_release);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    _plays.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_queue.clear();
    g_open.store(false);
}

std::shared_ptr<AudioClip> MixerDevice::decode(SDL_RWops* rw, std::string* error) {
    if (!rw) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) {
        if (error) *error = Mix_GetError();
        return nullptr;
    }
    auto clip = std::make_shared<MixerClip>(chunk);
    clip->lengthMs = double(chunk->alen / Uint32(_frameBytes)) * 1000.0 / _frequency;
    return clip;
}

std::shared_ptr<AudioClip> MixerDevice::load(const SoundAsset& asset, std::string* error) {
    // Read whole first: the data is checked before it is decoded, and music stays encoded in
    // memory, so the file may change or go while it plays.
    std::shared_ptr<const ByteArray> bytes = asset.bytes;
    if (!bytes) {
        std::vector<uint8_t> data;
        std::string why;
        if (!ByteArray::readFileInto(asset.path, data, why)) {
            if (error) *error = why;
            return nullptr;
        }
        bytes = std::make_shared<ByteArray>(std::move(data));
    }
    if (const std::string why = missingDecoder(*bytes); !why.empty()) {
        if (error) *error = why;
        return nullptr;
    }
    warnIfCutShort(bytes->data(), bytes->get_length(), asset.path.empty() ? "(in memory)" : asset.path);
    if (!asset.forceMusic) return decode(readerOf(*bytes), error);
    SDL_RWops* rw = readerOf(*bytes);
    if (Mix_Music* music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr) {
        auto clip = std::make_shared<StreamClip>(bytes, music);
        clip->lengthMs = Mix_MusicDuration(music) * 1000.0;
        // Positions and passes are kept by the clock, which needs the length.
        if (clip->lengthMs > 0 && std::isfinite(clip->lengthMs)) return clip;
    }
    // A format the stream cannot play, or cannot time, is decoded whole like an effect.
    return decode(readerOf(*bytes), error);
}

uint64_t MixerDevice::start(const std::shared_ptr<AudioClip>& clip, double startMs, int loops,
                            const SoundTransform& transform) {
    std::shared_ptr<AudioClip> source = clip;
    if (auto* sc = dynamic_cast<StreamClip*>(clip.get())) {
        if (_plays[STREAM]) reapFinished();  // frees the stream if its play ended
        // The stream repeats from the beginning and has no panning: passes that each start
        // part-way, or a pan off centre, take a decoded chunk, as does a second stream at once.
        bool partway = loops > 0 && std::isfinite(startMs) && startMs > 0;
        bool centred = transform.leftGain() == 1 && transform.rightGain() == 1;
        if (!_plays[STREAM] && !partway && centred) return startStream(clip, *sc, startMs, loops, transform);
        source = decodedOf(*sc);
    }
    auto* mc = dynamic_cast<MixerClip*>(source.get());
    if (!mc) return 0;
    int channel = freeChannel();
    if (channel < 0) reapFinished(), channel = freeChannel();
    if (channel < 0) return 0;

    auto play = newPlay(source, mc->chunk->alen / Uint32(_frameBytes), startMs, loops);
    if (play->instant) return keep(channel, std::move(play));
    Mix_Chunk* chunk = chunkFor(*play, mc->chunk);
    if (!chunk) return 0;
    const int repeats = play->endless ? -1 : play->passes - 1;
    return launch(channel, std::move(play), transform, [&] { return Mix_PlayChannel(channel, chunk, repeats) >= 0; });
}

void MixerDevice::reapFinished() {
    // The ended plays free their channels now and are reported at the next collection.
    std::vector<uint64_t> ended;
    collectFinished(ended);
    _finished.insert(_finished.end(), ended.begin(), ended.end());
}

int MixerDevice::freeChannel() const {
    for (int i = 0; i < CHANNELS; ++i)
        if (!_plays[size_t(i)]) return i;
    return -1;
}

std::shared_ptr<AudioClip> MixerDevice::decodedOf(StreamClip& sc) {
    std::shared_ptr<AudioClip> decoded = sc.decoded.lock();
    if (!decoded) {
        decoded = decode(readerOf(*sc.bytes), nullptr);
        sc.decoded = decoded;
    }
    return decoded;
}

Mix_Chunk* MixerDevice::chunkFor(Play& play, Mix_Chunk* whole) {
    const Uint32 frames = whole->alen / Uint32(_frameBytes);
    const Uint32 skip = play.skipFrames;
    if (skip == 0 || skip >= frames) return whole;
    const size_t at = size_t(skip) * size_t(_frameBytes), all = whole->alen;
    if (play.endless) {
        // The mixer repeats one chunk: started past 0, it repeats the clip turned round to begin
        // there, which plays the rest of this pass and then whole passes from the beginning.
        play.turned.resize(all);
        std::memcpy(play.turned.data(), whole->abuf + at, all - at);
        std::memcpy(play.turned.data() + (all - at), whole->abuf, at);
        play.part = Mix_QuickLoad_RAW(play.turned.data(), Uint32(all));
    } else {
        play.part = Mix_QuickLoad_RAW(whole->abuf + at, (frames - skip) * Uint32(_frameBytes));
    }
    return play.part;
}

uint64_t MixerDevice::launch(int channel, std::unique_ptr<Play> play, const SoundTransform& transform,
                             const std::function<bool()>& playIt) {
    g_serialOf[channel].store(play->serial, std::memory_order_release);
    play->levels = levelsOf(channel, transform);
    const MixerLevels levels = play->levels;
    const bool started = startJoined([&] {
        applyLevels(channel, levels);  // before the first sample
        return playIt();
    });
    if (!started) {
        g_serialOf[channel].store(0, std::memory_order_release);
        return 0;
    }
    return keep(channel, std::move(play));
}

uint64_t MixerDevice::keep(int channel, std::unique_ptr<Play> play) {
    const uint64_t serial = play->serial;
    _plays[size_t(channel)] = std::move(play);
    return serial;
}

std::unique_ptr<MixerDevice::Play> MixerDevice::newPlay(const std::shared_ptr<AudioClip>& clip,
                                                        uint32_t frames, double startMs, int loops) {
    auto play = std::make_unique<Play>();
    play->serial = _nextSerial++;
    play->clip = clip;
    play->passes = loops > 0 ? loops + 1 : 1;
    play->endless = loops < 0;
    play->startedAt = Lib::clockMs();
    double startFrames =
        std::isfinite(startMs) && startMs > 0 ? std::floor(startMs / 1000.0 * _frequency) : 0;
    uint32_t skip = startFrames >= frames ? frames : uint32_t(startFrames);
    play->skipFrames = skip;
    play->offsetMs = double(skip) * 1000.0 / _frequency;
    play->passMs = clip->lengthMs - play->offsetMs;
    play->instant = frames == 0 || (skip >= frames && !play->endless);
    return play;
}

uint64_t MixerDevice::startStream(const std::shared_ptr<AudioClip>& clip, StreamClip& sc, double startMs,
                                  int loops, const SoundTransform& transform) {
    auto frames = uint32_t(std::floor(clip->lengthMs * _frequency / 1000.0));
    auto play = newPlay(clip, frames, startMs, loops);
    if (play->instant) return keep(STREAM, std::move(play));
    // The stream counts plays, not repeats; an endless one starts over at the beginning.
    const double at = play->skipFrames < frames ? play->offsetMs / 1000.0 : 0;
    const int plays = play->endless ? -1 : play->passes;
    return launch(STREAM, std::move(play), transform,
                  [&] { return Mix_FadeInMusicPos(sc.music, plays, 0, at) >= 0; });
}

int MixerDevice::channelOf(uint64_t serial) const {
    if (serial == 0) return -1;
    for (int i = 0; i <= STREAM; ++i)
        if (_plays[size_t(i)] && _plays[size_t(i)]->serial == serial) return i;
    return -1;
}

int MixerDevice::channelVolume(int channel) const {
    if (channel == STREAM) return Mix_VolumeMusic(-1);
    return channel >= 0 && channel < CHANNELS ? Mix_Volume(channel, -1) : 0;
}

void MixerDevice::stop(uint64_t serial) {
    int channel = channelOf(serial);
    if (channel < 0) return;
    // Clear the tag first: the halt's own callback record must not match this play.
    g_serialOf[channel].store(0, std::memory_order_release);
    if (!_plays[size_t(channel)]->instant) {
        if (channel == STREAM) Mix_HaltMusic();
        else Mix_HaltChannel(channel);
    }
    _plays[size_t(channel)].reset();
}

void MixerDevice::setTransform(uint64_t serial, const SoundTransform& transform) {
    int channel = channelOf(serial);
    if (channel < 0 || _plays[size_t(channel)]->instant) return;
    Play& play = *_plays[size_t(channel)];
    const MixerLevels levels = levelsOf(channel, transform);
    if (levels == play.levels) return;
    play.levels = levels;
    // The mixer applies a volume or a pan from the next block on, a step in a sounding wave: it
    // is eased out like a cut, marked between the same two blocks.
    underMixerLock([&] {
        applyLevels(channel, levels);
        markCut();
    });
}

double MixerDevice::positionMs(uint64_t serial) {
    int channel = channelOf(serial);
    if (channel < 0) return -1;
    const Play& p = *_plays[size_t(channel)];
    double into = std::max(0.0, Lib::clockMs() - p.startedAt);
    if (p.instant || (!p.endless && into >= p.passMs * p.passes)) return p.clip->lengthMs;
    if (p.endless) {
        if (into < p.passMs) return p.offsetMs + into;
        return p.clip->lengthMs > 0 ? std::fmod(into - p.passMs, p.clip->lengthMs) : 0;
    }
    return p.offsetMs + (p.passMs > 0 ? std::fmod(into, p.passMs) : 0);
}

int64_t MixerDevice::passesDone(uint64_t serial) {
    int channel = channelOf(serial);
    if (channel < 0) return 0;
    const Play& p = *_plays[size_t(channel)];
    if (p.instant) return 0;
    double into = Lib::clockMs() - p.startedAt;
    if (into < p.passMs) return 0;
    double repeat = p.repeatMs();
    double later = repeat > 0 ? std::floor((into - p.passMs) / repeat) : 0;
    int64_t done = 1 + int64_t(std::min(later, 1e15));
    return p.endless ? done : std::min<int64_t>(done, p.passes);
}

bool MixerDevice::isPlaying(uint64_t serial) {
    int channel = channelOf(serial);
    return channel >= 0 && !_plays[size_t(channel)]->instant;
}

void MixerDevice::collectFinished(std::vector<uint64_t>& out) {
    out.insert(out.end(), _finished.begin(), _finished.end());
    _finished.clear();
    auto finish = [&](int channel) {
        out.push_back(_plays[size_t(channel)]->serial);
        g_serialOf[channel].store(0, std::memory_order_release);
        _plays[size_t(channel)].reset();
    };
    std::vector<CompletionQueue::Record> records;
    g_queue.drain(records);
    for (const auto& r : records) {
        // Records of stopped plays, of plays already finished (a second callback) and of halts
        // carry a serial that no longer matches.
        if (r.channel < 0 || r.channel > STREAM || r.serial == 0) continue;
        const auto& p = _plays[size_t(r.channel)];
        if (p && p->serial == r.serial) finish(r.channel);
    }
    bool lost = g_queue.overflowed();
    double now = Lib::clockMs();
    for (int i = 0; i <= STREAM; ++i) {
        const auto& p = _plays[size_t(i)];
        if (!p) continue;
        auto idle = [i] { return !(i == STREAM ? Mix_PlayingMusic() : Mix_Playing(i)); };
        if (p->instant) finish(i);
        else if ((lost || now - p->endsAt() > LOST_CALLBACK_MS) && idle()) finish(i);
    }
}

int MixerDevice::activePlays() const {
    int n = int(_finished.size());
    for (const auto& p : _plays)
        if (p) ++n;
    return n;
}

} // namespace fw
