#include "platform/media/SoundChannel.hpp"

#include <deque>
#include <map>
#include <vector>

#include "platform/Timer.hpp"
#include "platform/events/Event.hpp"
#include "platform/events/TimerEvent.hpp"
#include "platform/media/AudioDevice.hpp"
#include "platform/media/AudioRegistry.hpp"

namespace fw {

namespace {

// How often the main loop looks for finished plays while any play runs.
constexpr double POLL_MS = 10;

struct ChannelState {
    std::map<uint64_t, std::weak_ptr<SoundChannel>> live;  // by serial
    std::deque<uint64_t> pending;                            // finished, not yet dispatched
    std::unique_ptr<Timer> timer;
};

// Never destroyed: sounds held by other statics may still stop their channels at exit, and the
// timer registry may be gone by then.
ChannelState& channels() {
    static ChannelState* s = new ChannelState;
    return *s;
}

void ensureTimer() {
    ChannelState& s = channels();
    if (!s.timer) {
        s.timer = std::make_unique<Timer>(POLL_MS);
        s.timer->addEventListener(TimerEvent::TIMER, [](Event&) { SoundChannel::dispatchCompletions(); });
    }
    if (!s.timer->get_running()) s.timer->start();
}

AudioDevice* deviceOf(uint64_t generation) {
    return generation == audioGeneration() && AudioDevice::isOpen() ? AudioDevice::instance() : nullptr;
}

} // namespace

SoundChannel::SoundChannel(uint64_t serial, double lengthMs, const SoundTransform& transform, bool endless)
    : _serial(serial), _lengthMs(lengthMs), _transform(transform), _endless(endless),
      _generation(audioGeneration()) {}

SoundChannel::~SoundChannel() {
    ChannelState& s = channels();
    auto it = s.live.find(_serial);
    if (it != s.live.end() && it->second.expired()) s.live.erase(it);
}

double SoundChannel::get_position() const {
    switch (_state) {
    case State::Stopped: return _endPosition;
    case State::Complete: return _lengthMs;
    case State::Playing: break;
    }
    AudioDevice* device = deviceOf(_generation);
    double ms = device ? device->positionMs(_serial) : -1;
    return ms < 0 ? _lengthMs : ms;  // ended, completion not yet delivered
}

void SoundChannel::set_soundTransform(const SoundTransform& transform) {
    _transform = transform;
    if (_state != State::Playing) return;
    if (AudioDevice* device = deviceOf(_generation)) device->setTransform(_serial, transform);
}

void SoundChannel::stop() {
    if (_state != State::Playing) return;
    _endPosition = get_position();
    _state = State::Stopped;
    if (AudioDevice* device = deviceOf(_generation)) device->stop(_serial);
    channels().live.erase(_serial);
}

void SoundChannel::track(const std::shared_ptr<SoundChannel>& channel) {
    channels().live[channel->_serial] = channel;
    ensureTimer();
}

void SoundChannel::dispatchCompletions() {
    ChannelState& s = channels();
    AudioDevice* device = AudioDevice::isOpen() ? AudioDevice::instance() : nullptr;
    if (device) {
        std::vector<uint64_t> finished;
        device->collectFinished(finished);
        s.pending.insert(s.pending.end(), finished.begin(), finished.end());
    }
    // One at a time: a listener that throws leaves the rest for the next call.
    while (!s.pending.empty()) {
        uint64_t serial = s.pending.front();
        s.pending.pop_front();
        auto it = s.live.find(serial);
        if (it == s.live.end()) continue;
        std::shared_ptr<SoundChannel> channel = it->second.lock();
        s.live.erase(it);
        if (!channel || channel->_state != State::Playing) continue;
        channel->_state = State::Complete;
        Event event(Event::SOUND_COMPLETE);
        channel->dispatchEvent(event);
    }
    // A listener may stop or start plays, or close the device, so the search starts over after
    // each event.
    for (bool again = true; again;) {
        again = false;
        for (const auto& [serial, weak] : s.live) {
            std::shared_ptr<SoundChannel> channel = weak.lock();
            if (!channel || !channel->_endless || channel->_state != State::Playing) continue;
            AudioDevice* owner = deviceOf(channel->_generation);
            if (!owner || owner->passesDone(serial) <= channel->_passes) continue;
            ++channel->_passes;
            Event event(Event::SOUND_LOOP);
            channel->dispatchEvent(event);
            again = true;
            break;
        }
    }
    device = AudioDevice::isOpen() ? AudioDevice::instance() : nullptr;  // listeners ran
    if (s.timer && s.timer->get_running() && (!device || device->activePlays() == 0)) s.timer->stop();
}

void SoundChannel::forgetAll() {
    ChannelState& s = channels();
    s.live.clear();
    s.pending.clear();
    if (s.timer) s.timer->stop();
}

} // namespace fw
