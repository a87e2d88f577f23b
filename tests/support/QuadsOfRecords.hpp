#pragma once
// Engine-layout tile records (rectangle, 2x2 matrix, colour, alpha: 14 floats each) written as
// quads instead, the way the engine writes its images' tiles.
#include <cstddef>
#include <vector>

#include "platform/display/BitmapData.hpp"
#include "platform/display/TileQuads.hpp"

namespace testsupport {

inline fw::TileQuads quadsOf(const std::vector<double>& records, const fw::BitmapData& bitmap) {
    fw::TileQuads quads;
    const double w = bitmap.get_width(), h = bitmap.get_height();
    for (size_t i = 0; i + 14 <= records.size(); i += 14) {
        const double* r = &records[i];
        fw::TileCorners k;
        if (!fw::tileCornersOf(r[2], r[3], r[4], r[5], 0, 0, w, h, 1 / w, 1 / h, k)) continue;
        quads.add(k, r[0], r[1], r[6], r[7], r[8], r[9], fw::packTileColor(r[10], r[11], r[12], r[13]));
    }
    return quads;
}

} // namespace testsupport
