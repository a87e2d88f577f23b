/*
 * Cuts an atlas image into a grid of equal tile regions and hands them out by index. prepare fills
 * the region list once and getRegion reads it, so getRegion finds regions only after prepare has
 * run on an atlas with data.
 */
#include "engine/atlas/TileAtlas.hpp"

#include <cmath>

#include "engine/CGR.hpp"
#include "platform/Error.hpp"

namespace cg {

TileAtlas::TileAtlas(AtlasData::Ptr source) : Atlas(std::move(source)) {}

std::shared_ptr<AtlasRegion> TileAtlas::getRegion(int32_t index) const {
    if (index < 0) return nullptr;
    if (size_t(index) < _regions.size()) return _regions[size_t(index)];
    fw::throwError("Atlas doesn't have a region number \"" + std::to_string(index) + "\"");
}

void TileAtlas::prepare(int32_t tileWidth, int32_t tileHeight, int32_t tileMarginWidth,
                        int32_t tileMarginHeight) {
    // A later prepare, even with other sizes, keeps the first cut.
    if (!_regions.empty()) return;
    if (tileWidth <= 0 || tileHeight <= 0) {
        fw::throwError("Illegal tile size " + std::to_string(tileWidth) + " x " +
                       std::to_string(tileHeight) + ", sizes must be greater than 0.");
    }
    // Integer division drops partial tiles: a 100 x 70 image with 32 x 32 tiles gives 3 columns
    // and 2 rows, so 6 regions.
    const int32_t columns = get_width() / tileWidth;
    const int32_t rows = get_height() / tileHeight;
    CGR::rect.width = tileWidth;
    CGR::rect.height = tileHeight;
    CGR::point.x = 0;
    CGR::point.y = 0;
    // The shared CGR::rect and CGR::point are written even when no regions are cut.
    if (rows < 1 || !_data) return;
    _regions.reserve(size_t(rows) * size_t(std::max(columns, 0)));
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            // Margins shift positions only: with 32-pixel tiles and a 2-pixel margin, column 2
            // starts at x = 68.
            CGR::rect.y = double(row) * (tileHeight + tileMarginHeight);
            CGR::rect.x = double(column) * (tileWidth + tileMarginWidth);
            _regions.push_back(std::make_shared<AtlasRegion>(_data, CGR::rect));
        }
    }
}

} // namespace cg
