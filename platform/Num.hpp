#pragma once
// Float-to-Int conversion with defined results for every input. C++ leaves NaN, infinities and
// out-of-range values undefined; here NaN gives 0 and out-of-range values saturate.
#include <cmath>
#include <cstdint>
#include <limits>

namespace fw {

// Truncates toward zero.
inline int32_t toInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

inline int32_t floorInt(double v) { return toInt(std::floor(v)); }
inline int32_t ceilInt(double v) { return toInt(std::ceil(v)); }
// Rounds half up, as floor(v + 0.5).
inline int32_t roundInt(double v) { return toInt(std::floor(v + 0.5)); }
// Rounds half away from zero, as std::round.
inline int32_t nearestInt(double v) { return toInt(std::round(v)); }

// Truncates toward zero into [lo, hi]; NaN gives lo.
inline int32_t clampInt(double v, int32_t lo, int32_t hi) {
    if (std::isnan(v)) return lo;
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    return static_cast<int32_t>(v);
}

// Wrapping 32-bit arithmetic for integer code that must not overflow into undefined behaviour.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

} // namespace fw
