#pragma once
// A tile map mask whose cells can be cut by a straight line: solid on or above it (AboveSlope) or
// strictly below it (BelowSlope), besides whole (Solid) and Empty cells. Sizes, offset, cell
// addressing and usePositions are those of Grid. The line of a slope cell passes through
// (cell left, cell top + yOffset) and rises `slope` pixels (y down) per pixel of run; slope 0 is
// a horizontal line at yOffset.
//
// Cells hold shared, never-changed records: every write stores a fresh one, and all cells of a
// new grid share SlopedGrid::emptyTile().
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/masks/Hitbox.hpp"
#include "platform/Properties.hpp"
#include "platform/geom/Rectangle.hpp"

namespace cg {

namespace masks {

// The kind of a sloped grid cell. The four corner kinds are accepted by setTile only and stored
// as AboveSlope or BelowSlope cells.
enum class TileType { Empty = 0, Solid = 1, AboveSlope = 2, BelowSlope = 3, TopLeft = 4, TopRight = 5, BottomLeft = 6, BottomRight = 7 };

// "Empty", "Solid", ... ; "" for a value outside the enum.
const char* tileTypeName(TileType type);
// The kind of that exact name ("Empty" ... "BottomRight"); its index is the enum's value.
// nullopt for any other text.
std::optional<TileType> tileTypeFromName(std::string_view name);

} // namespace masks

// One cell of a sloped grid. yOffset is in pixels from the cell's top edge.
struct SlopeTile {
    masks::TileType type = masks::TileType::Empty;  // Empty, Solid, AboveSlope or BelowSlope
    double slope = 0;    // pixels the line falls (y down) per pixel to the right
    double yOffset = 0;  // where the line meets the cell's left edge
};

using SlopeTilePtr = std::shared_ptr<const SlopeTile>;

// Its fields and properties can be read by name (usePositions and the box also written).
class SlopedGrid : public Hitbox, public fw::Reflective {
public:
    // This class's bit in MaskKind.
    static constexpr uint32_t KIND = MaskKind::SlopedGrid;

    // As Grid: throws "Illegal Grid, sizes cannot be 0." when a size is 0 or negative.
    SlopedGrid(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight, int32_t x = 0,
               int32_t y = 0);

    // The record shared by every empty cell of a new grid and returned for cells outside a grid.
    static const SlopeTilePtr& emptyTile();

    // The properties by name: usePositions, columns, rows, tileWidth, tileHeight, x, y, width,
    // height.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    bool usePositions = false;  // cell arguments are pixels inside the grid (see Grid)
    int32_t columns = 0;        // cells across
    int32_t rows = 0;           // cells down
    // rows x columns records, indexed by row, then column. Written only through the cell
    // operations.
    const std::vector<std::vector<SlopeTilePtr>>& get_data() const { return _data; }

    // A cell's size in pixels.
    int32_t get_tileWidth() const { return _tileWidth; }
    int32_t get_tileHeight() const { return _tileHeight; }

    // Stores a fresh record. Corner kinds ignore slope and yOffset; for the others yOffset is a
    // fraction of the tile height. Ignored outside the grid.
    void setTile(int32_t column = 0, int32_t row = 0, masks::TileType type = masks::TileType::Solid,
                 double slope = 0, double yOffset = 0);
    void clearTile(int32_t column = 0, int32_t row = 0);  // makes the cell Empty
    // Whether the indices name a cell (never converted from positions).
    bool checkTile(int32_t column, int32_t row) const {
        return column >= 0 && column < columns && row >= 0 && row < rows;
    }
    // The stored record, or emptyTile() outside the grid.
    const SlopeTilePtr& getTile(int32_t column = 0, int32_t row = 0) const;
    // The record by index, whatever usePositions says.
    const SlopeTilePtr& getTileXY(int32_t column, int32_t row) const {
        if (!checkTile(column, row)) return emptyTile();
        return _data[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
    // The kind of the cell by index (Empty outside the grid).
    masks::TileType typeXY(int32_t column, int32_t row) const {
        if (!checkTile(column, row)) return masks::TileType::Empty;
        return static_cast<masks::TileType>(
            _kinds[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)]);
    }
    // A copy of the cell's record by index (the empty record outside the grid), from storage
    // laid out for the collision tests.
    const SlopeTile& cellXY(int32_t column, int32_t row) const {
        if (!checkTile(column, row)) return *emptyTile();
        return _cells[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)];
    }
    // setTile over a rectangle of cells (clipped to the grid).
    void setRect(int32_t column = 0, int32_t row = 0, int32_t width = 1, int32_t height = 1,
                 masks::TileType type = masks::TileType::Solid, double slope = 0, double yOffset = 0);
    // Makes a rectangle of cells Empty.
    void clearRect(int32_t column = 0, int32_t row = 0, int32_t width = 1, int32_t height = 1);

    // Whether a world point lies in a solid part.
    bool collidePoint(double x, double y) const;
    // Whether (px, py) lies in the solid part of a slope cell with corner (x1, y1) (the half
    // plane; the caller keeps the point inside the cell).
    bool collidePointInSlope(double x1, double y1, double px, double py, const SlopeTile& tile) const;
    // Whether the box (ox, oy, ow, oh) meets a solid part, this grid's corner being (x, y).
    bool collideBox(double ox, double oy, double ow, double oh, double x, double y) const;

    bool collideMask(Mask& other) override;
    bool collideHitbox(Hitbox& other) override;
    void debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) override;

    // The cell of a pixel coordinate relative to the grid's corner (may lie outside the grid).
    int32_t cellX(double px) const;
    int32_t cellY(double py) const;
    // The grid's world corner: parent position plus offset.
    double cornerX() const;
    double cornerY() const;
    // The horizontal run of a cell's line over one tile: the tile width (also for slope 0).
    double lineRun(const SlopeTile& tile) const {
        // tile width x slope / slope, which is no number for a flat line.
        if (tile.slope == 0) return _tile.width;
        return (_tile.width * tile.slope) / tile.slope;
    }

private:
    SlopeTilePtr makeTile(masks::TileType type, double slope, double yOffset) const;
    void store(int32_t column, int32_t row, const SlopeTilePtr& tile);

    std::vector<std::vector<SlopeTilePtr>> _data;
    // The same records by value in one block, row after row, and their kinds alone in a much
    // smaller one: the tests walk these, and most cells need no more than their kind.
    std::vector<SlopeTile> _cells;
    std::vector<uint8_t> _kinds;

    fw::Rectangle _tile;
    int32_t _tileWidth = 1;
    int32_t _tileHeight = 1;
};

} // namespace cg
