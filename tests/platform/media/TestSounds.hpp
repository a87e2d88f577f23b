#pragma once
// Sound data for tests: silent 16-bit PCM WAVE files of a given length, in memory.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Assets.hpp"
#include "platform/ByteArray.hpp"

namespace testsounds {

inline void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
inline void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

// lengthMs of silence at `rate` frames per second.
inline std::vector<uint8_t> wav(double lengthMs, uint32_t rate = 8000, uint16_t channels = 1) {
    uint32_t frames = uint32_t(lengthMs * rate / 1000.0 + 0.5);
    uint32_t dataBytes = frames * channels * 2;
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
    put32(v, 36 + dataBytes);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(v, 16);
    put16(v, 1);  // PCM
    put16(v, channels);
    put32(v, rate);
    put32(v, rate * channels * 2);
    put16(v, uint16_t(channels * 2));
    put16(v, 16);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put32(v, dataBytes);
    v.resize(v.size() + dataBytes, 0);
    return v;
}

inline std::shared_ptr<fw::SoundAsset> asset(double lengthMs, const std::string& path = "") {
    auto a = std::make_shared<fw::SoundAsset>();
    a->path = path;
    a->bytes = std::make_shared<fw::ByteArray>(wav(lengthMs));
    return a;
}

} // namespace testsounds
