#pragma once
// An atlas cut into a grid of equal cells, addressed by index row * columns + column (the frames
// of sprite maps). Cut once by prepare(); later calls change nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasRegion.hpp"

namespace cg {

class TileAtlas : public Atlas {
public:
    // source may be null (an image that could not be loaded): the atlas then has size 0 and no
    // regions.
    explicit TileAtlas(AtlasData::Ptr source);

    // The region at index; null for a negative index. An index at or past the end throws
    // "Atlas doesn't have a region number \"<index>\"".
    virtual std::shared_ptr<AtlasRegion> getRegion(int32_t index) const;
    // Cuts columns = floor(width / tileWidth) by rows = floor(height / tileHeight) cells, the
    // cell (column, row) at (column * (tileWidth + marginWidth), row * (tileHeight +
    // marginHeight)); margins do not enter the counts. Writes CGR::rect and CGR::point. A tile
    // size of 0 or less throws a clear error.
    virtual void prepare(int32_t tileWidth, int32_t tileHeight, int32_t tileMarginWidth = 0,
                         int32_t tileMarginHeight = 0);

    size_t get_regionCount() const { return _regions.size(); }

private:
    std::vector<std::shared_ptr<AtlasRegion>> _regions;
};

} // namespace cg
