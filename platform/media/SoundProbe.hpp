#pragma once
// Reads the play length of sound data from its headers without decoding it: RIFF WAVE (PCM or
// float, any channel count) and Ogg Vorbis (last granule position over the sample rate).
// Untrusted input: every read is bounds-checked; damaged data gives false. Also tells of a WAVE
// file cut short.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fw {

// The kind of sound data by its first bytes, as a file name's extension: "wav", "ogg" (Vorbis),
// "opus", "flac", "mp3"; "" for anything else.
std::string soundFormatOf(const uint8_t* data, size_t size);

// True with the length in *lengthMs; false with the reason in *error.
bool probeSoundLength(const uint8_t* data, size_t size, double* lengthMs, std::string* error);

// Traces one warning naming `name` when the data is a WAVE file whose sound data is shorter than
// its header says (a file cut short): what is there still plays. Nothing for any other data.
void warnIfCutShort(const uint8_t* data, size_t size, const std::string& name);

} // namespace fw
