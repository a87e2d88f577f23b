#include "platform/render/PathTessellator.hpp"

#include <algorithm>
#include <cmath>

#include "platform/Num.hpp"

namespace fw {

namespace {

constexpr double PI = 3.14159265358979323846;

struct Style {
    double width = 1;  // device pixels
    uint32_t color = 0;
    double alpha = 1;
    CapsStyle caps = CapsStyle::ROUND;
    JointStyle joints = JointStyle::ROUND;
    double miterLimit = 3;
};

struct Polyline {
    Style style;
    size_t begin = 0, end = 0;  // into Builder::linePoints
};

class Builder {
public:
    Builder(const Matrix& m, VectorPaths& out, double tolerance) : _m(m), _out(out), _tol(tolerance) {
        _scale = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
        if (!std::isfinite(_scale)) _scale = 0;
    }

    void run(const Graphics& g) {
        for (const GraphicsCommand& c : g.get_commands()) {
            switch (c.kind) {
                case GraphicsCommand::BEGIN_FILL:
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
                    endPolyline();
                    _stroke = c.thickness >= 0;
                    _style.width = c.thickness == 0 ? 1.0 : c.thickness * _scale;
                    _style.color = c.color;
                    _style.alpha = c.alpha;
                    _style.caps = c.caps;
                    _style.joints = c.joints;
                    _style.miterLimit = c.miterLimit;
                    break;
                case GraphicsCommand::MOVE_TO:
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
                    double ddx = p0.x - 2 * p1.x + p2.x, ddy = p0.y - 2 * p1.y + p2.y;
                    double dd = std::sqrt(ddx * ddx + ddy * ddy);
                    int n = 1;
                    if (std::isfinite(dd)) n = std::clamp(ceilInt(std::sqrt(dd / (4 * _tol))), 1, 256);
                    for (int i = 1; i <= n; ++i) {
                        double t = static_cast<double>(i) / n, u = 1 - t;
                        addPoint({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                  u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
                    }
                    _pen = {c.x, c.y};
                    break;
                }
                case GraphicsCommand::TILES: {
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
    PathPoint map(PathPoint p) const {
        return {_m.a * p.x + _m.c * p.y + _m.tx, _m.b * p.x + _m.d * p.y + _m.ty};
    }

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
        if (_fillPoints.size() - _contourStart >= 3) {
            _fillContours.push_back({_contourStart, _fillPoints.size()});
        } else {
            _fillPoints.resize(_contourStart);
        }
        _contourStart = _fillPoints.size();
    }

    void endPolyline() {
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
        for (const Polyline& pl : _polylines) widen(pl);
        _fillPoints.clear();
        _fillContours.clear();
        _contourStart = 0;
        _linePoints.clear();
        _polylines.clear();
        _lineStart = 0;
    }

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
        if (n == 1) {
            if (pl.style.caps == CapsStyle::ROUND) disc(_scratch[0], h);
        } else {
            const bool closed = n > 2 && std::hypot(_scratch[0].x - _scratch[n - 1].x, _scratch[0].y - _scratch[n - 1].y) < 1e-9;
            for (size_t i = 0; i + 1 < n; ++i) {
                PathPoint a = _scratch[i], b = _scratch[i + 1];
                double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
                double ux = dx / len, uy = dy / len;
                if (!closed && pl.style.caps == CapsStyle::SQUARE) {
                    if (i == 0) { a.x -= ux * h; a.y -= uy * h; }
                    if (i + 2 == n) { b.x += ux * h; b.y += uy * h; }
                }
                double nx = -uy * h, ny = ux * h;
                PathPoint quad[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
                polygon(quad, 4);
            }
            for (size_t i = 0; i < n; ++i) {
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

struct Edge {
    double x0, y0, x1, y1;  // y0 < y1
    int dir;
    double xAt(double y) const { return x0 + (y - y0) * (x1 - x0) / (y1 - y0); }
};


void emitBand(const std::vector<Edge>& edges, std::vector<size_t>& active, double y0, double y1,
              FillRule rule, std::vector<PathPoint>& out, int depth) {
    if (!(y1 > y0)) return;
    double ym = (y0 + y1) / 2;
    std::sort(active.begin(), active.end(),
              [&](size_t a, size_t b) { return edges[a].xAt(ym) < edges[b].xAt(ym); });
    // A crossing inside the band: split there so every band is a stack of trapezoids.
    if (depth < 48) {
        for (size_t i = 0; i + 1 < active.size(); ++i) {
            const Edge &a = edges[active[i]], &b = edges[active[i + 1]];
            double dTop = b.xAt(y0) - a.xAt(y0), dBot = b.xAt(y1) - a.xAt(y1);
            if (dTop < -1e-9 || dBot < -1e-9) {
                double t = dTop / (dTop - dBot);
                double ys = y0 + (y1 - y0) * std::clamp(t, 0.0, 1.0);
                if (ys > y0 + 1e-9 && ys < y1 - 1e-9) {
                    std::vector<size_t> copy = active;
                    emitBand(edges, copy, y0, ys, rule, out, depth + 1);
                    emitBand(edges, active, ys, y1, rule, out, depth + 1);
                    return;
                }
            }
        }
    }
    int winding = 0;
    for (size_t i = 0; i + 1 < active.size(); ++i) {
        winding += edges[active[i]].dir;
        bool inside = rule == FillRule::EVEN_ODD ? (winding & 1) != 0 : winding != 0;
        if (!inside) continue;
        const Edge &l = edges[active[i]], &r = edges[active[i + 1]];
        PathPoint tl = {l.xAt(y0), y0}, tr = {r.xAt(y0), y0}, br = {r.xAt(y1), y1}, bl = {l.xAt(y1), y1};
        if (tr.x - tl.x > 1e-12) {
            out.push_back(tl); out.push_back(tr); out.push_back(br);
        }
        if (br.x - bl.x > 1e-12) {
            out.push_back(tl); out.push_back(br); out.push_back(bl);
        }
    }
}

} // namespace

void buildVectorPaths(const Graphics& graphics, const Matrix& matrix, VectorPaths& out, double tolerance) {
    out.reset();
    if (!(tolerance > 0)) tolerance = 0.25;
    Builder builder(matrix, out, tolerance);
    builder.run(graphics);
}

void triangulate(const VectorPaths& paths, const VectorItem& item, std::vector<PathPoint>& triangles) {
    if (item.kind == VectorItem::TILES) return;
    std::vector<Edge> edges;
    std::vector<double> ys;
    for (size_t c = item.contourBegin; c < item.contourEnd && c < paths.contours.size(); ++c) {
        const PathContour& pc = paths.contours[c];
        size_t n = pc.end - pc.begin;
        for (size_t i = 0; i < n; ++i) {
            const PathPoint& a = paths.points[pc.begin + i];
            const PathPoint& b = paths.points[pc.begin + (i + 1) % n];
            ys.push_back(a.y);
            if (a.y == b.y) continue;
            if (a.y < b.y) edges.push_back({a.x, a.y, b.x, b.y, 1});
            else edges.push_back({b.x, b.y, a.x, a.y, -1});
        }
    }
    if (edges.empty()) return;
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<size_t> order(edges.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return edges[a].y0 < edges[b].y0; });
    std::vector<size_t> active;
    size_t next = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        double y0 = ys[k], y1 = ys[k + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [&](size_t e) { return edges[e].y1 <= y0; }),
                     active.end());
        while (next < order.size() && edges[order[next]].y0 <= y0) {
            if (edges[order[next]].y1 > y0) active.push_back(order[next]);
            ++next;
        }
        std::vector<size_t> band = active;
        emitBand(edges, band, y0, y1, item.rule, triangles, 0);
    }
}

} // namespace fw
