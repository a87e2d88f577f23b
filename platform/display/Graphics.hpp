#pragma once
// The retained vector drawing list of a Sprite: fills, strokes and tile batches, replayed by the
// renderers every frame in the order they were added.
//
// Coordinates are in the owning display object's local pixels. A fill collects every path
// command between beginFill and the next endFill/beginFill/clear (or the end of the list); each
// moveTo starts a new contour, and every contour of a fill is closed implicitly. Fills use the
// even-odd rule. Lines drawn while a line style is set are stroked over the fill they belong to.
//
// drawRect, drawRoundRect, drawCircle and drawEllipse are stored as moveTo/lineTo/curveTo
// commands. Tile batches (Tilesheet::drawTiles) copy their floats into this object, so the caller
// may reuse its array at once. clear() keeps every buffer's capacity: a frame that redraws the
// same content allocates nothing. Main thread only.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/display/BlendMode.hpp"
#include "platform/geom/Rectangle.hpp"

namespace fw {

struct TileSource;

enum class CapsStyle : uint8_t { ROUND, NONE, SQUARE };
enum class JointStyle : uint8_t { ROUND, MITER, BEVEL };
// Strokes always scale with the object's transform; the other modes are accepted and treated as
// NORMAL. A hairline (thickness 0) stays one device pixel wide.
enum class LineScaleMode : uint8_t { NORMAL, NONE, VERTICAL, HORIZONTAL };

struct GraphicsCommand {
    enum Kind : uint8_t { BEGIN_FILL, END_FILL, LINE_STYLE, MOVE_TO, LINE_TO, CURVE_TO, TILES };

    Kind kind = MOVE_TO;
    double x = 0, y = 0;          // MOVE_TO, LINE_TO: the point; CURVE_TO: the anchor (end point)
    double cx = 0, cy = 0;        // CURVE_TO: the control point
    uint32_t color = 0;           // BEGIN_FILL, LINE_STYLE: 0xRRGGBB
    double alpha = 1;             // BEGIN_FILL, LINE_STYLE: 0..1
    double thickness = -1;        // LINE_STYLE: < 0 = no line, 0 = hairline
    CapsStyle caps = CapsStyle::ROUND;
    JointStyle joints = JointStyle::ROUND;
    double miterLimit = 3;
    size_t tileBatch = 0;         // TILES: index into Graphics::get_tileBatches()
};

// One drawTiles call: `count` floats laid out as the flags say (see Tilesheet.hpp), starting at
// `offset` in Graphics::get_tileData(), or held by the source itself when it owns its records
// (read either kind with tileBatchData()).
struct TileBatch {
    std::shared_ptr<const TileSource> source;
    bool smooth = false;
    int flags = 0;
    size_t offset = 0;
    size_t count = 0;
    bool quads = false;  // the tiles are the source's quads (count is the tile count)
};

class Graphics {
public:
    Graphics() = default;
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // Removes everything drawn and the fill and line styles.
    void clear();

    // rgb is 0xRRGGBB (higher bits ignored); alpha 0..1 (clamped).
    void beginFill(uint32_t rgb = 0, double alpha = 1);
    void endFill();
    // thickness in local pixels: 0 = hairline, NaN or negative = no line from here on.
    void lineStyle(double thickness = std::numeric_limits<double>::quiet_NaN(), uint32_t rgb = 0,
                   double alpha = 1, bool pixelHinting = false,
                   LineScaleMode scaleMode = LineScaleMode::NORMAL, CapsStyle caps = CapsStyle::ROUND,
                   JointStyle joints = JointStyle::ROUND, double miterLimit = 3);

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    // A quadratic curve from the pen through control (cx, cy) to anchor (ax, ay).
    void curveTo(double cx, double cy, double ax, double ay);

    void drawRect(double x, double y, double width, double height);
    // ellipseWidth/ellipseHeight are the corner ellipse's full size; NaN height = ellipseWidth.
    void drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                       double ellipseHeight = std::numeric_limits<double>::quiet_NaN());
    void drawCircle(double x, double y, double radius);
    // (x, y) is the top-left of the ellipse's bounding box.
    void drawEllipse(double x, double y, double width, double height);

    // Used by Tilesheet::drawTiles: appends a batch of `count` floats copied from data.
    void appendTiles(const std::shared_ptr<const TileSource>& source, const double* data,
                     size_t count, bool smooth, int flags);
    // Used by Tilesheet::drawTilesSwap: appends a batch of `count` floats that the source holds.
    void appendOwnedTiles(const std::shared_ptr<const TileSource>& source, size_t count, bool smooth,
                          int flags);
    // Used by Tilesheet::drawQuadsSwap: appends the source's quads as a batch.
    void appendOwnedQuads(const std::shared_ptr<const TileSource>& source, bool smooth, int flags);

    // Read-only views for renderers. Valid until the next change of this object.
    const std::vector<GraphicsCommand>& get_commands() const { return _commands; }
    const std::vector<TileBatch>& get_tileBatches() const { return _tileBatches; }
    const std::vector<double>& get_tileData() const { return _tileData; }
    bool isEmpty() const { return _commands.empty(); }
    // Bumped by every change, so renderers may cache what they build from the commands.
    uint64_t get_version() const { return _version; }

    // Local bounds of everything drawn (strokes included, tiles by their corners); empty when
    // nothing is drawn.
    Rectangle getBounds() const;

private:
    void push(const GraphicsCommand& c) { _commands.push_back(c); ++_version; }
    void pushTileBatch(const std::shared_ptr<const TileSource>& source, size_t offset, size_t count,
                       bool smooth, int flags, bool quads = false);

    std::vector<GraphicsCommand> _commands;
    std::vector<TileBatch> _tileBatches;
    std::vector<double> _tileData;
    uint64_t _version = 1;
};

} // namespace fw
