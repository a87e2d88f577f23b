/*
 * Implements the Tilesheet's drawing calls and the out-of-line parts of TileQuads. The sheet keeps
 * one shared TileSource holding the bitmap and registered rectangles; drawTiles passes caller
 * floats to Graphics::appendTiles. The swap calls instead take a recycled TileSource from handOver
 * and swap the caller's buffer or quads into it. tileBatchData reads a batch's floats back either
 * from that owned source or from the Graphics' own data.
 */
#include "platform/display/Tilesheet.hpp"

#include <algorithm>
#include <utility>

#include "platform/display/Graphics.hpp"

namespace fw {

Tilesheet::Tilesheet(std::shared_ptr<BitmapData> bitmap) : _source(std::make_shared<TileSource>()) {
    _source->bitmap = std::move(bitmap);
}

int Tilesheet::addTileRect(const Rectangle& rect, const Point* centerPoint) {
    _source->rects.push_back(rect);
    // A null centre stores a default Point, so centers stays the same length as rects.
    _source->centers.push_back(centerPoint ? *centerPoint : Point());
    // The id is the rectangle's index: the first registered gets 0, the next 1.
    return static_cast<int>(_source->rects.size()) - 1;
}

Rectangle Tilesheet::getTileRect(int id) const {
    if (id < 0 || id >= get_numTiles()) return {};
    return _source->rects[static_cast<size_t>(id)];
}

void Tilesheet::drawTiles(Graphics& graphics, const std::vector<double>& data, bool smooth, int flags,
                          int count) const {
    // A negative count takes every float; otherwise it is clamped, so count 10 on six floats
    // passes six.
    size_t n = count < 0 ? data.size() : std::min(data.size(), static_cast<size_t>(count));
    drawTiles(graphics, data.data(), n, smooth, flags);
}

void Tilesheet::drawTiles(const std::shared_ptr<Graphics>& graphics, const std::vector<double>& data,
                          bool smooth, int flags, int count) const {
    if (graphics) drawTiles(*graphics, data, smooth, flags, count);
}

void Tilesheet::drawTiles(Graphics& graphics, const double* data, size_t count, bool smooth, int flags) const {
    if (data == nullptr || count == 0) return;
    graphics.appendTiles(_source, data, count, smooth, flags);
}

std::shared_ptr<TileSource> Tilesheet::handOver() {
    std::shared_ptr<TileSource> batch;
    for (const auto& s : _handed) {
        // A use count of one means only _handed holds this source, so no batch in any Graphics
        // still refers to it; the first such one is reused.
        if (s.use_count() == 1) {
            batch = s;
            break;
        }
    }
    if (!batch) {
        batch = std::make_shared<TileSource>();
        // A new source shares the sheet's bitmap pointer; _handed grows only to the most batches
        // alive at once.
        batch->bitmap = _source->bitmap;
        _handed.push_back(batch);
    }
    return batch;
}

void Tilesheet::drawTilesSwap(Graphics& graphics, std::vector<double>& data, size_t count, bool smooth,
                              int flags) {
    count = std::min(count, data.size());
    if (count == 0) return;
    std::shared_ptr<TileSource> batch = handOver();
    batch->ownsRecords = true;
    // Rectangles are only ever appended, so an equal count means equal contents.
    if (batch->rects.size() != _source->rects.size()) {
        batch->rects = _source->rects;
        batch->centers = _source->centers;
    }
    // The caller receives the recycled source's previous records buffer.
    batch->records.swap(data);
    batch->recordCount = count;
    graphics.appendOwnedTiles(batch, count, smooth, flags);
}

void Tilesheet::drawQuadsSwap(Graphics& graphics, TileQuads& quads, bool smooth, int flags) {
    if (quads.empty()) return;
    std::shared_ptr<TileSource> batch = handOver();
    batch->ownsRecords = false;
    batch->recordCount = 0;
    // The caller gets the recycled source's old quads back, and clear() empties them while keeping
    // their vertex capacity.
    std::swap(batch->quads, quads);
    quads.clear();
    graphics.appendOwnedQuads(batch, smooth, flags & TILE_BLEND_MASK);
}

void startScaleRun(std::vector<TileScaleRun>& runs, TileScaleBand& band, size_t tile, double s2) {
    // A scale equal to the last run's keeps that run and its band unchanged.
    if (!runs.empty() && runs.back().scaleSquared == s2) return;
    band = TileScaleBand::of(s2);
    // A run that begins at this very tile holds no tiles yet, so it is retargeted instead of a
    // second run being pushed at the same index.
    if (!runs.empty() && runs.back().begin == tile) {
        runs.back().scaleSquared = s2;
    } else {
        runs.push_back({tile, s2});
    }
}

void TileQuads::placeAfterRoom(const TileCorners& k, TilePair c0, TilePair c1, TilePair c2,
                               TilePair c3, double s2, uint32_t rgba) {
    // The run starts before write, which increments tileCount, so its begin is this tile's index.
    if (!band.holds(s2)) startScaleRun(scaleRuns, band, tileCount, s2);
    if (tileCount >= room) grow();
    write(k, c0, c1, c2, c3, rgba);
}

void TileQuads::grow() {
    // Grows by at least one tile and otherwise doubles: from empty to 4 vertices (room 1), then 8,
    // then 16.
    vertices.resize(std::max<size_t>(4 * tileCount + 4, vertices.size() * 2));
    room = vertices.size() / 4;
}

TileData tileBatchData(const Graphics& graphics, const TileBatch& batch) {
    const TileSource* source = batch.source.get();
    // A quad batch carries no floats.
    if (batch.quads) return {};
    if (source != nullptr && source->ownsRecords) {
        // The min keeps a recordCount larger than the buffer from reading past its end.
        return {source->records.data(), std::min(source->recordCount, source->records.size())};
    }
    const std::vector<double>& all = graphics.get_tileData();
    // Compared as count against size minus offset, so offset plus count cannot overflow.
    if (batch.offset > all.size() || batch.count > all.size() - batch.offset) return {};
    return {all.data() + batch.offset, batch.count};
}

// For example TILE_RECT, TILE_ORIGIN, TILE_TRANS_2x2 and TILE_ALPHA give 2 + 4 + 2 + 4 + 1 = 13
// floats; flags 0 give 3 (x, y, id).
int Tilesheet::recordSize(int flags) {
    int n = 2;
    if (flags & TILE_RECT) {
        n += 4;
        if (flags & TILE_ORIGIN) n += 2;
    } else {
        n += 1;
    }
    if (flags & TILE_TRANS_2x2) {
        n += 4;
    } else {
        if (flags & TILE_SCALE) n += 1;
        if (flags & TILE_ROTATION) n += 1;
    }
    if (flags & TILE_RGB) n += 3;
    if (flags & TILE_ALPHA) n += 1;
    return n;
}

BlendMode Tilesheet::blendModeOf(int flags) {
    // When several blend bits are set, ADD wins over MULTIPLY, and MULTIPLY over SCREEN.
    if (flags & TILE_BLEND_ADD) return BlendMode::ADD;
    if (flags & TILE_BLEND_MULTIPLY) return BlendMode::MULTIPLY;
    if (flags & TILE_BLEND_SCREEN) return BlendMode::SCREEN;
    return BlendMode::NORMAL;
}

} // namespace fw
