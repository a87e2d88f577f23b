/*
 * Gives every caller one serial space over two sources. The inner device's serial s is handed out
 * as 2s. Plays skipped while the output is silent get odd serials 1, 3, 5 and so on, and wait in
 * _unheard until the next collectFinished reports them as finished. Each method halves an even
 * serial back before calling the inner device, and answers odd serials from _unheard alone.
 */
#include "platform/media/AudioGate.hpp"

#include <algorithm>

namespace fw {

AudioGate::AudioGate(std::unique_ptr<AudioDevice> inner, Live live)
    : _inner(std::move(inner)), _live(std::move(live)) {}

std::shared_ptr<AudioClip> AudioGate::load(const SoundAsset& asset, std::string* error) {
    return _inner->load(asset, error);
}

uint64_t AudioGate::start(const std::shared_ptr<AudioClip>& clip, double startMs, int loops,
                          const SoundTransform& transform) {
    // Only plays with a fixed number of passes are skipped; when no live check is set, every play
    // goes through.
    if (loops >= 0 && _live && !_live()) {
        const uint64_t serial = _nextUnheard;
        _nextUnheard += 2;
        _unheard.push_back(serial);
        return serial;
    }
    const uint64_t serial = _inner->start(clip, startMs, loops, transform);
    // A refused start stays 0; otherwise inner serial 7 becomes 14.
    return serial == 0 ? 0 : serial * 2;
}

void AudioGate::stop(uint64_t serial) {
    if (unheard(serial)) {
        _unheard.erase(std::remove(_unheard.begin(), _unheard.end(), serial), _unheard.end());
        return;
    }
    _inner->stop(serial / 2);
}

void AudioGate::setTransform(uint64_t serial, const SoundTransform& transform) {
    if (!unheard(serial)) _inner->setTransform(serial / 2, transform);
}

double AudioGate::positionMs(uint64_t serial) { return unheard(serial) ? -1 : _inner->positionMs(serial / 2); }

int64_t AudioGate::passesDone(uint64_t serial) { return unheard(serial) ? 0 : _inner->passesDone(serial / 2); }

bool AudioGate::isPlaying(uint64_t serial) {
    // An odd serial counts as playing until it is stopped or collected.
    if (unheard(serial)) return std::find(_unheard.begin(), _unheard.end(), serial) != _unheard.end();
    return _inner->isPlaying(serial / 2);
}

void AudioGate::collectFinished(std::vector<uint64_t>& out) {
    const size_t first = out.size();
    _inner->collectFinished(out);
    // Only the entries just appended by the inner device are doubled; entries the caller put in
    // out earlier stay as they are.
    for (size_t i = first; i < out.size(); ++i) out[i] *= 2;
    out.insert(out.end(), _unheard.begin(), _unheard.end());
    _unheard.clear();
}

// Skipped plays count as active until they are collected or stopped.
int AudioGate::activePlays() const { return _inner->activePlays() + static_cast<int>(_unheard.size()); }

} // namespace fw
