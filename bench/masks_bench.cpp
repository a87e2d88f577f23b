// Cost per query of the collision masks against tile maps, against hand-written tests of the same
// shapes over a plain array of cells, measured in the same run:
// - circles: 1,000 moving circles against a 200 x 200 sloped tile grid (solid cells and every
//   kind of slope), through Mask::collide;
// - polygons: 1,000 moving turned regular polygons against a 200 x 200 plain tile grid.
// The hand-written tests answer exactly as the masks do: a first pass counts the queries where
// the two differ (expected 0).
//
// Reported per case: time per query (the per_query counter) and, at the end, the ratio of each
// measured case to its baseline in CPU time (target at most 2x). allocs counts operator-new calls
// per frame, averaged over the run: each polygon builds its grid table in its first test, 1,000
// allocations in all, and none after.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/Allocations.hpp"
#include "support/RatioReporter.hpp"
#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/Circle.hpp"
#include "engine/masks/Grid.hpp"
#include "engine/masks/Polygon.hpp"
#include "engine/masks/SlopedGrid.hpp"

namespace {

using Tile = cg::masks::TileType;

// Times two pairs of collision tests over seeded tile worlds and checks that each pair agrees
// before timing starts. CircleWorld and PolygonWorld seed a fresh Rng every time they are built,
// so each benchmark and checkAgreement sees the same cells, shapes and paths. Each frame steps
// every mover and then asks one question per shape. The question goes either through the engine
// masks, after stepEntity has moved the entity, or through handCircle or handPolygon over plain
// arrays. frames does the per-frame timing and allocation counting, main runs checkAgreement
// first, and g_hits keeps every answer in use.
constexpr int CELLS = 200;
constexpr int TILE = 16;
constexpr int SHAPES = 1000;
// 200 cells of 16 pixels make 3200 pixels, which is the span the movers are spread over.
constexpr double WORLD = CELLS * TILE;

// Indexed 0 to 3 as baseline circles, measured circles, baseline polygons and measured polygons;
// main prints the totals.
long g_hits[4];

// A small deterministic generator, so both sides of a comparison see the same world.
struct Rng {
    // The fixed nonzero start makes runs repeat; the xorshift steps map a nonzero state to a
    // nonzero state.
    uint64_t s = 0x9E3779B97F4A7C15ull;
    double next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The top 53 bits divided by 2^53 give a value in [0, 1).
        return double(s >> 11) / double(1ull << 53);
    }
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }
    // The min keeps the result at most n - 1 even if the product rounds up to n, so pick(4) yields
    // 0 to 3.
    int pick(int n) { return std::min(n - 1, int(next() * n)); }
};

struct Mover {
    double x, y, vx, vy;
};

void step(Mover& m) {
    m.x += m.vx;
    m.y += m.vy;
    // Position moves first, so a mover may pass 40 pixels beyond an edge before turning; for
    // example x = 3241 with vx = 2 flips vx to -2.
    if (m.x < -40 || m.x > WORLD + 40) m.vx = -m.vx;
    if (m.y < -40 || m.y > WORLD + 40) m.vy = -m.vy;
}

std::vector<Mover> movers(Rng& rng) {
    std::vector<Mover> out;
    for (int i = 0; i < SHAPES; ++i)
        out.push_back({rng.range(0, WORLD), rng.range(0, WORLD), rng.range(-3, 3), rng.range(-3, 3)});
    return out;
}

// An entity at the mover's start holding the mask.
cg::EntityPtr holder(const Mover& m, const cg::MaskPtr& mask) {
    auto e = std::make_shared<cg::Entity>(m.x, m.y);
    e->set_mask(mask);
    return e;
}

// Steps the mover and puts its entity where it went.
void stepEntity(Mover& m, cg::Entity& e) {
    step(m);
    e.x = m.x;
    e.y = m.y;
}

// ---- Circles against a sloped grid ----

struct PlainCell {
    Tile type;
    double slope, yOffset;
};

struct CircleWorld {
    // The constructor puts the grid mask on this entity, and every circle is tested against that
    // grid.
    cg::EntityPtr gridOwner = std::make_shared<cg::Entity>();
    std::shared_ptr<cg::SlopedGrid> grid =
        std::make_shared<cg::SlopedGrid>(CELLS * TILE, CELLS * TILE, TILE, TILE);
    // Row-major copy of the grid's tiles (row * CELLS + col) that handCircle reads in place of the
    // mask.
    std::vector<PlainCell> cells;
    std::vector<cg::EntityPtr> entities;
    std::vector<std::shared_ptr<cg::Circle>> circles;
    std::vector<Mover> move;
    std::vector<int> radii;

    CircleWorld() {
        Rng rng;
        gridOwner->set_mask(grid);
        for (int r = 0; r < CELLS; ++r) {
            for (int c = 0; c < CELLS; ++c) {
                // Rolls give about 55% empty, 20% Solid, 15% one of the tile values 4 to 7, and
                // 10% a free slope with a slope in [-1.5, 1.5] and an offset in [-0.25, 1.25].
                const double roll = rng.next();
                if (roll < 0.55) continue;
                if (roll < 0.75) grid->setTile(c, r, Tile::Solid);
                else if (roll < 0.9) grid->setTile(c, r, Tile(4 + rng.pick(4)));
                else
                    grid->setTile(c, r, rng.next() < 0.5 ? Tile::AboveSlope : Tile::BelowSlope,
                                  rng.range(-1.5, 1.5), rng.range(-0.25, 1.25));
            }
        }
        // The cells are read back from the grid after every setTile rather than taken from the
        // rolls, so the hand test sees the type, slope and offset the grid actually stored.
        for (int r = 0; r < CELLS; ++r)
            for (int c = 0; c < CELLS; ++c) {
                const cg::SlopeTile& t = *grid->getTileXY(c, r);
                cells.push_back({t.type, t.slope, t.yOffset});
            }
        // The movers are drawn after the grid from the same Rng, so any change to the grid's draws
        // also moves every shape.
        move = movers(rng);
        for (int i = 0; i < SHAPES; ++i) {
            // The radius ranges from 4 to 20.
            const int radius = 4 + rng.pick(17);
            radii.push_back(radius);
            // handCircle takes the mover's position as the centre with this radius, so agreement
            // rests on this construction.
            auto circle = std::make_shared<cg::Circle>(radius, -radius, -radius);
            entities.push_back(holder(move[i], circle));
            circles.push_back(circle);
        }
    }
};

// Projects p onto segment ab with t clamped to [0, 1]; a zero-length segment uses a. Example: p =
// (0,1), a = (-1,0), b = (1,0) gives t = 0.5 and returns 1.
double segmentDistance2(double px, double py, double ax, double ay, double bx, double by) {
    const double ex = bx - ax, ey = by - ay, len2 = ex * ex + ey * ey;
    const double t = len2 > 0 ? std::clamp(((px - ax) * ex + (py - ay) * ey) / len2, 0.0, 1.0) : 0;
    const double qx = ax + ex * t - px, qy = ay + ey * t - py;
    return qx * qx + qy * qy;
}

// Example with a 16-pixel tile at (0,0) and a circle at (20,20) with r = 6: hw = 8 and dx = dy =
// 12, neither is over 14 nor within 8, and the corner distance² is 32 ≤ 36, so the result is true.
bool boxTouch(double cx, double cy, double r, double left, double top, double w, double h) {
    const double hw = w * 0.5, hh = h * 0.5;
    const double dx = std::abs(cx - left - hw), dy = std::abs(cy - top - hh);
    if (dx > hw + r || dy > hh + r) return false;
    // Inside the band on one axis, and already within reach on the other, means overlap.
    if (dx <= hw || dy <= hh) return true;
    return (dx - hw) * (dx - hw) + (dy - hh) * (dy - hh) <= r * r;
}

// The circle against the part of the cell on the solid side of its line.
bool slopeTouch(double cx, double cy, double r, double left, double top, const PlainCell& t) {
    // The line runs through (left, top + yOffset), rising TILE * slope across the cell; run comes
    // to TILE whatever the slope.
    const double lineY = top + t.yOffset, rise = TILE * t.slope;
    const double run = t.slope == 0 ? TILE : rise / t.slope;
    const double sign = t.type == Tile::AboveSlope ? 1 : -1;
    // Negative or zero means the solid side; sign flips which side that is between AboveSlope and
    // BelowSlope.
    auto side = [&](double x, double y) { return sign * ((y - lineY) * run - (x - left) * rise); };
    const double rx[4] = {left, left + TILE, left + TILE, left};
    const double ry[4] = {top, top, top + TILE, top + TILE};
    double px[8], py[8];
    int n = 0;
    // Clips the cell square to the solid half-plane: it keeps corners with side ≤ 0 and adds the
    // crossing point on each edge whose ends lie on opposite sides.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        const double si = side(rx[i], ry[i]), sj = side(rx[j], ry[j]);
        if (si <= 0) px[n] = rx[i], py[n++] = ry[i];
        if ((si < 0 && sj > 0) || (si > 0 && sj < 0)) {
            const double k = si / (si - sj);
            px[n] = rx[i] + (rx[j] - rx[i]) * k, py[n++] = ry[i] + (ry[j] - ry[i]) * k;
        }
    }
    // No points means the whole cell lies on the open side.
    if (n == 0) return false;
    // A centre inside the square and on the solid side lies inside the clipped shape.
    if (cx >= left && cx <= left + TILE && cy >= top && cy <= top + TILE && side(cx, cy) <= 0) return true;
    // Otherwise the circle touches only if some edge of the clipped shape lies within r of the
    // centre.
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        if (segmentDistance2(cx, cy, px[i], py[i], px[j], py[j]) <= r * r) return true;
    }
    return false;
}

bool handCircle(const std::vector<PlainCell>& cells, double cx, double cy, double r) {
    // Covers the cells overlapping [cx - r, cx + r], clamped to the grid. Example: cx = 48 with r
    // = 8 gives columns 2 and 3, and a circle fully outside gives an empty loop.
    const int c0 = std::max(int(std::floor((cx - r) / TILE)), 0);
    const int c1 = std::min(int(std::ceil((cx + r) / TILE)), CELLS);
    const int r0 = std::max(int(std::floor((cy - r) / TILE)), 0);
    const int r1 = std::min(int(std::ceil((cy + r) / TILE)), CELLS);
    for (int row = r0; row < r1; ++row) {
        for (int col = c0; col < c1; ++col) {
            const PlainCell& t = cells[size_t(row) * CELLS + col];
            const double left = double(col) * TILE, top = double(row) * TILE;
            // Only Solid, AboveSlope and BelowSlope cells are tested; any other type is passed
            // over.
            if (t.type == Tile::Solid) {
                if (boxTouch(cx, cy, r, left, top, TILE, TILE)) return true;
            } else if (t.type == Tile::AboveSlope || t.type == Tile::BelowSlope) {
                if (slopeTouch(cx, cy, r, left, top, t)) return true;
            }
        }
    }
    return false;
}

// ---- Polygons against a plain grid ----

struct PlainPolygon {
    std::vector<fw::Point> points;  // relative to the entity's position
    std::vector<fw::Point> axes;
};

struct PolygonWorld {
    cg::EntityPtr gridOwner = std::make_shared<cg::Entity>();
    std::shared_ptr<cg::Grid> grid = std::make_shared<cg::Grid>(CELLS * TILE, CELLS * TILE, TILE, TILE);
    // Row-major flags kept in step with the grid's solid cells.
    std::vector<uint8_t> solid;
    std::vector<cg::EntityPtr> entities;
    std::vector<std::shared_ptr<cg::Polygon>> polygons;
    std::vector<PlainPolygon> plain;
    std::vector<Mover> move;

    PolygonWorld() {
        Rng rng;
        gridOwner->set_mask(grid);
        solid.assign(size_t(CELLS) * CELLS, 0);
        for (int r = 0; r < CELLS; ++r)
            for (int c = 0; c < CELLS; ++c)
                if (rng.next() < 0.3) {
                    grid->setTileXY(c, r);
                    solid[size_t(r) * CELLS + c] = 1;
                }
        move = movers(rng);
        for (int i = 0; i < SHAPES; ++i) {
            // pick(6) gives 3 to 8; the other two draws fall in [4, 20) and [0, 360).
            auto poly = cg::Polygon::createPolygon(3 + rng.pick(6), rng.range(4, 20), rng.range(0, 360));
            entities.push_back(holder(move[i], poly));
            polygons.push_back(poly);
            // Copies of the points and axes taken once here are all the hand test reads.
            plain.push_back({poly->get_points(), poly->get_axes()});
        }
    }
};

// Separating-axis test of the polygon against each solid cell it may reach, on the vertical and
// horizontal axes plus the polygon's own, at most 18 axes in all.
bool handPolygon(const std::vector<uint8_t>& solid, const PlainPolygon& poly, double x, double y) {
    // The polygon's interval on each axis, once; each cell only shifts it.
    double lo[18], hi[18];
    const fw::Point vertical(0, 1), horizontal(1, 0);
    const size_t axisCount = std::min<size_t>(poly.axes.size() + 2, 18);
    auto axisAt = [&](size_t k) -> const fw::Point& {
        return k == 0 ? vertical : k == 1 ? horizontal : poly.axes[k - 2];
    };
    double cellLo[18], cellHi[18];
    for (size_t k = 0; k < axisCount; ++k) {
        const fw::Point& a = axisAt(k);
        lo[k] = hi[k] = poly.points[0].x * a.x + poly.points[0].y * a.y;
        for (size_t i = 1; i < poly.points.size(); ++i) {
            const double d = poly.points[i].x * a.x + poly.points[i].y * a.y;
            lo[k] = std::min(lo[k], d);
            hi[k] = std::max(hi[k], d);
        }
        // The cell's extent on the axis, measured from its top-left corner over its four corners.
        // Example: a = (0.6, 0.8) gives dx = 9.6 and dy = 12.8, so the extent is [0, 22.4].
        const double dx = TILE * a.x, dy = TILE * a.y;
        cellLo[k] = std::min({0.0, dx, dy, dx + dy});
        cellHi[k] = std::max({0.0, dx, dy, dx + dy});
    }
    // A relative tolerance widens the cell range, so a vertex lying on a cell line by rounding
    // still brings in the next cell; extra cells cost only a test. Example: x = 100 and hi[1] = 10
    // give slackX ≈ 1.11e-5.
    const double slackX = 1e-7 * (1 + std::abs(x) + std::abs(hi[1])), slackY = 1e-7 * (1 + std::abs(y) + std::abs(hi[0]));
    const int c0 = std::max(int(std::floor((x + lo[1] - slackX) / TILE)), 0);
    // Unlike handCircle, these bounds are inclusive and use floor on both ends.
    const int c1 = std::min(int(std::floor((x + hi[1] + slackX) / TILE)), CELLS - 1);
    const int r0 = std::max(int(std::floor((y + lo[0] - slackY) / TILE)), 0);
    const int r1 = std::min(int(std::floor((y + hi[0] + slackY) / TILE)), CELLS - 1);
    for (int row = r0; row <= r1; ++row) {
        for (int col = c0; col <= c1; ++col) {
            if (!solid[size_t(row) * CELLS + col]) continue;
            // Projecting the offset from the cell corner shifts the polygon's interval, so each
            // cell costs one dot product per axis.
            const double offX = x - double(col) * TILE, offY = y - double(row) * TILE;
            bool apart = false;
            for (size_t k = 0; k < axisCount && !apart; ++k) {
                const fw::Point& a = axisAt(k);
                const double o = a.x * offX + a.y * offY;
                // Intervals that only touch count as overlapping.
                apart = lo[k] + o > cellHi[k] || hi[k] + o < cellLo[k];
            }
            if (!apart) return true;
        }
    }
    return false;
}

// ---- Benchmarks ----

// Runs query(i) for every shape once per iteration (a frame), counting the allocations.
template <class Query>
void frames(benchmark::State& state, Query query) {
    // Only the query loop is counted, so world construction adds no allocations.
    long allocations = 0;
    for (auto _ : state) {
        const long before = benchsupport::allocationCount();
        for (int i = 0; i < SHAPES; ++i) query(i);
        allocations += benchsupport::allocationCount() - before;
    }
    // An invariant rate of SHAPES, inverted, reports time / (SHAPES × iterations), which is the
    // seconds per query.
    state.counters["per_query"] = benchmark::Counter(
        double(SHAPES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

void baseline_circles(benchmark::State& state) {
    CircleWorld w;
    frames(state, [&](int i) {
        // The baseline steps only the Mover, while the measured side also copies the position into
        // the entity inside the timed loop.
        step(w.move[i]);
        g_hits[0] += handCircle(w.cells, w.move[i].x, w.move[i].y, w.radii[i]);
    });
}

void measured_circles(benchmark::State& state) {
    CircleWorld w;
    frames(state, [&](int i) {
        stepEntity(w.move[i], *w.entities[i]);
        g_hits[1] += w.circles[i]->collide(*w.grid);
    });
}

void baseline_polygons(benchmark::State& state) {
    PolygonWorld w;
    frames(state, [&](int i) {
        step(w.move[i]);
        g_hits[2] += handPolygon(w.solid, w.plain[i], w.move[i].x, w.move[i].y);
    });
}

void measured_polygons(benchmark::State& state) {
    PolygonWorld w;
    frames(state, [&](int i) {
        stepEntity(w.move[i], *w.entities[i]);
        g_hits[3] += w.polygons[i]->collide(*w.grid);
    });
}

// One pass of each world, both ways, query by query: the answers must agree.
void checkAgreement() {
    CircleWorld cw;
    PolygonWorld pw;
    long differ = 0;
    // Both worlds advance together for 50 frames; each pair of answers is taken after the same
    // step, so both sides see one position.
    for (int frame = 0; frame < 50; ++frame) {
        for (int i = 0; i < SHAPES; ++i) {
            stepEntity(cw.move[i], *cw.entities[i]);
            differ += cw.circles[i]->collide(*cw.grid) !=
                      handCircle(cw.cells, cw.move[i].x, cw.move[i].y, cw.radii[i]);
            stepEntity(pw.move[i], *pw.entities[i]);
            differ += pw.polygons[i]->collide(*pw.grid) !=
                      handPolygon(pw.solid, pw.plain[i], pw.move[i].x, pw.move[i].y);
        }
    }
    // The count is only printed, and a nonzero value does not stop the benchmarks.
    std::printf("answers that differ between the masks and the hand-written tests: %ld\n", differ);
}

BENCHMARK(baseline_circles)->Unit(benchmark::kMicrosecond);
BENCHMARK(measured_circles)->Unit(benchmark::kMicrosecond);
BENCHMARK(baseline_polygons)->Unit(benchmark::kMicrosecond);
BENCHMARK(measured_polygons)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Called before checkAgreement builds the first worlds.
    cg::CGR::staticInit();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    checkAgreement();
    // The reporter pairs cases by the baseline_ and measured_ prefixes, compares CPU time, and
    // uses 2.0 as the limit.
    benchsupport::RatioReporter reporter("baseline_", "measured_", benchsupport::RatioReporter::Clock::Cpu, 2.0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Each benchmark chooses its own iteration count, so the baseline and measured totals need not
    // match.
    std::printf("hits: circles %ld / %ld, polygons %ld / %ld (baseline / measured)\n", g_hits[0],
                g_hits[1], g_hits[2], g_hits[3]);
    return 0;
}
