#include "engine/masks/SlopedGrid.hpp"

#include <algorithm>
#include <cmath>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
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

} // namespace masks

namespace {

bool checkMask(Mask& self, Mask& other) { return static_cast<SlopedGrid&>(self).collideMask(other); }

bool checkHitbox(Mask& self, Mask& other) {
    auto* box = other.as<Hitbox>();
    return box && static_cast<SlopedGrid&>(self).collideHitbox(*box);
}

const Entity& parentOf(const Mask& m) {
    Entity* p = m.get_parent();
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
    columns = width / tileWidth;
    rows = height / tileHeight;
    _data.assign(static_cast<size_t>(rows),
                 std::vector<SlopeTilePtr>(static_cast<size_t>(columns), emptyTile()));
    _cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), *emptyTile());
    _kinds.assign(_cells.size(), static_cast<uint8_t>(Tile::Empty));
    addCheck("Mask", &checkMask);
    addCheck("Hitbox", &checkHitbox);
}

const SlopeTilePtr& SlopedGrid::emptyTile() {
    static const SlopeTilePtr empty = std::make_shared<const SlopeTile>();
    return empty;
}

int32_t SlopedGrid::cellX(double px) const { return fw::floorInt(px / _tile.width); }
int32_t SlopedGrid::cellY(double py) const { return fw::floorInt(py / _tile.height); }
double SlopedGrid::cornerX() const { return parentOf(*this).get_x() + _x; }
double SlopedGrid::cornerY() const { return parentOf(*this).get_y() + _y; }

SlopeTilePtr SlopedGrid::makeTile(Tile type, double slope, double yOffset) const {
    SlopeTile t;
    switch (type) {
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
        width = cellX(width);
        height = cellY(height);
    }
    if (height < 1 || width < 1) return;
    const int64_t r0 = std::max<int64_t>(row, 0), r1 = std::min<int64_t>(int64_t(row) + height, rows);
    const int64_t c0 = std::max<int64_t>(column, 0),
                  c1 = std::min<int64_t>(int64_t(column) + width, columns);
    for (int64_t r = r0; r < r1; ++r)
        for (int64_t c = c0; c < c1; ++c)
            store(static_cast<int32_t>(c), static_cast<int32_t>(r), makeTile(type, slope, yOffset));
}

void SlopedGrid::clearRect(int32_t column, int32_t row, int32_t width, int32_t height) {
    setRect(column, row, width, height, Tile::Empty);
}

bool SlopedGrid::collidePointInSlope(double x1, double y1, double px, double py,
                                     const SlopeTile& tile) const {
    const double lineY = y1 + tile.yOffset;
    const double dy = _tile.width * tile.slope;
    const double dx = lineRun(tile);
    const double a = (py - lineY) * dx, b = (px - x1) * dy;
    if (tile.type == Tile::AboveSlope) return a <= b;
    if (tile.type == Tile::BelowSlope) return a > b;
    return false;
}

bool SlopedGrid::collidePoint(double x, double y) const {
    const double gx = cornerX(), gy = cornerY();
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
    // Cells outside the grid are empty: the range is clipped to the grid first.
    const int32_t c0 = std::max(cellX(rx), 0), c1 = std::min(cellX(rx + ow - 1), columns - 1);
    const int32_t r0 = std::max(cellY(ry), 0), r1 = std::min(cellY(ry + oh - 1), rows - 1);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            const SlopeTile& t = cellXY(c, r);
            if (t.type == Tile::Solid) return true;
            double px, py;
            if (t.type == Tile::AboveSlope) {
                px = t.slope > 0 ? ox + ow : ox;
                py = oy;
            } else if (t.type == Tile::BelowSlope) {
                px = t.slope < 0 ? ox + ow : ox;
                py = oy + oh;
            } else {
                continue;
            }
            const double cx = x + double(c) * _tile.width, cy = y + double(r) * _tile.height;
            px = CGR::clamp(px, cx, cx + _tileWidth);
            py = CGR::clamp(py, cy, cy + _tileHeight);
            if (collidePointInSlope(cx, cy, px, py, t)) return true;
        }
    }
    return false;
}

bool SlopedGrid::collideHitbox(Hitbox& other) {
    const Entity& o = parentOf(other);
    return collideBox(o.get_x() + other.get_x(), o.get_y() + other.get_y(), other.get_width(),
                      other.get_height(), cornerX(), cornerY());
}

bool SlopedGrid::collideMask(Mask& other) {
    const Entity& o = parentOf(other);
    return collideBox(o.get_x() - o.originX, o.get_y() - o.originY, o.width, o.height, cornerX(),
                      cornerY());
}

void SlopedGrid::debugDraw(fw::Graphics& graphics, double scaleX, double scaleY) {
    const int32_t cw = _tileWidth, ch = _tileHeight;
    const double sx = cornerX() - CGR::camera->x, sy = cornerY() - CGR::camera->y;
    const int32_t c0 = fw::floorInt(-sx / cw), r0 = fw::floorInt(-sy / ch);
    const int32_t nc = fw::ceilInt(static_cast<double>(CGR::width) / cw);
    const int32_t nr = fw::ceilInt(static_cast<double>(CGR::height) / ch);
    if (c0 > columns || r0 > rows || int64_t(c0) + nc + 1 < 0 || int64_t(r0) + nr + 1 < 0) return;
    const int32_t cEnd = static_cast<int32_t>(std::min<int64_t>(columns, int64_t(c0) + nc + 1));
    const int32_t rEnd = static_cast<int32_t>(std::min<int64_t>(rows, int64_t(r0) + nr + 1));
    const double w = cw * scaleX, h = ch * scaleY;
    auto blue = [&](double x1, double y1, double x2, double y2) {
        graphics.lineStyle(1, 0x0000FF);
        graphics.moveTo(x1, y1);
        graphics.lineTo(x2, y2);
    };
    auto typeAt = [&](int32_t c, int32_t r) { return cellXY(c, r).type; };
    for (int32_t r = std::max(r0, 0); r < rEnd; ++r) {
        for (int32_t c = std::max(c0, 0); c < cEnd; ++c) {
            const SlopeTile& t = cellXY(c, r);
            const double x = (sx + double(cw) * c) * scaleX, y = (sy + double(ch) * r) * scaleY;
            if (t.type == Tile::Solid) {
                graphics.lineStyle(1, 0xFFFFFF, 0.3);
                graphics.drawRect(x, y, w, h);
                if (c < columns - 1 && typeAt(c + 1, r) == Tile::Empty) blue(x + w, y, x + w, y + h);
                if (c > 0 && typeAt(c - 1, r) == Tile::Empty) blue(x, y, x, y + h);
                if (r < rows - 1 && typeAt(c, r + 1) == Tile::Empty) blue(x, y + h, x + w, y + h);
                if (r > 0 && typeAt(c, r - 1) == Tile::Empty) blue(x, y, x + w, y);
                continue;
            }
            if (!isSlope(t.type)) continue;
            const double yo = t.yOffset * scaleY, s = t.slope;
            const bool topOpen = r == 0 || typeAt(c, r - 1) == Tile::Solid;
            const bool bottomOpen = r == rows - 1 || typeAt(c, r + 1) == Tile::Solid;
            double startX, startY, run;
            if (s == 0) {
                // A flat line crosses the cell only when it lies within it.
                if (yo < 0 || yo > h) continue;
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
        }
    }
}

} // namespace cg
