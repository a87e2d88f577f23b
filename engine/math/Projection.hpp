#pragma once
// An interval on an axis, filled by every mask's project().
#include <string>

namespace cg {

class Projection {
public:
    double max = 0;
    double min = 0;

    // Touching intervals overlap.
    bool overlaps(const Projection& other) const {
        if (min > other.max) return false;
        return !(other.min > max);
    }
    // The overlap measured from whichever interval reaches further; kept as callers know it.
    double getOverlap(const Projection& other) const {
        return max > other.max ? max - other.min : other.max - min;
    }
    // "[ min, max ]", each number as "%.15g".
    std::string toString() const;
};

} // namespace cg
