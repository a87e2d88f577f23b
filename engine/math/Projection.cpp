/*
 * Formats an interval as text, both ends at fifteen significant digits.
 */
#include "engine/math/Projection.hpp"

#include <cstdio>

namespace cg {

std::string Projection::toString() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "[ %.15g, %.15g ]", min, max);
    return buf;
}

} // namespace cg
