/*
 * Turns a Graphics command list into device-space vector paths, and those paths into triangles.
 * Builder replays the commands through the matrix, collecting fill contours and stroke polylines;
 * flush emits each fill as one EVEN_ODD item, then widens each polyline into NON_ZERO polygons:
 * segment quads, joint wedges or discs, and cap discs. triangulate later splits one item's
 * contours into top-down edges, and TrapezoidSweep scans them from top to bottom, emitting at most
 * two triangles for each trapezoid the fill rule counts as inside. Tiles pass through as their own
 * items and give no triangles.
 */
#include "platform/render/PathTessellator.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>

#include "platform/Num.hpp"

namespace fw {

namespace {

constexpr double PI = 3.14159265358979323846;

// The stroke settings in force when a polyline began; a hairline width of 0 is stored as 1.
struct Style {
    double width = 1;  // device pixels
    uint32_t color = 0;
    double alpha = 1;
    CapsStyle caps = CapsStyle::ROUND;
    JointStyle joints = JointStyle::ROUND;
    double miterLimit = 3;
};

// One stroked run of points, with a copy of its style so a later LINE_STYLE does not change it.
struct Polyline {
    Style style;
    size_t begin = 0, end = 0;  // into Builder::linePoints
};

class Builder {
public:
    // _scale is the square root of the absolute determinant, the matrix's mean length factor:
    // scaling x by 4 and y by 1 gives 2, as does a uniform scale by 2. A non-finite determinant
    // gives 0, which makes every scaled stroke vanish in widen.
    Builder(const Matrix& m, VectorPaths& out, double tolerance) : _m(m), _out(out), _tol(tolerance) {
        _scale = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
        if (!std::isfinite(_scale)) _scale = 0;
    }

    // Fill and stroke state persist across commands until changed; the final flush emits whatever
    // remains.
    void run(const Graphics& g) {
        for (const GraphicsCommand& c : g.get_commands()) {
            switch (c.kind) {
                case GraphicsCommand::BEGIN_FILL:
                    // Emitting the previous fill first keeps contours of two colours out of one
                    // item.
                    flush();
                    _fill = true;
                    _fillColor = c.color;
                    _fillAlpha = c.alpha;
                    break;
                case GraphicsCommand::END_FILL:
                    flush();
                    _fill = false;
                    break;
                case GraphicsCommand::LINE_STYLE:
                    // Ends the polyline but not the fill contour: the next segment starts a new
                    // polyline at the current pen.
                    endPolyline();
                    // A negative thickness turns stroking off; 0 is a one-pixel hairline whatever
                    // the scale.
                    _stroke = c.thickness >= 0;
                    _style.width = c.thickness == 0 ? 1.0 : c.thickness * _scale;
                    _style.color = c.color;
                    _style.alpha = c.alpha;
                    _style.caps = c.caps;
                    _style.joints = c.joints;
                    _style.miterLimit = c.miterLimit;
                    break;
                case GraphicsCommand::MOVE_TO:
                    // The new point is kept only as the pen and enters the buffers when the next
                    // segment is added.
                    endContour();
                    endPolyline();
                    _pen = {c.x, c.y};
                    break;
                case GraphicsCommand::LINE_TO:
                    addPoint(map({c.x, c.y}));
                    _pen = {c.x, c.y};
                    break;
                case GraphicsCommand::CURVE_TO: {
                    PathPoint p0 = map(_pen), p1 = map({c.cx, c.cy}), p2 = map({c.x, c.y});
                    // p0 - 2p1 + p2 is half the curve's constant second derivative, and the chord
                    // error with n segments is at most dd / (4n²), so n = ceil(sqrt(dd / (4
                    // tol))). With dd = 100 and tol 0.25 that is 10 segments. Measured on mapped
                    // points, so the tolerance is in device pixels; a NaN dd gives 1 segment.
                    double ddx = p0.x - 2 * p1.x + p2.x, ddy = p0.y - 2 * p1.y + p2.y;
                    double dd = std::sqrt(ddx * ddx + ddy * ddy);
                    int n = 1;
                    if (std::isfinite(dd)) n = std::clamp(ceilInt(std::sqrt(dd / (4 * _tol))), 1, 256);
                    for (int i = 1; i <= n; ++i) {
                        // Starts at i = 1: the curve's start is the pen, which addPoint adds when
                        // a run begins.
                        double t = static_cast<double>(i) / n, u = 1 - t;
                        addPoint({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                  u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
                    }
                    _pen = {c.x, c.y};
                    break;
                }
                case GraphicsCommand::TILES: {
                    // Pending fill and strokes are emitted before the tile item so output order
                    // follows command order.
                    flush();
                    VectorItem item;
                    item.kind = VectorItem::TILES;
                    item.tileBatch = c.tileBatch;
                    _out.items.push_back(item);
                    // Tiles do not end the fill: later lines keep adding to it.
                    break;
                }
            }
        }
        flush();
    }

private:
    // x' = a x + c y + tx, y' = b x + d y + ty.
    PathPoint map(PathPoint p) const {
        return {_m.a * p.x + _m.c * p.y + _m.tx, _m.b * p.x + _m.d * p.y + _m.ty};
    }

    // Non-finite points are dropped. The mapped pen is pushed lazily as a run's first point, so a
    // MOVE_TO with nothing after it leaves nothing. A segment drawn while both filling and
    // stroking goes into both buffers.
    void addPoint(PathPoint p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        if (_fill) {
            if (_fillPoints.size() == _contourStart) _fillPoints.push_back(map(_pen));
            _fillPoints.push_back(p);
        }
        if (_stroke) {
            if (_linePoints.size() == _lineStart) _linePoints.push_back(map(_pen));
            _linePoints.push_back(p);
        }
    }

    void endContour() {
        // Fewer than three points enclose nothing, so they are dropped.
        if (_fillPoints.size() - _contourStart >= 3) {
            _fillContours.push_back({_contourStart, _fillPoints.size()});
        } else {
            _fillPoints.resize(_contourStart);
        }
        _contourStart = _fillPoints.size();
    }

    void endPolyline() {
        // A polyline needs two points; shorter runs are dropped.
        if (_linePoints.size() - _lineStart >= 2) {
            _polylines.push_back({_style, _lineStart, _linePoints.size()});
        } else {
            _linePoints.resize(_lineStart);
        }
        _lineStart = _linePoints.size();
    }

    // Emits the fill collected so far, then the strokes drawn with it, and starts afresh.
    void flush() {
        endContour();
        endPolyline();
        // Contours are copied into the shared output arrays and the item records their range.
        if (_fill && !_fillContours.empty()) {
            VectorItem item;
            item.kind = VectorItem::FILL;
            item.color = _fillColor;
            item.alpha = _fillAlpha;
            item.rule = FillRule::EVEN_ODD;
            item.contourBegin = _out.contours.size();
            for (const PathContour& c : _fillContours) {
                size_t b = _out.points.size();
                _out.points.insert(_out.points.end(), _fillPoints.begin() + c.begin, _fillPoints.begin() + c.end);
                _out.contours.push_back({b, _out.points.size()});
            }
            item.contourEnd = _out.contours.size();
            _out.items.push_back(item);
        }
        // Strokes follow the fill in the output, so they draw over it.
        for (const Polyline& pl : _polylines) widen(pl);
        _fillPoints.clear();
        _fillContours.clear();
        _contourStart = 0;
        _linePoints.clear();
        _polylines.clear();
        _lineStart = 0;
    }

    // The shoelace sum gives twice the signed area. Zero-area polygons are dropped and negative
    // ones reversed, so every piece has one orientation and overlapping pieces of one stroke add
    // up under NON_ZERO rather than cancelling.
    void polygon(const PathPoint* pts, size_t n) {
        if (n < 3) return;
        double area = 0;
        for (size_t i = 0; i < n; ++i) {
            const PathPoint &a = pts[i], &b = pts[(i + 1) % n];
            area += a.x * b.y - b.x * a.y;
        }
        if (area == 0) return;
        size_t begin = _out.points.size();
        if (area > 0) {
            _out.points.insert(_out.points.end(), pts, pts + n);
        } else {
            for (size_t i = n; i-- > 0;) _out.points.push_back(pts[i]);
        }
        _out.contours.push_back({begin, _out.points.size()});
    }

    void disc(PathPoint c, double r) {
        // n keeps the sagitta r(1 - cos(π/n)) within tolerance: r = 10, tol 0.25 gives acos(0.975)
        // ≈ 0.2241 and π / 0.2241 ≈ 14.02, so 15 sides. Between 8 and 128 sides, the size of pts.
        int n = 8;
        if (r > _tol) n = std::clamp(ceilInt(PI / std::acos(1 - _tol / r)), 8, 128);
        PathPoint pts[128];
        for (int i = 0; i < n; ++i) {
            double t = 2 * PI * i / n;
            pts[i] = {c.x + std::cos(t) * r, c.y + std::sin(t) * r};
        }
        polygon(pts, static_cast<size_t>(n));
    }

    void widen(const Polyline& pl) {
        // h is half the width; a zero, negative, NaN or infinite width draws nothing.
        const double h = pl.style.width / 2;
        if (!(h > 0) || !std::isfinite(h)) return;
        // Drop repeated points so every segment has a direction.
        _scratch.clear();
        for (size_t i = pl.begin; i < pl.end; ++i) {
            const PathPoint& p = _linePoints[i];
            if (_scratch.empty() || std::hypot(p.x - _scratch.back().x, p.y - _scratch.back().y) > 1e-9) {
                _scratch.push_back(p);
            }
        }
        VectorItem item;
        item.kind = VectorItem::STROKE;
        item.color = pl.style.color;
        item.alpha = pl.style.alpha;
        item.rule = FillRule::NON_ZERO;
        item.contourBegin = _out.contours.size();
        const size_t n = _scratch.size();
        // Only coincident points remain: a round cap draws a dot, other caps draw nothing.
        if (n == 1) {
            if (pl.style.caps == CapsStyle::ROUND) disc(_scratch[0], h);
        } else {
            // A run whose last point returns to its first is closed: no caps, and a join at its
            // first point too.
            const bool closed = n > 2 && std::hypot(_scratch[0].x - _scratch[n - 1].x, _scratch[0].y - _scratch[n - 1].y) < 1e-9;
            for (size_t i = 0; i + 1 < n; ++i) {
                PathPoint a = _scratch[i], b = _scratch[i + 1];
                double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
                double ux = dx / len, uy = dy / len;
                // Square caps lengthen the first and last segments outward by half the width.
                if (!closed && pl.style.caps == CapsStyle::SQUARE) {
                    if (i == 0) { a.x -= ux * h; a.y -= uy * h; }
                    if (i + 2 == n) { b.x += ux * h; b.y += uy * h; }
                }
                // (-uy, ux) scaled by h is the left normal; the quad spans the segment h to either
                // side.
                double nx = -uy * h, ny = ux * h;
                PathPoint quad[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
                polygon(quad, 4);
            }
            for (size_t i = 0; i < n; ++i) {
                // Ends take caps, other points joins; for a closed run point 0's previous
                // neighbour is n - 2, since n - 1 repeats point 0.
                bool end = !closed && (i == 0 || i + 1 == n);
                if (closed && i == n - 1) break;  // same point as 0
                if (end) {
                    if (pl.style.caps == CapsStyle::ROUND) disc(_scratch[i], h);
                    continue;
                }
                const PathPoint& p = _scratch[i];
                const PathPoint& prev = _scratch[i == 0 ? n - 2 : i - 1];
                const PathPoint& next = _scratch[i + 1];
                join(prev, p, next, h, pl.style);
            }
        }
        item.contourEnd = _out.contours.size();
        if (item.contourEnd > item.contourBegin) _out.items.push_back(item);
    }

    void join(PathPoint prev, PathPoint p, PathPoint next, double h, const Style& style) {
        if (style.joints == JointStyle::ROUND) {
            disc(p, h);
            return;
        }
        // A round join is a full disc, covering any turn; otherwise a wedge fills the gap on the
        // outer side between the two segment quads.
        double d0x = p.x - prev.x, d0y = p.y - prev.y, l0 = std::hypot(d0x, d0y);
        double d1x = next.x - p.x, d1y = next.y - p.y, l1 = std::hypot(d1x, d1y);
        d0x /= l0; d0y /= l0; d1x /= l1; d1y /= l1;
        double cross = d0x * d1y - d0y * d1x;
        if (std::abs(cross) < 1e-12) return;  // straight on, or a full turn back
        // The outer side is the one the path turns away from.
        double side = cross > 0 ? -1 : 1;
        PathPoint o0 = {p.x - d0y * h * side, p.y + d0x * h * side};
        PathPoint o1 = {p.x - d1y * h * side, p.y + d1x * h * side};
        if (style.joints == JointStyle::MITER) {
            // cosTheta is the cosine of the inner angle, sinHalf its half-angle sine, and the
            // miter length over half the width is 1 / sinHalf. A right-angle turn gives cosTheta
            // 0, sinHalf ≈ 0.707 and ratio ≈ 1.414, within the default limit 3; the tip lies that
            // far along the bisector of the outer offsets.
            double cosTheta = -(d0x * d1x + d0y * d1y);  // angle between the segments
            double sinHalf = std::sqrt(std::max(0.0, (1 - cosTheta) / 2));
            if (sinHalf > 1e-9 && 1 / sinHalf <= style.miterLimit) {
                double mx = (o0.x + o1.x) / 2 - p.x, my = (o0.y + o1.y) / 2 - p.y;
                double ml = std::hypot(mx, my);
                if (ml > 1e-12) {
                    double reach = h / sinHalf;
                    PathPoint tip = {p.x + mx / ml * reach, p.y + my / ml * reach};
                    PathPoint quad[4] = {p, o0, tip, o1};
                    polygon(quad, 4);
                    return;
                }
            }
        }
        // Bevel, and the fallback for a miter past its limit: the triangle between the corner and
        // the two outer offsets.
        PathPoint tri[3] = {p, o0, o1};
        polygon(tri, 3);
    }

    Matrix _m;
    VectorPaths& _out;
    double _tol;
    double _scale = 1;
    PathPoint _pen;
    bool _fill = false;
    uint32_t _fillColor = 0;
    double _fillAlpha = 1;
    std::vector<PathPoint> _fillPoints;
    std::vector<PathContour> _fillContours;
    size_t _contourStart = 0;
    bool _stroke = false;
    Style _style;
    std::vector<PathPoint> _linePoints;
    std::vector<Polyline> _polylines;
    size_t _lineStart = 0;
    std::vector<PathPoint> _scratch;
};

// An edge with its ends ordered by y; dir is +1 when the contour ran downward, -1 when upward, and
// is what the edge adds to the winding on its right.
struct SweepEdge {
    double x0, y0, x1, y1;  // y0 < y1
    int dir;
    // Exact at the ends, so that edges meeting at a point meet there.
    double xAt(double y) const {
        if (y <= y0) return x0;
        if (y >= y1) return x1;
        return x0 + (y - y0) * (x1 - x0) / (y1 - y0);
    }
};

// Two neighbours that change places at y.
struct SweepCrossing {
    // With std::greater the queue yields the smallest y first.
    double y;
    uint32_t left, right;  // edges; left is the left one above y
    bool operator>(const SweepCrossing& o) const { return y > o.y; }
};

// Below this gap two edges count as touching, not crossing.
constexpr double CROSS_EPS = 1e-9;

// Scans the edges from top to bottom, keeping those that the scan line meets in their left to
// right order. The region between two neighbours is one trapezoid for as long as neither
// neighbour nor the winding between them changes, and is emitted when that happens: the output
// is proportional to the edges and their crossings, and each event costs a few logarithmic
// steps. The order lives in a treap whose shape is never derived from comparisons afterwards, so
// rounding can place an edge wrongly but cannot break the structure; a misplaced pair is found
// as a crossing and swapped.
class TrapezoidSweep {
public:
    // Node and edge indices share one range: insert gives edge i node i, and swap later exchanges
    // the edges two nodes hold, so a node keeps its tree place while its edge changes.
    TrapezoidSweep(const std::vector<SweepEdge>& edges, FillRule rule, std::vector<PathPoint>& out)
        : _edges(edges), _rule(rule), _out(out) {
        // One block for every per-node index: most outlines are a few points, where allocations
        // would be most of the cost.
        const size_t n = edges.size();
        _links.assign(10 * n, NONE);
        uint32_t* next = _links.data();
        for (uint32_t** a : {&_left, &_right, &_up, &_size, &_prev, &_next, &_edgeAt, &_priority, &_alive, &_nodeOf}) {
            *a = next;
            next += n;
        }
        std::fill(_size, _size + n, 0);
        std::fill(_alive, _alive + n, 0);
        _wind.assign(n, 0);
        _top.assign(n, 0);
        _dirty.reserve(8);
        _check.reserve(8);
        _ranked.reserve(8);
        // A xorshift generator with a fixed seed: treap priorities look random but are the same on
        // every run, so the output is reproducible.
        uint32_t seed = 0x9E3779B9u;
        for (size_t i = 0; i < n; ++i) {
            seed ^= seed << 13; seed ^= seed >> 17; seed ^= seed << 5;
            _priority[i] = seed;
        }
    }

    // Each step takes the least y among the next edge end, the next edge start and the next queued
    // crossing, then handles crossings, ends and starts at that y in that order and settles.
    // Removing ends first means a new edge is never placed among edges ending at its start. Since
    // each start lies above its end, all starts are handled before the last end.
    void run() {
        const uint32_t n = static_cast<uint32_t>(_edges.size());
        std::vector<uint32_t> order(2 * size_t(n));
        uint32_t *starts = order.data(), *ends = starts + n;
        for (uint32_t i = 0; i < n; ++i) starts[i] = ends[i] = i;
        std::sort(starts, starts + n, [&](uint32_t a, uint32_t b) { return _edges[a].y0 < _edges[b].y0; });
        std::sort(ends, ends + n, [&](uint32_t a, uint32_t b) { return _edges[a].y1 < _edges[b].y1; });
        size_t s = 0, e = 0;
        while (e < n) {
            double y = _edges[ends[e]].y1;
            if (s < n) y = std::min(y, _edges[starts[s]].y0);
            if (!_crossings.empty()) y = std::min(y, _crossings.top().y);
            while (!_crossings.empty() && _crossings.top().y <= y) {
                SweepCrossing c = _crossings.top();
                _crossings.pop();
                swap(c.left, c.right, y);
            }
            for (; e < n && _edges[ends[e]].y1 <= y; ++e) remove(ends[e], y);
            for (; s < n && _edges[starts[s]].y0 <= y; ++s) insert(starts[s], y);
            settle(y);
        }
    }

private:
    static constexpr uint32_t NONE = UINT32_MAX;

    const SweepEdge& edgeOf(uint32_t node) const { return _edges[_edgeAt[node]]; }

    // Even-odd: odd windings are inside; nonzero: any winding but 0.
    bool inside(int winding) const {
        return _rule == FillRule::EVEN_ODD ? (winding & 1) != 0 : winding != 0;
    }

    // Where edge e, starting at y, goes among the others: by x at y, then by x further down.
    bool before(const SweepEdge& e, const SweepEdge& c, double y) const {
        // e starts at y, so x0 is its exact x there; a tie, as at a shared vertex, is settled by
        // where the two go at the higher of their bottoms.
        double xe = e.x0, xc = c.xAt(y);
        if (xe != xc) return xe < xc;
        double low = std::min(e.y1, c.y1);
        return e.xAt(low) < c.xAt(low);
    }

    // Emits the region right of node from where it began down to y, and begins it again at y.
    void closeSpan(uint32_t node, double y) {
        // The span between the node's edge and its right neighbour is emitted as up to two
        // triangles, each dropped when its top or bottom width collapses. Left x = 0, right from x
        // = 2 at y 0 to x = 4 at y 2 gives (0,0)(2,0)(4,2) and (0,0)(4,2)(0,2). _top always
        // restarts at y, even when nothing is emitted.
        uint32_t right = _next[node];
        double top = _top[node];
        _top[node] = y;
        if (right == NONE || !(y > top) || !inside(_wind[node])) return;
        const SweepEdge &l = edgeOf(node), &r = edgeOf(right);
        PathPoint tl = {l.xAt(top), top}, tr = {r.xAt(top), top}, br = {r.xAt(y), y}, bl = {l.xAt(y), y};
        if (tr.x - tl.x > 1e-12) {
            _out.push_back(tl); _out.push_back(tr); _out.push_back(br);
        }
        if (br.x - bl.x > 1e-12) {
            _out.push_back(tl); _out.push_back(br); _out.push_back(bl);
        }
    }

    void insert(uint32_t edge, double y) {
        const SweepEdge& e = _edges[edge];
        uint32_t node = edge, parent = NONE, pred = NONE;
        bool goLeft = false;
        // Counts the new node in each visited subtree; pred ends as the last node passed on its
        // right side, the in-order predecessor.
        for (uint32_t c = _root; c != NONE;) {
            parent = c;
            ++_size[c];
            goLeft = before(e, edgeOf(c), y);
            if (goLeft) {
                c = _left[c];
            } else {
                pred = c;
                c = _right[c];
            }
        }
        _edgeAt[node] = edge;
        _nodeOf[edge] = node;
        _alive[node] = 1;
        _size[node] = 1;
        _up[node] = parent;
        if (parent == NONE) _root = node;
        else if (goLeft) _left[parent] = node;
        else _right[parent] = node;
        while (_up[node] != NONE && _priority[node] > _priority[_up[node]]) rotateUp(node);

        // The new edge splits the region right of pred, so that region is emitted up to y.
        if (pred != NONE) closeSpan(pred, y);
        uint32_t succ = pred == NONE ? _head : _next[pred];
        _prev[node] = pred;
        _next[node] = succ;
        if (pred == NONE) _head = node; else _next[pred] = node;
        if (succ != NONE) _prev[succ] = node;
        _top[node] = y;
        // Every winding right of the new edge shifts by e.dir, so succ is marked for settle to
        // mend.
        _wind[node] = (pred == NONE ? 0 : _wind[pred]) + e.dir;
        if (succ != NONE) _dirty.push_back(succ);
        _check.push_back(node);
    }

    // The node is rotated down to a leaf by lifting its higher-priority child, then detached, and
    // the sizes along its path drop by one.
    void remove(uint32_t edge, double y) {
        uint32_t node = _nodeOf[edge];
        uint32_t pred = _prev[node], succ = _next[node];
        if (pred != NONE) closeSpan(pred, y);
        closeSpan(node, y);
        while (_left[node] != NONE || _right[node] != NONE) {
            uint32_t l = _left[node], r = _right[node];
            rotateUp(r == NONE || (l != NONE && _priority[l] > _priority[r]) ? l : r);
        }
        uint32_t parent = _up[node];
        if (parent == NONE) _root = NONE;
        else if (_left[parent] == node) _left[parent] = NONE;
        else _right[parent] = NONE;
        for (uint32_t a = parent; a != NONE; a = _up[a]) --_size[a];
        _up[node] = NONE;
        _alive[node] = 0;
        // succ's winding changes and it has a new left neighbour to test for crossings.
        if (pred == NONE) _head = succ; else _next[pred] = succ;
        if (succ != NONE) {
            _prev[succ] = pred;
            _dirty.push_back(succ);
            _check.push_back(succ);
        }
    }

    // Exchanges two neighbours where they cross, if they are still neighbours in that order.
    void swap(uint32_t leftEdge, uint32_t rightEdge, double y) {
        // The _next check skips crossings queued for a pair that has since been separated or
        // already swapped.
        uint32_t a = _nodeOf[leftEdge], b = _nodeOf[rightEdge];
        if (!_alive[a] || !_alive[b] || _next[a] != b) return;
        uint32_t pred = _prev[a];
        if (pred != NONE) closeSpan(pred, y);
        closeSpan(a, y);
        closeSpan(b, y);
        _edgeAt[a] = rightEdge; _nodeOf[rightEdge] = a;
        _edgeAt[b] = leftEdge; _nodeOf[leftEdge] = b;
        _wind[a] = (pred == NONE ? 0 : _wind[pred]) + _edges[rightEdge].dir;
        _wind[b] = _wind[a] + _edges[leftEdge].dir;
        if (_next[b] != NONE) _dirty.push_back(_next[b]);
        _check.push_back(a);
        _check.push_back(b);
    }

    // After the events at y: windings right of each change follow from their left neighbour
    // again, and new neighbours that cross further down are queued. The changes are mended from
    // left to right, so that a run of windings is walked once however many changes lie in it.
    void settle(double y) {
        // With several dirty nodes each gets its rank so they are mended from left to right; with
        // one the rank is skipped.
        _ranked.clear();
        for (uint32_t node : _dirty) {
            if (_alive[node]) _ranked.push_back({_dirty.size() > 1 ? rank(node) : 0, node});
        }
        std::sort(_ranked.begin(), _ranked.end());
        for (const auto& [place, node] : _ranked) {
            for (uint32_t n = node; n != NONE; n = _next[n]) {
                uint32_t p = _prev[n];
                int w = (p == NONE ? 0 : _wind[p]) + edgeOf(n).dir;
                // The first winding already right ends the walk; everything beyond follows from it
                // unchanged.
                if (w == _wind[n]) break;
                // The region right of n ends at y because its winding changes.
                closeSpan(n, y);
                _wind[n] = w;
            }
        }
        _dirty.clear();
        // Each node with a new neighbour is tested against both sides.
        for (uint32_t node : _check) {
            if (!_alive[node]) continue;
            if (_prev[node] != NONE) queueCrossing(_prev[node], node, y);
            if (_next[node] != NONE) queueCrossing(node, _next[node], y);
        }
        _check.clear();
    }

    void queueCrossing(uint32_t a, uint32_t b, double y) {
        const SweepEdge &l = edgeOf(a), &r = edgeOf(b);
        // Whether they cross is decided at the lower end of their common span only, so a pair
        // that changed places never finds a reason to change back.
        double low = std::min(l.y1, r.y1);
        double gapLow = r.xAt(low) - l.xAt(low);
        // Only a pair reversed at low by more than CROSS_EPS is queued.
        if (!(gapLow < -CROSS_EPS)) return;
        double gapTop = r.xAt(y) - l.xAt(y);
        double ys = y;
        // The crossing is found by linear interpolation of the gap: gap 2 at y = 0 and -2 at low =
        // 4 give ys = 0 + 4 · (2 / 4) = 2. A pair already reversed at y swaps at y itself, and ys
        // stays within [y, low].
        if (gapTop > 0) ys = y + (low - y) * (gapTop / (gapTop - gapLow));
        if (!(ys >= y)) ys = y;
        if (ys > low) ys = low;
        _crossings.push({ys, _edgeAt[a], _edgeAt[b]});
    }

    // Place of node in the order, counted from the left.
    size_t rank(uint32_t node) const {
        // The left subtree size, plus each ancestor reached from its right child together with
        // that ancestor's left subtree.
        size_t r = sizeOf(_left[node]);
        for (uint32_t n = node, p = _up[n]; p != NONE; n = p, p = _up[p]) {
            if (_right[p] == n) r += sizeOf(_left[p]) + 1;
        }
        return r;
    }

    uint32_t sizeOf(uint32_t node) const { return node == NONE ? 0 : _size[node]; }

    void rotateUp(uint32_t x) {
        uint32_t p = _up[x], g = _up[p];
        if (_left[p] == x) {
            _left[p] = _right[x];
            if (_right[x] != NONE) _up[_right[x]] = p;
            _right[x] = p;
        } else {
            _right[p] = _left[x];
            if (_left[x] != NONE) _up[_left[x]] = p;
            _left[x] = p;
        }
        _up[p] = x;
        _up[x] = g;
        // p is resized before x because p is now x's child.
        _size[p] = 1 + sizeOf(_left[p]) + sizeOf(_right[p]);
        _size[x] = 1 + sizeOf(_left[x]) + sizeOf(_right[x]);
        if (g == NONE) _root = x;
        else if (_left[g] == p) _left[g] = x;
        else _right[g] = x;
    }

    const std::vector<SweepEdge>& _edges;
    FillRule _rule;
    std::vector<PathPoint>& _out;
    // Per node (a place in the order): the treap, the list of neighbours, the edge there, the
    // winding right of it and where the region right of it began. _nodeOf is per edge.
    std::vector<uint32_t> _links;
    uint32_t *_left, *_right, *_up, *_size, *_prev, *_next, *_edgeAt, *_priority, *_alive, *_nodeOf;
    std::vector<int> _wind;
    std::vector<double> _top;
    uint32_t _root = NONE, _head = NONE;
    // _dirty holds nodes whose winding may be stale, _check nodes with new neighbours; events fill
    // both and settle empties them.
    std::vector<uint32_t> _dirty, _check;
    std::vector<std::pair<size_t, uint32_t>> _ranked;
    std::priority_queue<SweepCrossing, std::vector<SweepCrossing>, std::greater<SweepCrossing>> _crossings;
};
} // namespace

// Clears out first; a zero, negative or NaN tolerance falls back to 0.25 device pixels.
void buildVectorPaths(const Graphics& graphics, const Matrix& matrix, VectorPaths& out, double tolerance) {
    out.reset();
    if (!(tolerance > 0)) tolerance = 0.25;
    Builder builder(matrix, out, tolerance);
    builder.run(graphics);
}

void triangulate(const VectorPaths& paths, const VectorItem& item, std::vector<PathPoint>& triangles) {
    if (item.kind == VectorItem::TILES) return;
    std::vector<SweepEdge> edges;
    size_t count = 0;
    for (size_t c = item.contourBegin; c < item.contourEnd && c < paths.contours.size(); ++c) {
        count += paths.contours[c].end - paths.contours[c].begin;
    }
    edges.reserve(count);
    for (size_t c = item.contourBegin; c < item.contourEnd && c < paths.contours.size(); ++c) {
        const PathContour& pc = paths.contours[c];
        size_t n = pc.end - pc.begin;
        for (size_t i = 0; i < n; ++i) {
            const PathPoint& a = paths.points[pc.begin + i];
            const PathPoint& b = paths.points[pc.begin + (i + 1) % n];
            // The sweep orders its events by y, which needs numbers.
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
            if (a.y == b.y) continue;
            if (a.y < b.y) edges.push_back({a.x, a.y, b.x, b.y, 1});
            else edges.push_back({b.x, b.y, a.x, a.y, -1});
        }
    }
    // Node indices are uint32_t with UINT32_MAX meaning none, so larger edge counts are not swept.
    if (edges.empty() || edges.size() >= UINT32_MAX) return;
    TrapezoidSweep(edges, item.rule, triangles).run();
}

} // namespace fw
