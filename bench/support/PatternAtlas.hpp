#pragma once
// The benchmarks' atlas texels: varied colours and alphas, so that every renderer uploads and
// samples a real texture as it would for art (a bitmap left at one colour draws from one texel,
// which SDL queues differently).
#include <cstdint>

namespace benchsupport {

// Texel (x, y) of an atlas, as 0xAARRGGBB; alpha from 64 to 255.
inline uint32_t patternTexel(int x, int y) {
    const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    return (64 + (h >> 24) % 192) << 24 | (h & 0xFFFFFFu);
}

} // namespace benchsupport
