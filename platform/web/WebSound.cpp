// The program's sound in a page (js/sound.js): the mixer mixes on the main thread, ahead of time,
// into a queue an audio worklet plays, so that a frame late by less than the queue is not heard.
#include <emscripten.h>

#include "platform/media/MixerDevice.hpp"
#include "platform/web/WebPage.hpp"

// The page side, in js/sound.js.
extern "C" {
// Before the mixer opens SDL's audio: the stand-in output it opens on.
void fw_sound_prepare_js();
// Mixes blocks until the queue is full (or there is no output yet).
void fw_sound_fill_js();
}

namespace fw::web {

void prepareSound() { fw_sound_prepare_js(); }

void pumpSound() {
    MixerDevice::MainThreadMix mixing;
    fw_sound_fill_js();
}

} // namespace fw::web

// The worklet's reports call it too: a hidden page gets no frames.
extern "C" EMSCRIPTEN_KEEPALIVE void fw_web_sound_pump() { fw::web::pumpSound(); }
