#pragma once
// A tile map mask: a rectangle of equal cells, each solid or empty, at an offset from its parent
// entity. Cells are addressed by column and row index; a pixel coordinate relative to the grid's
// corner lies in cell floor(coordinate / tile size). Cells outside 0 <= column < columns,
// 0 <= row < rows do not exist: they read as empty and writes to them are ignored.
//
// The grid's world corner is always the parent's position (x, y getters) plus the grid's own
// offset, also when the grid sits inside a mask list.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/masks/Hitbox.hpp"
#include "platform/Properties.hpp"
#include "platform/geom/Rectangle.hpp"

namespace cg {

// Its fields and properties can be read by name (usePositions and the box also written).
class Grid : public Hitbox, public fw::Reflective {
public:
    // This class's bit in MaskKind.
    static constexpr uint32_t KIND = MaskKind::Grid;

    // width x height pixels (not rounded to whole tiles) cut into tileWidth x tileHeight cells,
    // at offset (x, y). Throws "Illegal Grid, sizes cannot be 0." when a size is 0 or negative.
    Grid(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight, int32_t x = 0,
         int32_t y = 0);

    // The properties by name: usePositions, columns, rows, tileWidth, tileHeight, x, y, width,
    // height.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    // When true, the column and row arguments of setTile, getTile, clearTile, setRect and
    // clearRect (and setRect's width and height) are pixels inside the grid. Nothing else reads it.
    bool usePositions = false;
    int32_t columns = 0;  // cells across
    int32_t rows = 0;     // cells down
    // Indexed by row, then column; true = solid. A row is only as long as its highest written
    // column + 1; cells beyond a row's length are empty.
    std::vector<std::vector<bool>> data;

    // A cell's size in pixels.
    int32_t get_tileWidth() const { return _tileWidth; }
    int32_t get_tileHeight() const { return _tileHeight; }

    // Makes a cell solid or empty (cells or pixels: see usePositions); nothing outside the grid.
    void setTile(int32_t column = 0, int32_t row = 0, bool solid = true);
    // setTile by cell indices always, whatever usePositions says.
    void setTileXY(int32_t column = 0, int32_t row = 0, bool solid = true);
    void clearTile(int32_t column = 0, int32_t row = 0);  // setTile(column, row, false)
    // Whether the indices name a cell (never converted from positions).
    bool checkTile(int32_t column, int32_t row) const {
        return column >= 0 && column < columns && row >= 0 && row < rows;
    }
    // Whether a cell is solid (cells or pixels: see usePositions); false outside the grid.
    bool getTile(int32_t column = 0, int32_t row = 0) const;
    // getTile by cell indices always.
    bool getTileXY(int32_t column = 0, int32_t row = 0) const {
        if (!checkTile(column, row) || static_cast<size_t>(row) >= data.size()) return false;
        const auto& line = data[static_cast<size_t>(row)];
        return static_cast<size_t>(column) < line.size() && line[static_cast<size_t>(column)];
    }
    // setTile over a rectangle of cells (clipped to the grid).
    void setRect(int32_t column = 0, int32_t row = 0, int32_t width = 1, int32_t height = 1,
                 bool solid = true);
    // setRect(column, row, width, height, false).
    void clearRect(int32_t column = 0, int32_t row = 0, int32_t width = 1, int32_t height = 1);

    // Fills cells from text: token j of line i names cell (j, i). A token is solid when it starts
    // with an integer above 0 (decimal after optional white space and sign, or 0x hexadecimal;
    // values beyond 32 bits clamp) or with "true" after optional white space; any other
    // non-empty token makes an empty cell. Empty tokens and empty lines leave their cells as they
    // were; tokens and lines beyond the grid are ignored. Throws "Illegal separator, it cannot be
    // empty." for an empty separator. Never fails on any other text.
    void loadFromString(std::string_view text, std::string_view columnSep = ",",
                        std::string_view rowSep = "\n");
    // Fills cells from numbers (> 0 is solid). The first row's length bounds every row; a shorter
    // row reads 0 for its missing values.
    void loadFrom2DArray(const std::vector<std::vector<int32_t>>& array);
    // Every cell, rows joined by rowSep and cells by columnSep; nothing trails.
    std::string saveToString(std::string_view columnSep = ",", std::string_view rowSep = "\n",
                             std::string_view solid = "true", std::string_view empty = "false") const;
    // A new unattached grid with the same size, offset and cells; usePositions is false.
    std::shared_ptr<Grid> clone() const;

    bool collideMask(Mask& other) override;
    bool collideHitbox(Hitbox& other) override;
    // Whether a solid cell of each grid overlaps.
    virtual bool collideGrid(Grid& other);
    // Pixel masks are not tested against grids: writes a trace line and answers false.
    virtual bool collidePixelmask(Pixelmask& other);

    // Writes (smaller, larger) of the axis's coordinates into point.
    void squareProjection(const fw::Point& axis, fw::Point& point) const;

    // Draws the solid cells that can be on screen, with blue sides towards empty neighbours.
    void debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) override;

    // The cell of a pixel coordinate relative to the grid's corner (may lie outside the grid).
    int32_t cellX(double px) const;
    int32_t cellY(double py) const;

protected:
    // Whether any solid cell lies in the box (relative to the grid's corner, w x h pixels).
    bool boxHitsCells(double rx, double ry, double w, double h) const;
    // The grid's top left corner in the world: the parent's position plus the offset.
    double cornerX() const;
    double cornerY() const;

    fw::Rectangle _tile;         // a cell's rectangle, reused by the tests
    int32_t _tileWidth = 1;      // get_tileWidth
    int32_t _tileHeight = 1;     // get_tileHeight
};

} // namespace cg
