/*
 * Holds the process-wide audio device in one DeviceState that is never freed. instance() opens the
 * device lazily, through the backend when there is one and otherwise through the mixer, and
 * remembers a failed attempt. setInstance() and reset() both close the current device first: its
 * channels are forgotten and the generation goes up, so clips loaded by an earlier device can be
 * recognised.
 */
#include "platform/media/AudioDevice.hpp"

#include "platform/Backend.hpp"
#include "platform/Trace.hpp"
#include "platform/media/AudioRegistry.hpp"
#include "platform/media/MixerDevice.hpp"
#include "platform/media/SoundChannel.hpp"

namespace fw {

namespace {

struct DeviceState {
    std::unique_ptr<AudioDevice> device;
    bool tried = false;  // an open was attempted (or a device installed) since the last reset
    // Starts at 1 and goes up on every close, so no device ever shares another's number.
    uint64_t generation = 1;
};

// Never destroyed: sounds held by other statics may still stop their channels at exit.
DeviceState& deviceState() {
    static DeviceState* s = new DeviceState;
    return *s;
}

void closeDevice(DeviceState& s) {
    // Channels are forgotten before the device they play on is destroyed.
    SoundChannel::forgetAll();
    s.device.reset();
    ++s.generation;
}

} // namespace

AudioDevice* AudioDevice::instance() {
    DeviceState& s = deviceState();
    // After one attempt, a failed open keeps returning null until reset() clears tried.
    if (s.device || s.tried) return s.device.get();
    s.tried = true;
    std::string error;
    Backend* b = backend();
    s.device = b ? b->openAudioDevice(&error) : MixerDevice::open(&error);
    if (!s.device) FW_TRACE("No audio device, sounds are off: " + error);
    return s.device.get();
}

void AudioDevice::setInstance(std::unique_ptr<AudioDevice> device) {
    DeviceState& s = deviceState();
    closeDevice(s);
    s.device = std::move(device);
    s.tried = true;
}

void AudioDevice::reset() {
    DeviceState& s = deviceState();
    closeDevice(s);
    s.tried = false;
}

bool AudioDevice::isOpen() { return deviceState().device != nullptr; }

uint64_t audioGeneration() { return deviceState().generation; }

// The default backend opens the SDL mixer, the same device used when there is no backend.
std::unique_ptr<AudioDevice> Backend::openAudioDevice(std::string* error) { return MixerDevice::open(error); }

} // namespace fw
