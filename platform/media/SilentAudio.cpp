/*
 * Each play is kept as a record of its clip, start offset, pass count and start time, and every
 * time query compares that record against the clock, so nothing advances between calls. ended()
 * decides whether a play's time is up, and start, positionMs, isPlaying and collectFinished all
 * rest on it. An ended play stays in the map, still answering queries, until stop or
 * collectFinished removes it.
 */
#include "platform/media/SilentAudio.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/Assets.hpp"
#include "platform/ByteArray.hpp"
#include "platform/Lib.hpp"
#include "platform/media/SoundProbe.hpp"

namespace fw {

SilentAudio::SilentAudio(Clock clock) : _clock(std::move(clock)) {}

double SilentAudio::now() const { return _clock ? _clock() : Lib::clockMs(); }

std::shared_ptr<AudioClip> SilentAudio::makeClip(double lengthMs) {
    auto clip = std::make_shared<AudioClip>();
    // A non-finite or non-positive length becomes 0, which makes an endless play of the clip count
    // as ended at once.
    clip->lengthMs = std::isfinite(lengthMs) && lengthMs > 0 ? lengthMs : 0;
    return clip;
}

std::shared_ptr<AudioClip> SilentAudio::load(const SoundAsset& asset, std::string* error) {
    std::vector<uint8_t> file;
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Bytes held in memory are used in place of the path; the file is read only when there are
    // none.
    if (asset.bytes) {
        data = asset.bytes->data();
        size = asset.bytes->get_length();
    } else {
        std::string why;
        if (!ByteArray::readFileInto(asset.path, file, why)) {
            if (error) *error = why;
            return nullptr;
        }
        data = file.data();
        size = file.size();
    }
    double ms = 0;
    // Fails with the prober's reason when the headers give no length.
    if (!probeSoundLength(data, size, &ms, error)) return nullptr;
    warnIfCutShort(data, size, asset.path.empty() ? "(in memory)" : asset.path);
    return makeClip(ms);
}

bool SilentAudio::ended(const Play& play, double t) const {
    if (play.endless) return play.clip->lengthMs <= 0;
    // Every finite pass runs from the offset to the end: a 1000 ms clip started at 400 with loops
    // 2 ends 600 * 3 = 1800 ms after it started.
    double pass = play.clip->lengthMs - play.offsetMs;
    return t - play.startedAt >= pass * play.passes;
}

uint64_t SilentAudio::start(const std::shared_ptr<AudioClip>& clip, double startMs, int loops,
                            const SoundTransform& transform) {
    if (!clip) return 0;
    double t = now();
    int running = 0;
    for (const auto& [serial, play] : _plays)
        if (!ended(play, t)) ++running;
    // Plays that have ended but are still in the map do not count against CHANNELS.
    if (running >= CHANNELS) return 0;
    Play play;
    play.clip = clip;
    play.offsetMs = std::isfinite(startMs) ? std::clamp(startMs, 0.0, clip->lengthMs) : 0;
    // loops extra passes plus the first one; the cap keeps loops + 1 from overflowing an int.
    play.passes = loops > 0 ? (loops < 1000000 ? loops + 1 : 1000000) : 1;
    play.endless = loops < 0;
    play.startedAt = t;
    play.transform = transform;
    uint64_t serial = _nextSerial++;
    _plays.emplace(serial, std::move(play));
    return serial;
}

void SilentAudio::stop(uint64_t serial) { _plays.erase(serial); }

void SilentAudio::setTransform(uint64_t serial, const SoundTransform& transform) {
    auto it = _plays.find(serial);
    if (it != _plays.end()) it->second.transform = transform;
}

double SilentAudio::positionMs(uint64_t serial) {
    auto it = _plays.find(serial);
    if (it == _plays.end()) return -1;
    const Play& p = it->second;
    double t = now();
    // A finished play reports the clip's full length, not the point where its last pass began.
    if (ended(p, t)) return p.clip->lengthMs;
    double pass = p.clip->lengthMs - p.offsetMs;
    double into = std::max(0.0, t - p.startedAt);
    // Only the first endless pass starts at the offset: with a 1000 ms clip from 400, 900 ms in
    // gives fmod(900 - 600, 1000) = 300.
    if (p.endless) return into < pass ? p.offsetMs + into : std::fmod(into - pass, p.clip->lengthMs);
    // Finite passes each restart at the offset: a 600 ms pass, 700 ms in, gives 400 + 100 = 500.
    return p.offsetMs + (pass > 0 ? std::fmod(into, pass) : 0);
}

int64_t SilentAudio::passesDone(uint64_t serial) {
    auto it = _plays.find(serial);
    if (it == _plays.end()) return 0;
    const Play& p = it->second;
    double pass = p.clip->lengthMs - p.offsetMs;
    double into = now() - p.startedAt;
    if (into < pass) return 0;
    double repeat = p.endless ? p.clip->lengthMs : pass;
    // With the same endless clip 2700 ms in, 1 + floor(2100 / 1000) = 3; the 1e15 cap keeps the
    // conversion inside int64_t.
    int64_t done = 1 + int64_t(repeat > 0 ? std::min(std::floor((into - pass) / repeat), 1e15) : 0);
    return p.endless ? done : std::min<int64_t>(done, p.passes);
}

bool SilentAudio::isPlaying(uint64_t serial) {
    auto it = _plays.find(serial);
    return it != _plays.end() && !ended(it->second, now());
}

void SilentAudio::collectFinished(std::vector<uint64_t>& out) {
    double t = now();
    std::vector<std::pair<double, uint64_t>> done;  // by end time, then start order
    for (const auto& [serial, p] : _plays)
        if (ended(p, t)) done.emplace_back(p.startedAt + (p.clip->lengthMs - p.offsetMs) * p.passes, serial);
    // Sorting the pairs orders by end time, and ties fall to the smaller serial, which is the
    // earlier start.
    std::sort(done.begin(), done.end());
    for (const auto& [end, serial] : done) {
        out.push_back(serial);
        _plays.erase(serial);
    }
}

int SilentAudio::activePlays() const { return int(_plays.size()); }

SoundTransform SilentAudio::transformOf(uint64_t serial) const {
    auto it = _plays.find(serial);
    return it == _plays.end() ? SoundTransform() : it->second.transform;
}

} // namespace fw
