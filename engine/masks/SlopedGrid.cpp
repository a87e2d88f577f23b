/*
 * Implements collision and debug drawing for a tile grid whose cells may be cut by a straight
 * line. Each write goes through makeTile, which builds a fresh immutable record, then store, which
 * puts it in three parallel places: the shared pointers of get_data, a flat copy in _cells and the
 * kind alone in _kinds. The collision tests read only the flat copies, accept Solid cells at once
 * and hand slope cells to collidePointInSlope. The constructor registers the Mask and Hitbox
 * checks that route to collideMask and collideHitbox.
 */
#include "engine/masks/SlopedGrid.hpp"

#include <algorithm>
#include <cmath>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/GridCells.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/display/Graphics.hpp"

namespace cg {

using Tile = masks::TileType;

namespace masks {

const char* tileTypeName(TileType type) {
    switch (type) {
    case TileType::Empty: return "Empty";
    case TileType::Solid: return "Solid";
    case TileType::AboveSlope: return "AboveSlope";
    case TileType::BelowSlope: return "BelowSlope";
    case TileType::TopLeft: return "TopLeft";
    case TileType::TopRight: return "TopRight";
    case TileType::BottomLeft: return "BottomLeft";
    case TileType::BottomRight: return "BottomRight";
    }
    return "";
}

// Tries each enum value from 0 up to BottomRight in turn, so it depends on the values being
// contiguous; text matching no name falls through to nullopt.
std::optional<TileType> tileTypeFromName(std::string_view name) {
    for (int i = 0; i <= static_cast<int>(TileType::BottomRight); ++i)
        if (name == tileTypeName(static_cast<TileType>(i))) return static_cast<TileType>(i);
    return std::nullopt;
}

} // namespace masks

namespace {

bool slopedCheckMask(Mask& self, Mask& other) { return static_cast<SlopedGrid&>(self).collideMask(other); }

bool slopedCheckHitbox(Mask& self, Mask& other) {
    // A mask that is not a Hitbox gives a null pointer here and never collides.
    auto* box = other.as<Hitbox>();
    return box && static_cast<SlopedGrid&>(self).collideHitbox(*box);
}

const Entity& slopedParentOf(const Mask& m) {
    Entity* p = m.get_parent();
    // A mask without a parent is measured from the empty entity's position instead.
    return p ? *p : *Entity::get_EMPTY();
}

bool isSlope(Tile t) { return t == Tile::AboveSlope || t == Tile::BelowSlope; }

} // namespace

SlopedGrid::SlopedGrid(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight,
                       int32_t x, int32_t y)
    : Hitbox(width, height, x, y) {
    if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0)
        fw::throwError("Illegal Grid, sizes cannot be 0.");
    _class = "SlopedGrid";
    _kindBits |= KIND;
    _tile = fw::Rectangle(0, 0, tileWidth, tileHeight);
    _tileWidth = tileWidth;
    _tileHeight = tileHeight;
    // Integer division: a 100-pixel width with 16-pixel tiles gives 6 columns, and the last 4
    // pixels lie in no cell.
    columns = width / tileWidth;
    rows = height / tileHeight;
    // Every cell starts sharing the one empty record; the flat copies and kinds start Empty to
    // match.
    _data.assign(static_cast<size_t>(rows),
                 std::vector<SlopeTilePtr>(static_cast<size_t>(columns), emptyTile()));
    _cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), *emptyTile());
    _kinds.assign(_cells.size(), static_cast<uint8_t>(Tile::Empty));
    addCheck("Mask", &slopedCheckMask);
    addCheck("Hitbox", &slopedCheckHitbox);
}

const fw::PropertyTable& SlopedGrid::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("SlopedGrid", &fw::Reflective::staticTable());
        masks::declareGridFields<SlopedGrid>(t);
        return t;
    }();
    return table;
}

const SlopeTilePtr& SlopedGrid::emptyTile() {
    static const SlopeTilePtr empty = std::make_shared<const SlopeTile>();
    return empty;
}

int32_t SlopedGrid::cellX(double px) const { return fw::floorInt(px / _tile.width); }
int32_t SlopedGrid::cellY(double py) const { return fw::floorInt(py / _tile.height); }
double SlopedGrid::cornerX() const { return slopedParentOf(*this).get_x() + _x; }
double SlopedGrid::cornerY() const { return slopedParentOf(*this).get_y() + _y; }

SlopeTilePtr SlopedGrid::makeTile(Tile type, double slope, double yOffset) const {
    SlopeTile t;
    switch (type) {
    // TopLeft's line starts at the bottom of the left edge (yOffset = tile height) and rises one
    // pixel per pixel; AboveSlope keeps the part above it, the top-left triangle on a square tile.
    case Tile::TopLeft: t = {Tile::AboveSlope, -1, _tile.height}; break;
    case Tile::TopRight: t = {Tile::AboveSlope, 1, 0}; break;
    case Tile::BottomLeft: t = {Tile::BelowSlope, 1, 0}; break;
    case Tile::BottomRight: t = {Tile::BelowSlope, -1, _tile.height}; break;
    default: t = {type, slope, yOffset * _tile.height}; break;
    }
    return std::make_shared<const SlopeTile>(t);
}

void SlopedGrid::store(int32_t column, int32_t row, const SlopeTilePtr& tile) {
    _data[static_cast<size_t>(row)][static_cast<size_t>(column)] = tile;
    // Uses columns as the row stride, as cellXY and typeXY do; all three stores are written
    // together so the tests and get_data agree.
    const size_t at = static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
    _cells[at] = *tile;
    _kinds[at] = static_cast<uint8_t>(tile->type);
}

void SlopedGrid::setTile(int32_t column, int32_t row, Tile type, double slope, double yOffset) {
    if (usePositions) {
        column = cellX(column);
        row = cellY(row);
    }
    if (!checkTile(column, row)) return;
    store(column, row, makeTile(type, slope, yOffset));
}

void SlopedGrid::clearTile(int32_t column, int32_t row) { setTile(column, row, Tile::Empty); }

const SlopeTilePtr& SlopedGrid::getTile(int32_t column, int32_t row) const {
    if (usePositions) {
        column = cellX(column);
        row = cellY(row);
    }
    return getTileXY(column, row);
}

void SlopedGrid::setRect(int32_t column, int32_t row, int32_t width, int32_t height, Tile type,
                         double slope, double yOffset) {
    if (usePositions) {
        column = cellX(column);
        row = cellY(row);
        // Width and height are floored like the corner, so with 16-pixel tiles a 40-pixel width
        // covers 2 cells.
        width = cellX(width);
        height = cellY(height);
    }
    // rectCells clips the rectangle to the grid; each cell gets its own fresh record.
    masks::rectCells(column, row, width, height, columns, rows)
        .each([&](int32_t c, int32_t r) { store(c, r, makeTile(type, slope, yOffset)); });
}

void SlopedGrid::clearRect(int32_t column, int32_t row, int32_t width, int32_t height) {
    setRect(column, row, width, height, Tile::Empty);
}

bool SlopedGrid::collidePointInSlope(double x1, double y1, double px, double py,
                                     const SlopeTile& tile) const {
    // Compares the point with the line by cross-multiplying, a = (py - lineY) * run and b = (px -
    // x1) * rise, so there is no division. With 16-pixel tiles, slope 0.5, yOffset 4 and corner
    // (0, 0), the point (8, 10) gives a = 96 and b = 64: it lies below the line, which is at y 8
    // there.
    const double lineY = y1 + tile.yOffset;
    const double dy = _tile.width * tile.slope;
    const double dx = lineRun(tile);
    const double a = (py - lineY) * dx, b = (px - x1) * dy;
    // a <= b means on or above the line (y grows downwards), so a point exactly on the line is
    // solid for AboveSlope only.
    if (tile.type == Tile::AboveSlope) return a <= b;
    if (tile.type == Tile::BelowSlope) return a > b;
    return false;
}

bool SlopedGrid::collidePoint(double x, double y) const {
    const double gx = cornerX(), gy = cornerY();
    // The cell comes from the point relative to the grid's world corner; outside the grid cellXY
    // yields the empty record and the answer is false.
    const int32_t c = cellX(x - gx), r = cellY(y - gy);
    const SlopeTile& t = cellXY(c, r);
    if (t.type == Tile::Solid) return true;
    if (!isSlope(t.type)) return false;
    return collidePointInSlope(gx + double(c) * _tile.width, gy + double(r) * _tile.height, x, y, t);
}

bool SlopedGrid::collideBox(double ox, double oy, double ow, double oh, double x, double y) const {
    const double rx = ox - x, ry = oy - y;
    CGR::rect.x = rx;
    CGR::rect.y = ry;
    return masks::boxCells(rx, ry, ow, oh, _tile.width, _tile.height, columns, rows)
        .any([&](int32_t c, int32_t r) {
            const SlopeTile& t = cellXY(c, r);
            if (t.type == Tile::Solid) return true;
            double px, py;
            // One box corner is tested per slope cell, the one deepest in the solid side: a top
            // corner for AboveSlope, on the right when the line falls to the right; a bottom
            // corner for BelowSlope, on the right when it rises.
            if (t.type == Tile::AboveSlope) {
                px = t.slope > 0 ? ox + ow : ox;
                py = oy;
            } else if (t.type == Tile::BelowSlope) {
                px = t.slope < 0 ? ox + ow : ox;
                py = oy + oh;
            } else {
                return false;
            }
            const double cx = x + double(c) * _tile.width, cy = y + double(r) * _tile.height;
            // Clamped into the cell so the half-plane test only looks at a point within the cell's
            // stretch of the line.
            px = CGR::clamp(px, cx, cx + _tileWidth);
            py = CGR::clamp(py, cy, cy + _tileHeight);
            return collidePointInSlope(cx, cy, px, py, t);
        });
}

bool SlopedGrid::collideHitbox(Hitbox& other) {
    const Entity& o = slopedParentOf(other);
    return collideBox(o.get_x() + other.get_x(), o.get_y() + other.get_y(), other.get_width(),
                      other.get_height(), cornerX(), cornerY());
}

bool SlopedGrid::collideMask(Mask& other) {
    const Entity& o = slopedParentOf(other);
    // Uses the parent entity's origin and size, not the mask's own fields.
    return collideBox(o.get_x() - o.originX, o.get_y() - o.originY, o.width, o.height, cornerX(),
                      cornerY());
}

void SlopedGrid::debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) {
    const int32_t cw = _tileWidth, ch = _tileHeight;
    const double sx = cornerX() - CGR::camera->x, sy = cornerY() - CGR::camera->y;
    const double w = cw * scaleX, h = ch * scaleY;
    auto blue = [&](double x1, double y1, double x2, double y2) {
        graphics.lineStyle(1, 0x0000FF);
        graphics.moveTo(x1, y1);
        graphics.lineTo(x2, y2);
    };
    auto typeAt = [&](int32_t c, int32_t r) { return cellXY(c, r).type; };
    masks::screenCells(sx, sy, cw, ch, CGR::width, CGR::height, columns, rows)
        .each([&](int32_t c, int32_t r) {
            const SlopeTile& t = cellXY(c, r);
            const double x = (sx + double(cw) * c) * scaleX, y = (sy + double(ch) * r) * scaleY;
            if (t.type == Tile::Solid) {
                graphics.lineStyle(1, 0xFFFFFF, 0.3);
                graphics.drawRect(x, y, w, h);
                // Solid cells get a blue edge on each side facing an Empty cell inside the grid;
                // the grid's border gets none.
                if (c < columns - 1 && typeAt(c + 1, r) == Tile::Empty) blue(x + w, y, x + w, y + h);
                if (c > 0 && typeAt(c - 1, r) == Tile::Empty) blue(x, y, x, y + h);
                if (r < rows - 1 && typeAt(c, r + 1) == Tile::Empty) blue(x, y + h, x + w, y + h);
                if (r > 0 && typeAt(c, r - 1) == Tile::Empty) blue(x, y, x + w, y);
                return;
            }
            if (!isSlope(t.type)) return;
            const double yo = t.yOffset * scaleY, s = t.slope;
            // Where the line leaves through the top or bottom edge, the rest of that edge is drawn
            // blue when the neighbour beyond it is Solid or the grid ends there.
            const bool topOpen = r == 0 || typeAt(c, r - 1) == Tile::Solid;
            const bool bottomOpen = r == rows - 1 || typeAt(c, r + 1) == Tile::Solid;
            double startX, startY, run;
            if (s == 0) {
                // A flat line crosses the cell only when it lies within it.
                if (yo < 0 || yo > h) return;
                startX = x;
                startY = y + yo;
                run = w;
            } else if (yo < 0) {
                const double d = -yo / s;
                if (topOpen) blue(x, y, x + d, y);
                startX = x + d;
                startY = y;
                run = w - d;
            } else if (yo > h) {
                const double d = (h - yo) / s;
                if (bottomOpen) blue(x, y + h, x + d, y + h);
                startX = x + d;
                startY = y + h;
                run = w - d;
            } else {
                startX = x;
                startY = y + yo;
                // e is the line's height at the right edge; if it leaves the cell, the run stops
                // at the crossing. With yo = 4, s = 1 and w = h = 16, e = 20, so run = 12 and the
                // bottom edge from x + 12 to x + 16 is drawn.
                const double e = yo + s * w;
                run = w;
                if (e < 0) {
                    run = -yo / s;
                    if (topOpen) blue(x + run, y, x + w, y);
                } else if (e > h) {
                    run = (h - yo) / s;
                    if (bottomOpen) blue(x + run, y + h, x + w, y + h);
                }
            }
            blue(startX, startY, startX + run, startY + s * run);
        });
}

} // namespace cg
