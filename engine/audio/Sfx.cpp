/*
 * Wraps framework sounds as effects with their own volume, pan, looping and sound type, on top of
 * file-wide static state. That state is a source cache, so effects of the same path or URL share
 * one decoded sound, plus per-type volume and pan and per-type lists of the effects that hold a
 * channel. play works out the filtered values, and startChannel opens a channel, adds the effect
 * to its type's list and listens for completion and loop events. stop and the destructor undo
 * those steps. The static setters and onGlobalUpdated walk the lists and call each effect's
 * setters again, which applies the new filter.
 */
#include "engine/audio/Sfx.hpp"

#include <algorithm>
#include <cmath>

#include "engine/CGR.hpp"
#include "platform/Assets.hpp"
#include "platform/Error.hpp"
#include "platform/events/Event.hpp"
#include "platform/media/Sound.hpp"
#include "platform/media/SoundChannel.hpp"
#include "platform/storage/FileSystem.hpp"

namespace cg {

namespace {

// All Sfx objects share this state, which lives in this file only.
struct SfxStatics {
    // Sources by asset path or by URL.
    std::map<std::string, std::shared_ptr<fw::Sound>> sounds;
    // Sources without a URL, each its own entry: two such sounds never stand in for each other.
    std::map<const fw::Sound*, std::shared_ptr<fw::Sound>> unnamed;
    // Each type maps to the effects that currently hold a channel, in start order; addPlaying and
    // removePlaying keep it.
    std::map<std::string, std::vector<Sfx*>> typePlaying;
    // A type that was never set reads as volume 1 and pan 0 in getVolume and getPan.
    std::map<std::string, fw::SoundTransform> typeTransforms;
};

// Never destroyed: sounds held by other statics may still leave their lists at exit.
SfxStatics& statics() {
    static SfxStatics* s = new SfxStatics;
    return *s;
}

// NaN fails both comparisons and is returned unchanged.
double clampPan(double v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }
double floorVolume(double v) { return v >= 0 ? v : 0; }  // NaN too

// Every constructor and resetStatics run this, so CGR's global setters reach onGlobalUpdated once
// any Sfx exists.
void installHook() { CGR::onSoundGlobalUpdated = &Sfx::onGlobalUpdated; }

// Calls `fn` on each sound of the type that is playing. The game sets the type volumes every
// frame, so the list is walked in place rather than copied.
template <class Fn>
void forEachPlaying(const std::string& type, Fn fn) {
    auto& playing = statics().typePlaying;
    auto it = playing.find(type);
    if (it == playing.end()) return;
    const std::vector<Sfx*>& list = it->second;
    // The callbacks passed here only call set_volume or set_pan, and those don't add to or remove
    // from the list.
    for (size_t i = 0; i < list.size(); ++i) fn(list[i]);
}

} // namespace

Sfx::Sfx(const std::string& source, Complete complete) : complete(std::move(complete)) {
    installHook();
    SfxStatics& s = statics();
    // A manifest asset wins over a file of the same name. Only a source that no manifest lists and
    // that names a file takes the path branch.
    if (!fw::Assets::exists(source, fw::AssetType::SOUND) &&
        fw::FileSystem::kindOf(source, true) == fw::FileSystem::Kind::FILE) {
        // A file that no manifest lists is played from its path; later sounds of that path
        // share the first one decoded.
        auto it = s.sounds.find(source);
        // A cached null (an earlier failed load) doesn't count, so the file is decoded again.
        _sound = it != s.sounds.end() && it->second ? it->second : fw::Sound::fromFile(source);
    } else {
        auto asset = fw::Assets::getSound(source, true);
        _sound = asset ? fw::Sound::fromAsset(asset) : nullptr;
    }
    // The result is stored under the source name, null included. The asset branch never reads this
    // cache.
    s.sounds[source] = _sound;
}

Sfx::Sfx(const char* source, Complete complete)
    : Sfx(source ? std::string(source) : (throw fw::Error("Invalid source Sound.")), std::move(complete)) {}

Sfx::Sfx(std::shared_ptr<fw::Sound> source, Complete complete) : complete(std::move(complete)) {
    installHook();
    if (!source) throw fw::Error("Invalid source Sound.");
    SfxStatics& s = statics();
    const std::string& url = source->get_url();
    if (url.empty()) {
        // Keyed by address, so each URL-less sound stays held and distinct. Only resetStatics
        // clears it.
        s.unnamed.emplace(source.get(), source);
        _sound = source;
        return;
    }
    auto it = s.sounds.find(url);
    // The first sound seen for a URL wins; a later source with the same URL is replaced by the
    // cached one.
    if (it != s.sounds.end() && it->second) {
        _sound = it->second;
    } else {
        _sound = source;
        s.sounds[url] = source;
    }
}

// Same teardown as stop, but without keeping the position. The listeners capture this, so they
// must be removed before the object goes away.
Sfx::~Sfx() {
    if (!_channel) return;
    removePlaying();
    _channel->removeEventListener(fw::Event::SOUND_COMPLETE, _listener);
    _channel->removeEventListener(fw::Event::SOUND_LOOP, _loopListener);
    _channel->stop();
}

void Sfx::startChannel(double startMs) {
    // A looping sound is repeated by the device, without a gap; each pass still calls onComplete.
    _channel = _sound->play(startMs, _looping ? -1 : 0, &_transform);
    // play can return no channel. The effect then counts as not playing and never enters the
    // playing list.
    if (!_channel) return;
    addPlaying();
    _listener = _channel->addEventListener(fw::Event::SOUND_COMPLETE, [this](fw::Event&) { onComplete(); });
    _loopListener = _channel->addEventListener(fw::Event::SOUND_LOOP, [this](fw::Event&) { onComplete(); });
}

void Sfx::play(double volume, double pan, bool loop) {
    if (!_sound) return;
    // Stopping first removes the old listeners and list entry, so a restart never leaves two
    // channels running.
    if (_channel) stop();
    _pan = clampPan(pan);
    _volume = floorVolume(volume);
    // Example: type pan 0.5, global 0 and own pan 0.8 give clamp(1.3) = 1. Type volume 0.5, global
    // 1 and own 0.6 give 0.3.
    _filteredPan = clampPan(getPan(_type) + _pan);
    _filteredVol = floorVolume(getVolume(_type) * _volume);
    _transform.set_pan(_filteredPan);
    _transform.set_volume(_filteredVol);
    _looping = loop;
    startChannel(0);
    // Reset after the channel has started from 0, so a later resume without a stop has no stale
    // offset.
    _position = 0;
}

bool Sfx::stop() {
    if (!_channel) return false;
    removePlaying();
    // Read before the channel stops, so resume can start from here (milliseconds).
    _position = _channel->get_position();
    _channel->removeEventListener(fw::Event::SOUND_COMPLETE, _listener);
    _channel->removeEventListener(fw::Event::SOUND_LOOP, _loopListener);
    _channel->stop();
    _channel.reset();
    return true;
}

void Sfx::resume() {
    // A playing sound keeps its channel: starting a second one would leave the first unstoppable.
    if (!_sound || _channel) return;
    startChannel(_position);
    _position = 0;
}

void Sfx::onComplete() {
    // A looping channel that still plays has already started over on the device.
    if (!_looping) stop();
    else if (!_channel || !_channel->get_playing()) loop(_volume, _pan);
    _position = 0;
    Complete callback = complete;  // the callback may destroy this sound
    if (callback) callback();
}

void Sfx::addPlaying() { statics().typePlaying[_type].push_back(this); }

void Sfx::removePlaying() {
    auto& playing = statics().typePlaying;
    auto it = playing.find(_type);
    if (it == playing.end()) return;
    auto& list = it->second;
    // Looked up by address. A missing entry is ignored, so removing twice does nothing more.
    auto found = std::find(list.begin(), list.end(), this);
    if (found != list.end()) list.erase(found);
}

double Sfx::set_volume(double value) {
    double v = floorVolume(value);
    // When stopped, the value is only returned, not stored; the next play takes its own volume
    // argument.
    if (!_channel) return v;
    _volume = v;
    double f = floorVolume(getVolume(_type) * v);
    // A new transform is pushed to the channel only when the filtered volume changed.
    if (f != _filteredVol || std::isnan(f) || std::isnan(_filteredVol)) {
        _transform.set_volume(f);
        _filteredVol = f;
        _channel->set_soundTransform(_transform);
    }
    return _volume;
}

double Sfx::set_pan(double value) {
    double v = clampPan(value);
    if (!_channel) return v;
    // Example: type pan -0.5 with own pan 0.2 gives -0.3.
    double f = clampPan(getPan(_type) + v);
    if (f != _filteredPan || std::isnan(f) || std::isnan(_filteredPan)) {
        _pan = v;
        _transform.set_pan(f);
        _filteredPan = f;
        _channel->set_soundTransform(_transform);
    }
    return v;
}

const std::string& Sfx::set_type(const std::string& value) {
    if (value == _type) return _type;
    // A playing sound moves to the new type's list and is filtered again with that type's values.
    // A stopped one gets them at its next play.
    if (_channel) {
        removePlaying();
        _type = value;
        addPlaying();
        set_pan(get_pan());
        set_volume(get_volume());
    } else {
        _type = value;
    }
    return _type;
}

// Channel positions are in milliseconds; this returns seconds, so 1500 ms reads 1.5.
double Sfx::get_position() const { return (_channel ? _channel->get_position() : _position) / 1000.0; }

double Sfx::get_length() const { return _sound ? _sound->get_length() / 1000.0 : 0; }

double Sfx::getVolume(const std::string& type) {
    const auto& t = statics().typeTransforms;
    auto it = t.find(type);
    // Example: type volume 0.5 and CGR::_volume 0.8 give 0.4. An unknown type counts as 1.
    return (it != t.end() ? it->second.get_volume() : 1) * CGR::_volume;
}

double Sfx::getPan(const std::string& type) {
    const auto& t = statics().typeTransforms;
    auto it = t.find(type);
    return (it != t.end() ? it->second.get_pan() : 0) + CGR::_pan;
}

void Sfx::setVolume(const std::string& type, double volume) {
    statics().typeTransforms[type].set_volume(floorVolume(volume));
    // Each playing sound of the type sets its own volume again, which computes the filter with the
    // new type value.
    forEachPlaying(type, [](Sfx* sfx) { sfx->set_volume(sfx->get_volume()); });
}

void Sfx::setPan(const std::string& type, double pan) {
    statics().typeTransforms[type].set_pan(clampPan(pan));
    forEachPlaying(type, [](Sfx* sfx) { sfx->set_pan(sfx->get_pan()); });
}

void Sfx::onGlobalUpdated(bool pan) {
    // Gathers every type's playing sounds into one list before applying the change to each.
    std::vector<Sfx*> all;
    for (const auto& [type, list] : statics().typePlaying) all.insert(all.end(), list.begin(), list.end());
    for (Sfx* sfx : all) {
        if (pan) sfx->set_pan(sfx->get_pan());
        else sfx->set_volume(sfx->get_volume());
    }
}

std::vector<Sfx*> Sfx::playingOf(const std::string& type) {
    const auto& playing = statics().typePlaying;
    auto it = playing.find(type);
    // Returns a copy, so the caller can stop sounds while walking it.
    return it == playing.end() ? std::vector<Sfx*>() : it->second;
}

void Sfx::resetStatics() {
    SfxStatics& s = statics();
    s.sounds.clear();
    s.unnamed.clear();
    s.typePlaying.clear();
    s.typeTransforms.clear();
    // Installing the hook again lets global changes reach this class even before another Sfx is
    // built.
    installHook();
}

} // namespace cg
