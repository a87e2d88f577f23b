#pragma once
// The common base of the ways an atlas is cut into regions (TileAtlas: a grid of equal cells;
// TextureAtlas: named regions), and the engine-wide tile smoothing default.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/Fwd.hpp"
#include "engine/atlas/AtlasData.hpp"

namespace cg {

class Atlas {
public:
    virtual ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    // Smoothing of tiles queued without an explicit choice; false at start-up. The screen's
    // smoothing property reads and writes it in HARDWARE mode.
    static bool smooth;

    // The atlas's pixel size; 0 when the atlas has no data (its image could not be loaded).
    virtual int32_t get_width() const;
    virtual int32_t get_height() const;
    // Destroys the atlas data (see AtlasData::destroy), which every region of it shares.
    virtual void destroy();
    // Passes the arguments unchanged to AtlasData::prepareTile; nothing without data.
    virtual void prepareTile(const fw::Rectangle& rect, double x, double y, int32_t layer,
                             double scaleX = 1, double scaleY = 1, double angle = 0,
                             double red = 1, double green = 1, double blue = 1, double alpha = 1,
                             std::optional<bool> smooth = std::nullopt);

    const AtlasData::Ptr& get_data() const { return _data; }

    // A region over the whole atlas: (0, 0, width, height). A null atlas gives a region with
    // no parent and size 0, which draws nothing.
    static std::shared_ptr<AtlasRegion> loadImageAsRegion(const AtlasData::Ptr& atlas);

protected:
    explicit Atlas(AtlasData::Ptr source);

    AtlasData::Ptr _data;
};

} // namespace cg
