/*
 * Implements the tile map mask: cell storage, loading from text or arrays, saving, and collision
 * against boxes and other grids. The constructor registers one check function per mask class name;
 * each casts back to Grid and calls a collide method. Box tests turn the other shape into pixels
 * relative to the grid's world corner and ask boxHitsCells, while grid against grid walks the
 * finer grid's cells. All writes go through setTileXY, which checks bounds and grows a row only
 * when needed, and all reads go through getTileXY, so the uneven row storage stays consistent.
 */
#include "engine/masks/Grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/GridCells.hpp"
#include "engine/masks/Pixelmask.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/Trace.hpp"
#include "platform/display/Graphics.hpp"

namespace cg {

namespace {

// Registered under "Mask": any other mask is tested through its parent's hit box in collideMask.
bool gridCheckMask(Mask& self, Mask& other) { return static_cast<Grid&>(self).collideMask(other); }

// as<Hitbox>() yields null for a mask not of that kind, which answers no hit instead of casting
// blindly; the two checks below work the same way.
bool gridCheckHitbox(Mask& self, Mask& other) {
    auto* box = other.as<Hitbox>();
    return box && static_cast<Grid&>(self).collideHitbox(*box);
}

bool gridCheckPixelmask(Mask& self, Mask& other) {
    auto* pm = other.as<Pixelmask>();
    return pm && static_cast<Grid&>(self).collidePixelmask(*pm);
}

bool gridCheckGrid(Mask& self, Mask& other) {
    auto* g = other.as<Grid>();
    return g && static_cast<Grid&>(self).collideGrid(*g);
}

// An unattached mask is measured from Entity::get_EMPTY(), so corner and box arithmetic never
// reads through a null parent.
const Entity& gridParentOf(const Mask& m) {
    Entity* p = m.get_parent();
    return p ? *p : *Entity::get_EMPTY();
}

// Space plus the control characters tab through carriage return, the same set as isspace in the C
// locale.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether a grid token names a solid cell. The integer is read with 64-bit headroom and clamped
// to 32 bits, so its sign is all that matters and nothing can overflow.
bool tokenIsSolid(std::string_view t) {
    // Hexadecimal digits are read up to the first non-hex character, and one non-zero digit is
    // enough: "0x00A" is solid, while "0x0" and a bare "0x" are not.
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        for (size_t i = 2; i < t.size(); ++i) {
            const char c = t[i];
            const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex) break;
            if (c != '0') return true;  // any non-zero hexadecimal value is positive
        }
        return false;
    }
    size_t i = 0;
    while (i < t.size() && isSpace(t[i])) ++i;
    // Matched as a prefix after white space, so any token beginning with "true" is solid.
    if (t.substr(i, 4) == "true") return true;
    bool negative = false;
    // One sign is consumed; a minus makes every non-zero number empty, and "-0" has no non-zero
    // digit anyway.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    bool nonZero = false;
    // Only whether some digit is non-zero is kept, never the value, so "0007" is solid and a
    // hundred-digit number cannot overflow.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) nonZero = nonZero || t[i] != '0';
    return nonZero && !negative;
}

// Calls fn(index, piece) for every piece of text between separators (sep is not empty).
template <typename Fn>
void forEachPiece(std::string_view text, std::string_view sep, Fn fn) {
    // With sep ",", the text "a,,b" gives (0, "a"), (1, ""), (2, "b"), and empty text still gives
    // one empty piece at index 0. A callback that answers false stops the walk.
    size_t index = 0, start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        const std::string_view piece =
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (!fn(index, piece)) return;
        if (at == std::string_view::npos) return;
        start = at + sep.size();
        ++index;
    }
}

} // namespace

// Cell counts use integer division, so leftover pixels belong to no cell: width 100 with tileWidth
// 32 gives 3 columns, and pixels 96 to 99 always read empty. Each row vector starts empty and
// grows only when a cell in it is written.
Grid::Grid(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight, int32_t x,
           int32_t y)
    : Hitbox(width, height, x, y) {
    // Negative sizes would make a negative cell count: refused like zero ones.
    if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0)
        fw::throwError("Illegal Grid, sizes cannot be 0.");
    _class = "Grid";
    _kindBits |= KIND;
    _tile = fw::Rectangle(0, 0, tileWidth, tileHeight);
    _tileWidth = tileWidth;
    _tileHeight = tileHeight;
    columns = width / tileWidth;
    rows = height / tileHeight;
    data.resize(static_cast<size_t>(rows));
    addCheck("Mask", &gridCheckMask);
    addCheck("Hitbox", &gridCheckHitbox);
    addCheck("Pixelmask", &gridCheckPixelmask);
    addCheck("Grid", &gridCheckGrid);
}

const fw::PropertyTable& Grid::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Grid", &fw::Reflective::staticTable());
        masks::declareGridFields<Grid>(t);
        return t;
    }();
    return table;
}

// Uses floor rather than truncation: pixel -1 with 16-pixel tiles is cell -1, outside the grid,
// not cell 0.
int32_t Grid::cellX(double px) const { return fw::floorInt(px / _tile.width); }
int32_t Grid::cellY(double py) const { return fw::floorInt(py / _tile.height); }

double Grid::cornerX() const { return gridParentOf(*this).get_x() + _x; }
double Grid::cornerY() const { return gridParentOf(*this).get_y() + _y; }

void Grid::setTile(int32_t column, int32_t row, bool solid) {
    // With 16-pixel tiles, pixel 40 becomes cell 2.
    if (usePositions) {
        column = cellX(column);
        row = cellY(row);
    }
    setTileXY(column, row, solid);
}

void Grid::setTileXY(int32_t column, int32_t row, bool solid) {
    // The bounds check runs before the resize, so a row never grows past columns entries.
    if (!checkTile(column, row)) return;
    auto& line = data[static_cast<size_t>(row)];
    // Pads the row with empty cells up to the written column; clearing a cell past the row's
    // length still grows it.
    if (static_cast<size_t>(column) >= line.size()) line.resize(static_cast<size_t>(column) + 1, false);
    line[static_cast<size_t>(column)] = solid;
}

void Grid::clearTile(int32_t column, int32_t row) { setTile(column, row, false); }

bool Grid::getTile(int32_t column, int32_t row) const {
    if (usePositions) {
        column = cellX(column);
        row = cellY(row);
    }
    return getTileXY(column, row);
}

void Grid::setRect(int32_t column, int32_t row, int32_t width, int32_t height, bool solid) {
    if (usePositions) {
        column = cellX(column);
        row = cellY(row);
        // Width and height are converted like coordinates, apart from the start. From pixel 8, a
        // 40-pixel width over 16-pixel tiles becomes column 0 and 2 cells, so the cells covered
        // need not match the pixel span.
        width = cellX(width);
        height = cellY(height);
    }
    // rectCells clips to the grid first, so cells outside it are never walked.
    masks::rectCells(column, row, width, height, columns, rows)
        .each([&](int32_t c, int32_t r) { setTileXY(c, r, solid); });
}

void Grid::clearRect(int32_t column, int32_t row, int32_t width, int32_t height) {
    setRect(column, row, width, height, false);
}

void Grid::loadFromString(std::string_view text, std::string_view columnSep,
                          std::string_view rowSep) {
    if (columnSep.empty() || rowSep.empty()) fw::throwError("Illegal separator, it cannot be empty.");
    forEachPiece(text, rowSep, [&](size_t row, std::string_view line) {
        // Answering false ends the row walk at the first line past the grid.
        if (row >= static_cast<size_t>(rows)) return false;
        // An empty line leaves its row untouched: in "1\n\n1", row 1 keeps its cells.
        if (line.empty()) return true;
        forEachPiece(line, columnSep, [&](size_t column, std::string_view token) {
            if (column >= static_cast<size_t>(columns)) return false;
            // Empty tokens, as between two adjacent separators, keep their cells; any other token
            // overwrites its cell, either solid or empty.
            if (!token.empty())
                setTileXY(static_cast<int32_t>(column), static_cast<int32_t>(row), tokenIsSolid(token));
            return true;
        });
        return true;
    });
}

void Grid::loadFrom2DArray(const std::vector<std::vector<int32_t>>& array) {
    if (array.empty()) return;
    const size_t width = array[0].size();
    for (size_t y = 0; y < array.size() && y < static_cast<size_t>(rows); ++y) {
        const auto& line = array[y];
        for (size_t x = 0; x < width && x < static_cast<size_t>(columns); ++x) {
            const int32_t v = x < line.size() ? line[x] : 0;
            // Every cell in range is written, so a missing value (0) clears a cell that was solid.
            setTileXY(static_cast<int32_t>(x), static_cast<int32_t>(y), v > 0);
        }
    }
}

std::string Grid::saveToString(std::string_view columnSep, std::string_view rowSep,
                               std::string_view solid, std::string_view empty) const {
    // With the default arguments, the output reads back through loadFromString: "true" parses as
    // solid and "false" as empty.
    std::string out;
    for (int32_t r = 0; r < rows; ++r) {
        if (r > 0) out.append(rowSep);
        for (int32_t c = 0; c < columns; ++c) {
            if (c > 0) out.append(columnSep);
            out.append(getTileXY(c, r) ? solid : empty);
        }
    }
    return out;
}

std::shared_ptr<Grid> Grid::clone() const {
    // Equal sizes give the copy the same columns and rows, and it starts all empty, so only solid
    // cells need copying.
    auto copy = std::make_shared<Grid>(_width, _height, _tileWidth, _tileHeight, _x, _y);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            if (getTileXY(c, r)) copy->setTileXY(c, r, true);
    return copy;
}

bool Grid::boxHitsCells(double rx, double ry, double w, double h) const {
    // A 10-pixel box at rx = 6 over 16-pixel tiles spans pixels 6 to 15, so only column 0 is
    // tested; at rx = 7 it reaches pixel 16, and column 1 is tested as well.
    return masks::boxCells(rx, ry, w, h, _tile.width, _tile.height, columns, rows)
        .any([&](int32_t c, int32_t r) { return getTileXY(c, r); });
}

bool Grid::collideMask(Mask& other) {
    const Entity& o = gridParentOf(other);
    // The other entity's hit box starts at its position minus its origin; subtracting the grid's
    // corner makes that start relative to the grid.
    return boxHitsCells((o.get_x() - o.originX) - cornerX(), (o.get_y() - o.originY) - cornerY(),
                        o.width, o.height);
}

bool Grid::collideHitbox(Hitbox& other) {
    const Entity& o = gridParentOf(other);
    // The other box's world corner is its parent's position plus its own get_x and get_y, so a
    // shape that overrides those getters is placed by them.
    return boxHitsCells(o.get_x() + other.get_x() - cornerX(), o.get_y() + other.get_y() - cornerY(),
                        other.get_width(), other.get_height());
}

bool Grid::collideGrid(Grid& other) {
    Grid& a = *this;
    Grid& b = other;
    const double aLeft = a.cornerX(), aTop = a.cornerY();
    const double bLeft = b.cornerX(), bTop = b.cornerY();
    const double aRight = aLeft + a._width, aBottom = aTop + a._height;
    const double bRight = bLeft + b._width, bBottom = bTop + b._height;
    // The bounding boxes are compared first; boxes that only touch pass here and go on to the cell
    // walk.
    if (bLeft > aRight || aLeft > bRight || aBottom < bTop || aTop > bBottom) return false;

    // Each axis steps by the smaller tile size of the two grids (on a tie, the other grid's),
    // chosen per axis on its own.
    const Grid& gx = a._tileWidth < b._tileWidth ? a : b;
    const Grid& gy = a._tileHeight < b._tileHeight ? a : b;
    const double stepX = gx._tileWidth, stepY = gy._tileHeight;
    const double gxLeft = &gx == &a ? aLeft : bLeft;
    const double gyTop = &gy == &a ? aTop : bTop;
    // The start is snapped down onto the finer grid's cell lines: with that grid at 0, 8-pixel
    // tiles, and the overlap starting at 13, startX = floor(13 / 8) * 8 = 8.
    const double startX = gxLeft + std::floor((std::max(aLeft, bLeft) - gxLeft) / stepX) * stepX;
    const double startY = gyTop + std::floor((std::max(aTop, bTop) - gyTop) / stepY) * stepY;
    const double endX = std::min(aRight, bRight), endY = std::min(aBottom, bBottom);

    // Counted steps: adding a step to a far-away coordinate could leave it unchanged.
    const double countY = std::ceil((endY - startY) / stepY), countX = std::ceil((endX - startX) / stepX);
    for (double j = 0; j < countY; ++j) {
        const double y = startY + j * stepY;
        for (double i = 0; i < countX; ++i) {
            const double x = startX + i * stepX;
            // The four corner pixels of the current step cell are tested in both grids; a pixel
            // that is solid in both is a hit.
            const double xs[4] = {x, x + stepX - 1, x, x + stepX - 1};
            const double ys[4] = {y, y, y + stepY - 1, y + stepY - 1};
            for (int k = 0; k < 4; ++k) {
                if (a.getTileXY(a.cellX(xs[k] - aLeft), a.cellY(ys[k] - aTop)) &&
                    b.getTileXY(b.cellX(xs[k] - bLeft), b.cellY(ys[k] - bTop)))
                    return true;
            }
        }
    }
    return false;
}

bool Grid::collidePixelmask(Pixelmask&) {
    FW_TRACE("Pixelmasks will not work in targets other than flash due to hittest not being "
             "implemented in OpenFL.");
    return false;
}

void Grid::squareProjection(const fw::Point& axis, fw::Point& point) const {
    if (axis.y > axis.x) point.setTo(axis.x, axis.y);
    else point.setTo(axis.y, axis.x);
}

void Grid::debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) {
    const int32_t cw = _tileWidth, ch = _tileHeight;
    // The corner is made relative to the camera before scaling; each cell's position is then
    // multiplied by scaleX and scaleY.
    const double sx = cornerX() - CGR::camera->x, sy = cornerY() - CGR::camera->y;
    const double w = cw * scaleX, h = ch * scaleY;
    auto side = [&](bool open, double x1, double y1, double x2, double y2) {
        if (!open) return;
        graphics.lineStyle(1, 0x0000FF);
        graphics.moveTo(x1, y1);
        graphics.lineTo(x2, y2);
    };
    // Only the cells that screenCells says may be visible are walked, so a large map costs only
    // its visible part.
    masks::screenCells(sx, sy, cw, ch, CGR::width, CGR::height, columns, rows)
        .each([&](int32_t c, int32_t r) {
            if (!getTileXY(c, r)) return;
            const double x = (sx + double(cw) * c) * scaleX, y = (sy + double(ch) * r) * scaleY;
            graphics.lineStyle(1, 0xFFFFFF, 0.3);
            graphics.drawRect(x, y, w, h);
            // A blue side is drawn only between a solid cell and an empty neighbour inside the
            // grid; sides on the grid's outer edge are never drawn.
            side(c < columns - 1 && !getTileXY(c + 1, r), x + w, y, x + w, y + h);
            side(c > 0 && !getTileXY(c - 1, r), x, y, x, y + h);
            side(r < rows - 1 && !getTileXY(c, r + 1), x, y + h, x + w, y + h);
            side(r > 0 && !getTileXY(c, r - 1), x, y, x + w, y);
        });
}

} // namespace cg
