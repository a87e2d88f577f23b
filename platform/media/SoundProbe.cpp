#include "platform/media/SoundProbe.hpp"

#include <cstring>

#include "platform/Excerpt.hpp"
#include "platform/Trace.hpp"

namespace fw {

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }

bool fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

// The sound data of a RIFF WAVE file: its format and where its data chunk starts.
struct WavData {
    uint32_t rate = 0, blockAlign = 0;
    uint64_t declared = 0;  // the data chunk's size as its header gives it
    uint64_t present = 0;   // the bytes of it actually there
};

bool findWavData(const uint8_t* data, size_t size, WavData* out, std::string* error) {
    size_t pos = 12;
    bool haveFormat = false;
    while (pos + 8 <= size) {
        const uint8_t* chunk = data + pos;
        uint64_t chunkSize = le32(chunk + 4);
        size_t body = pos + 8;
        uint64_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16 || available < 16) return fail(error, "damaged WAVE format chunk");
            out->rate = le32(data + body + 4);
            out->blockAlign = le16(data + body + 12);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail(error, "WAVE data before its format");
            if (out->rate == 0 || out->blockAlign == 0)
                return fail(error, "WAVE format without rate or frame size");
            out->declared = chunkSize;
            out->present = chunkSize < available ? chunkSize : available;  // streamed or cut files
            return true;
        }
        if (chunkSize > available) break;
        pos = body + size_t(chunkSize) + (chunkSize & 1);
    }
    return fail(error, "WAVE file without sound data");
}

bool isWav(const uint8_t* data, size_t size) {
    return data && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

bool probeWav(const uint8_t* data, size_t size, double* lengthMs, std::string* error) {
    WavData wav;
    if (!findWavData(data, size, &wav, error)) return false;
    *lengthMs = double(wav.present / wav.blockAlign) * 1000.0 / wav.rate;
    return true;
}

bool probeOgg(const uint8_t* data, size_t size, double* lengthMs, std::string* error) {
    size_t pos = 0;
    uint32_t stream = 0, rate = 0;
    bool first = true, haveGranule = false;
    uint64_t granule = 0;
    while (pos + 27 <= size && std::memcmp(data + pos, "OggS", 4) == 0) {
        const uint8_t* page = data + pos;
        size_t segments = page[26];
        if (pos + 27 + segments > size) break;
        size_t bodySize = 0;
        for (size_t i = 0; i < segments; ++i) bodySize += page[27 + i];
        size_t body = pos + 27 + segments;
        if (body + bodySize > size) break;  // cut short: keep what the whole pages said
        uint32_t serial = le32(page + 14);
        if (first) {
            if (bodySize < 16 || std::memcmp(data + body, "\x01vorbis", 7) != 0)
                return fail(error, "Ogg stream is not Vorbis");
            rate = le32(data + body + 12);
            if (rate == 0) return fail(error, "Vorbis stream without a sample rate");
            stream = serial;
            first = false;
        } else if (serial == stream) {
            uint64_t g = le64(page + 6);
            if (g != ~uint64_t(0)) {  // pages that end no packet carry -1
                granule = g;
                haveGranule = true;
            }
        }
        pos = body + bodySize;
    }
    if (first) return fail(error, "damaged Ogg file");
    if (!haveGranule) return fail(error, "Ogg Vorbis stream without audio");
    if (granule > (uint64_t(1) << 53)) return fail(error, "damaged Ogg granule position");
    *lengthMs = double(granule) * 1000.0 / rate;
    return true;
}

// The size of an ID3v2 tag at the start (header and footer included), 0 when there is none.
size_t id3Size(const uint8_t* data, size_t size) {
    if (size < 10 || std::memcmp(data, "ID3", 3) != 0 || ((data[6] | data[7] | data[8] | data[9]) & 0x80)) return 0;
    const size_t body = (size_t(data[6]) << 21) | (size_t(data[7]) << 14) | (size_t(data[8]) << 7) | data[9];
    return 10 + body + ((data[5] & 0x10) ? 10 : 0);
}

} // namespace

std::string soundFormatOf(const uint8_t* data, size_t size) {
    if (!data) return "";
    if (isWav(data, size)) return "wav";
    if (size >= 27 && std::memcmp(data, "OggS", 4) == 0) {
        // The first packet of the first page names the codec.
        const size_t body = 27 + size_t(data[26]);
        if (size >= body + 8 && std::memcmp(data + body, "OpusHead", 8) == 0) return "opus";
        if (size >= body + 7 && std::memcmp(data + body, "\x01vorbis", 7) == 0) return "ogg";
        if (size >= body + 5 && std::memcmp(data + body, "\x7F" "FLAC", 5) == 0) return "flac";
        return "";
    }
    // A tag may stand before a FLAC stream as before MP3 frames.
    const size_t tag = id3Size(data, size);
    if (size > tag && size - tag >= 4 && std::memcmp(data + tag, "fLaC", 4) == 0) return "flac";
    if (tag > 0) return "mp3";
    // An MPEG audio frame: 11 bits of sync, then a version and a layer that are not reserved.
    if (size >= 4 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0 && (data[1] & 0x18) != 0x08 && (data[1] & 0x06) != 0)
        return "mp3";
    return "";
}

bool probeSoundLength(const uint8_t* data, size_t size, double* lengthMs, std::string* error) {
    if (!data || !lengthMs) return fail(error, "no sound data");
    if (isWav(data, size)) return probeWav(data, size, lengthMs, error);
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return probeOgg(data, size, lengthMs, error);
    return fail(error, "unknown sound format (WAVE or Ogg Vorbis expected)");
}

void warnIfCutShort(const uint8_t* data, size_t size, const std::string& name) {
    WavData wav;
    if (!isWav(data, size) || !findWavData(data, size, &wav, nullptr)) return;
    // All ones is what a writer that could not go back puts for a size it did not know.
    if (wav.present >= wav.declared || wav.declared == 0xFFFFFFFFu) return;
    FW_TRACE("Warning: \"" + excerpt(name) + "\" is shorter than its header says (" + std::to_string(wav.present) +
             " of " + std::to_string(wav.declared) + " bytes of sound)");
}

} // namespace fw
