/*
 * Sound objects are built from asset records or file paths through the current AudioDevice, and
 * each play becomes a SoundChannel. fromAsset keeps a process-wide cache keyed by the record's
 * address that holds only weak references, so a Sound is handed out again only while both it and
 * its record live and it was made under the current audioGeneration. Each Sound records that
 * generation, and play refuses once it has changed. fromFile bypasses the cache. A load failure is
 * traced once, through loadError.
 */
#include "platform/media/Sound.hpp"

#include <functional>
#include <map>
#include <utility>

#include "platform/Assets.hpp"
#include "platform/Excerpt.hpp"
#include "platform/Trace.hpp"
#include "platform/media/AudioDevice.hpp"
#include "platform/media/AudioRegistry.hpp"
#include "platform/media/SoundChannel.hpp"

namespace fw {

namespace {

struct CacheEntry {
    std::weak_ptr<const SoundAsset> asset;  // guards against a new record at a reused address
    std::weak_ptr<Sound> sound;
};

std::map<const SoundAsset*, CacheEntry>& assetCache() {
    static std::map<const SoundAsset*, CacheEntry> cache;
    return cache;
}

} // namespace

// A sound made from bytes has no path, so none is quoted.
std::string Sound::loadError(const std::string& path, std::string reason) {
    if (path.empty()) return "Cannot load sound (in memory): " + reason;
    // A path from the manifest may be megabytes long, and the decoder's reason often repeats it.
    const std::string quoted = excerpt(path);
    if (quoted != path)
        for (size_t at = reason.find(path); at != std::string::npos; at = reason.find(path, at + quoted.size()))
            reason.replace(at, path.size(), quoted);
    // The length limit is applied only after the path has been shortened, so a long path alone
    // does not force the reason into an excerpt.
    if (reason.size() > 4 * EXCERPT_BYTES) reason = excerpt(reason);
    return "Cannot load sound " + quoted + ": " + reason;
}

namespace {

// Both factories share this step and differ only in how make builds the Sound; no device gives
// null without a trace line.
std::shared_ptr<Sound> load(const SoundAsset& asset, const std::function<std::shared_ptr<Sound>(
                                                         std::shared_ptr<AudioClip>)>& make) {
    AudioDevice* device = AudioDevice::instance();
    if (!device) return nullptr;
    std::string error;
    std::shared_ptr<AudioClip> clip = device->load(asset, &error);
    if (!clip) {
        FW_TRACE(Sound::loadError(asset.path, error));
        return nullptr;
    }
    return make(std::move(clip));
}

} // namespace

Sound::Sound(std::shared_ptr<AudioClip> clip, std::string url, bool music, uint64_t generation)
    : _clip(std::move(clip)), _url(std::move(url)), _music(music), _generation(generation) {}

Sound::~Sound() = default;

std::shared_ptr<Sound> Sound::fromAsset(const std::shared_ptr<const SoundAsset>& asset) {
    if (!asset) return nullptr;
    auto& cache = assetCache();
    // Pruning first drops entries whose record or Sound has been released, so the lookup below
    // never meets one.
    for (auto it = cache.begin(); it != cache.end();) {  // drop entries of released records
        if (it->second.asset.expired() || it->second.sound.expired()) it = cache.erase(it);
        else ++it;
    }
    auto found = cache.find(asset.get());
    if (found != cache.end()) {
        std::shared_ptr<Sound> sound = found->second.sound.lock();
        // A live Sound from an earlier generation is not reused; a fresh load replaces its entry.
        if (sound && sound->_generation == audioGeneration()) return sound;
    }
    std::shared_ptr<Sound> sound = load(*asset, [&](std::shared_ptr<AudioClip> clip) {
        return std::shared_ptr<Sound>(
            new Sound(std::move(clip), asset->bytes ? std::string() : asset->path, asset->forceMusic,
                      audioGeneration()));
    });
    if (sound) cache[asset.get()] = CacheEntry{asset, sound};
    return sound;
}

// Not cached: every call reads and decodes the file again.
std::shared_ptr<Sound> Sound::fromFile(const std::string& path, bool isMusic) {
    SoundAsset asset;
    asset.path = path;
    asset.forceMusic = isMusic;
    return load(asset, [&](std::shared_ptr<AudioClip> clip) {
        return std::shared_ptr<Sound>(new Sound(std::move(clip), path, isMusic, audioGeneration()));
    });
}

double Sound::get_length() const { return _clip ? _clip->lengthMs : 0; }

std::shared_ptr<SoundChannel> Sound::play(double startTime, int loops, const SoundTransform* transform) {
    // A Sound loaded for a device that has since been reset gives null here rather than handing
    // its clip to the new device.
    if (_generation != audioGeneration()) return nullptr;
    AudioDevice* device = AudioDevice::instance();
    if (!device || !_clip) return nullptr;
    SoundTransform t = transform ? *transform : SoundTransform();
    uint64_t serial = device->start(_clip, startTime, loops, t);
    // Serial 0 is the device's refusal, for example when no channel is free.
    if (serial == 0) return nullptr;
    auto channel = std::make_shared<SoundChannel>(serial, _clip->lengthMs, t, loops < 0);
    SoundChannel::track(channel);
    return channel;
}

} // namespace fw
