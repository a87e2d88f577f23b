// Checks a screenshot of the scene_shot window against what the scene must look like
// (scene_shot_layout.hpp), reading the same art files the game draws:
//   - size: the picture is the window's size;
//   - tint: where an item's art is opaque and even, the pixel is art colour x tint (mixed with
//     the background by the item's alpha);
//   - fringes and halos: every pixel of an item lies between the background and the tinted
//     colours of the art texels under it; a pixel darker than all of them is a dark fringe
//     (transparent texels' black bleeding in), a lighter one a light halo;
//   - crispness: through an item's centre, the step from background to art spans few pixels;
//   - background: pixels away from every item show their panel's colour.
// Prints one line per item and per check; exits 0 when everything passes, 1 otherwise.
//
// Usage: scene_shot_check SCREENSHOT.png DATA_ROOT [MARKED.png]
// MARKED, if given, receives the screenshot with every failing pixel painted magenta.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/image/Png.hpp"
#include "scene_shot_layout.hpp"

namespace {

using shot::Rgb;

// Per-channel tolerance (in 0..255 levels) of an even interior against art x tint.
constexpr double TINT_TOLERANCE = 6;
// How far (0..255 levels) a pixel may leave the range of the colours it may legally blend.
constexpr double RANGE_TOLERANCE = 6;
// Stage and panel colour away from the items.
constexpr double BACKGROUND_TOLERANCE = 3;
// Radii, in window pixels, of the art a window pixel may draw from: the even area required for
// the tint check, and the area whose colours bound the pixel for the fringe check.
constexpr double INTERIOR_RADIUS = 1.5;
constexpr double RANGE_RADIUS = 2.0;
// Most pixels of one background-to-art step between 10 % and 90 % of the way.
constexpr int CRISP_MAX_PIXELS = 2;
// Pixels around an item's outline that still count as the item's.
constexpr int MARGIN = 3;
// A text line must show at least this many pixels of its full tint.
constexpr int TEXT_MIN_INK = 30;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, straight alpha

    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

bool load(const std::string& path, Picture& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!fw::png::readFile(path, bytes, error)) return false;
    fw::png::Image image;
    if (!fw::png::decode(bytes.data(), bytes.size(), image, error)) {
        error = path + ": " + error;
        return false;
    }
    out.width = image.width;
    out.height = image.height;
    out.pixels = std::move(image.pixels);
    return true;
}

Rgb rgbOfPixel(uint32_t p) { return shot::rgbOf(p & 0xFFFFFF); }

Rgb mix(const Rgb& bg, const Rgb& fg, double alpha) {
    return {bg[0] + (fg[0] - bg[0]) * alpha, bg[1] + (fg[1] - bg[1]) * alpha,
            bg[2] + (fg[2] - bg[2]) * alpha};
}

std::string levels(const Rgb& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.0f, %.0f, %.0f)", c[0] * 255, c[1] * 255, c[2] * 255);
    return buf;
}

struct Box {
    int x0, y0, x1, y1;  // inclusive-exclusive, clamped to the window

    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

Box clampBox(double x0, double y0, double x1, double y1) {
    Box b{int(std::floor(x0)) - MARGIN, int(std::floor(y0)) - MARGIN, int(std::ceil(x1)) + MARGIN,
          int(std::ceil(y1)) + MARGIN};
    b.x0 = std::max(b.x0, 0);
    b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, shot::WINDOW_WIDTH);
    b.y1 = std::min(b.y1, shot::WINDOW_HEIGHT);
    return b;
}

// The worst offence of one kind for an item, and how many pixels showed it.
struct Fault {
    int count = 0;
    double worst = 0;  // levels beyond the allowed range
    int x = -1, y = -1;
    std::string detail;

    void note(double excess, int px, int py, const std::string& what) {
        ++count;
        if (excess > worst) {
            worst = excess;
            x = px;
            y = py;
            detail = what;
        }
    }
};

class Checker {
public:
    Checker(const Picture& shotPicture, std::string dataRoot)
        : _shot(shotPicture), _root(std::move(dataRoot)), _marked(shotPicture) {}

    bool run() {
        if (_shot.width != shot::WINDOW_WIDTH || _shot.height != shot::WINDOW_HEIGHT) {
            fail("size", "the screenshot is " + std::to_string(_shot.width) + "x" +
                             std::to_string(_shot.height) + ", the window is " +
                             std::to_string(shot::WINDOW_WIDTH) + "x" +
                             std::to_string(shot::WINDOW_HEIGHT));
            return false;
        }
        std::printf("ok   size: %dx%d\n", _shot.width, _shot.height);
        for (const shot::Item& item : shot::items()) {
            if (item.kind == shot::Kind::TEXT) checkText(item);
            else checkArt(item);
        }
        checkBackground();
        return _failures == 0;
    }

    const Picture& marked() const { return _marked; }
    int failures() const { return _failures; }

private:
    void fail(const std::string& what, const std::string& text) {
        ++_failures;
        std::printf("FAIL %s: %s\n", what.c_str(), text.c_str());
    }

    void mark(int x, int y) {
        _marked.pixels[size_t(y) * size_t(_marked.width) + size_t(x)] = 0xFFFF00FF;
    }

    // A pixel must lie between the background and the tinted art under it: darker is a dark
    // fringe, lighter a light halo.
    void checkRange(const Rgb& out, const Rgb& lo, const Rgb& hi, int px, int py, Fault& dark,
                    Fault& light, double& excursion) {
        double below = 0, above = 0;
        for (int k = 0; k < 3; ++k) {
            below = std::max(below, (lo[k] - out[k]) * 255);
            above = std::max(above, (out[k] - hi[k]) * 255);
        }
        excursion = std::max({excursion, below, above});
        if (below <= RANGE_TOLERANCE && above <= RANGE_TOLERANCE) return;
        const std::string range = levels(out) + " outside " + levels(lo) + " .. " + levels(hi);
        if (below > RANGE_TOLERANCE) dark.note(below, px, py, range);
        if (above > RANGE_TOLERANCE) light.note(above, px, py, range);
        mark(px, py);
    }

    Rgb shotAt(int x, int y) const { return rgbOfPixel(_shot.at(x, y)); }

    const Picture* art(const std::string& file) {
        auto found = _art.find(file);
        if (found != _art.end()) return &found->second;
        Picture p;
        std::string error;
        if (!load(_root + "/" + shot::ART_DIR + file, p, error)) {
            fail(file, "cannot read the art: " + error);
            return nullptr;
        }
        return &_art.emplace(file, std::move(p)).first->second;
    }

    void checkArt(const shot::Item& item) {
        const Picture* source = art(item.file);
        if (!source) return;
        // The frame the item shows, in art pixels.
        int fx = 0, fy = 0, fw = source->width, fh = source->height;
        if (item.frameWidth > 0) {
            const int columns = source->width / item.frameWidth;
            fw = item.frameWidth;
            fh = item.frameHeight;
            fx = (item.frame % columns) * fw;
            fy = (item.frame / columns) * fh;
        }
        const shot::Placement place = shot::placementOf(item);
        const Rgb bg = shot::backgroundOf(item);
        const Rgb tint = shot::tintOf(item);
        const double alpha = shot::alphaOf(item);

        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
        for (auto [u, v] : {std::array<double, 2>{0, 0}, {double(fw), 0}, {0, double(fh)},
                            {double(fw), double(fh)}}) {
            double wx, wy;
            place.toWindow(u, v, wx, wy);
            minX = std::min(minX, wx);
            minY = std::min(minY, wy);
            maxX = std::max(maxX, wx);
            maxY = std::max(maxY, wy);
        }
        const Box box = clampBox(minX, minY, maxX, maxY);
        _boxes.push_back(box);

        const double s = place.scale();
        const double rInterior = INTERIOR_RADIUS / s;
        const double rRange = RANGE_RADIUS / s;
        int interior = 0;
        double worstTint = 0;
        Fault tintFault, dark, light;
        double excursion = 0;

        for (int py = box.y0; py < box.y1; ++py) {
            for (int px = box.x0; px < box.x1; ++px) {
                double u, v;
                place.toArt(px + 0.5, py + 0.5, u, v);
                Rgb lo = bg, hi = bg;
                bool even = true;
                Rgb sum{0, 0, 0};
                int evenCount = 0;
                Rgb first{-1, -1, -1};
                for (int ty = int(std::floor(v - rRange)); ty <= int(std::floor(v + rRange)); ++ty) {
                    for (int tx = int(std::floor(u - rRange)); tx <= int(std::floor(u + rRange));
                         ++tx) {
                        const double du = tx + 0.5 - u, dv = ty + 0.5 - v;
                        const double d = std::hypot(du, dv);
                        if (d > rRange) continue;
                        const bool inside = tx >= 0 && ty >= 0 && tx < fw && ty < fh;
                        const uint32_t texel = inside ? source->at(fx + tx, fy + ty) : 0;
                        const uint32_t a = texel >> 24;
                        const Rgb c = rgbOfPixel(texel);
                        if (a > 0) {
                            const Rgb shown = mix(bg, {c[0] * tint[0], c[1] * tint[1], c[2] * tint[2]}, alpha);
                            for (int k = 0; k < 3; ++k) {
                                lo[k] = std::min(lo[k], shown[k]);
                                hi[k] = std::max(hi[k], shown[k]);
                            }
                        }
                        if (d <= rInterior) {
                            if (a != 255) even = false;
                            if (first[0] < 0) first = c;
                            for (int k = 0; k < 3; ++k) {
                                if (std::abs(c[k] - first[k]) > 2.5 / 255) even = false;
                                sum[k] += c[k];
                            }
                            ++evenCount;
                        }
                    }
                }
                const Rgb out = shotAt(px, py);
                if (even && evenCount > 0) {
                    const Rgb artColor{sum[0] / evenCount, sum[1] / evenCount, sum[2] / evenCount};
                    const Rgb expected = mix(
                        bg, {artColor[0] * tint[0], artColor[1] * tint[1], artColor[2] * tint[2]},
                        alpha);
                    ++interior;
                    double err = 0;
                    for (int k = 0; k < 3; ++k) err = std::max(err, std::abs(out[k] - expected[k]) * 255);
                    worstTint = std::max(worstTint, err);
                    if (err > TINT_TOLERANCE) {
                        tintFault.note(err, px, py, levels(out) + ", expected " + levels(expected));
                        mark(px, py);
                    }
                }
                checkRange(out, lo, hi, px, py, dark, light, excursion);
            }
        }

        const std::string name = item.name;
        bool ok = true;
        if (interior == 0) {
            fail(name, "no even interior to sample the tint from (scene layout)");
            ok = false;
        }
        if (tintFault.count) {
            report(name, "wrong tint", tintFault, "pixels off art x tint by more than " +
                                                      std::to_string(int(TINT_TOLERANCE)) + " levels");
            ok = false;
        }
        if (dark.count) {
            report(name, "dark fringe", dark, "pixels darker than both the background and the tinted art");
            ok = false;
        }
        if (light.count) {
            report(name, "light halo", light, "pixels lighter than both the background and the tinted art");
            ok = false;
        }
        std::string edges;
        int widest = 0;
        double cx, cy;
        place.toWindow(fw / 2.0, fh / 2.0, cx, cy);
        // Crisp items are white at the centre.
        const Rgb inner = mix(bg, tint, alpha);
        const int column = int(std::floor(cx)), row = int(std::floor(cy));
        for (const char* e = item.crisp; *e; ++e) {
            const int dx = *e == 'l' ? -1 : *e == 'r' ? 1 : 0;
            const int dy = *e == 't' ? -1 : *e == 'b' ? 1 : 0;
            const int width = stepWidth(bg, inner, column, row, dx, dy, box);
            widest = std::max(widest, width);
            edges += std::string(edges.empty() ? ", edge steps " : ", ") +
                     (*e == 'l' ? "left " : *e == 'r' ? "right " : *e == 't' ? "top " : "bottom ") +
                     std::to_string(width) + " px";
        }
        if (widest > CRISP_MAX_PIXELS) {
            fail(name, "blurred: an edge through the centre takes " + std::to_string(widest) +
                           " pixels from background to art (at most " +
                           std::to_string(CRISP_MAX_PIXELS) + " allowed)" + edges);
            ok = false;
        }
        if (ok) {
            std::printf("ok   %s: %d interior pixels within %.1f levels of art x tint, no fringe "
                        "or halo (largest step outside the legal range %.1f levels)%s\n",
                        name.c_str(), interior, worstTint, excursion, edges.c_str());
        }
    }

    void report(const std::string& name, const std::string& kind, const Fault& f,
                const std::string& what) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s: %d %s; worst at window (%d, %d), %.0f levels: ",
                      kind.c_str(), f.count, what.c_str(), f.x, f.y, f.worst);
        fail(name, buf + f.detail);
    }

    // Walks from the item's centre outwards to the box edge and counts the pixels between 10 %
    // and 90 % of the way from the background to the inner colour, on the channel where the two
    // differ most.
    int stepWidth(const Rgb& bg, const Rgb& inner, int x, int y, int dx, int dy, const Box& box) {
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (std::abs(inner[i] - bg[i]) > std::abs(inner[k] - bg[k])) k = i;
        const double span = inner[k] - bg[k];
        if (std::abs(span) < 16 / 255.0) return 0;
        int count = 0;
        for (; box.contains(x, y); x += dx, y += dy) {
            const double f = (shotAt(x, y)[k] - bg[k]) / span;
            if (f > 0.1 && f < 0.9) ++count;
        }
        return count;
    }

    void checkText(const shot::Item& item) {
        const Box box = clampBox(item.x * shot::FULL_SCALE_X, item.y * shot::FULL_SCALE_Y,
                                 (item.x + item.boxWidth) * shot::FULL_SCALE_X,
                                 (item.y + item.boxHeight) * shot::FULL_SCALE_Y);
        _boxes.push_back(box);
        const Rgb bg = shot::backgroundOf(item);
        const Rgb tint = shot::tintOf(item);
        Rgb lo, hi;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(bg[k], tint[k]);
            hi[k] = std::max(bg[k], tint[k]);
        }
        int ink = 0;
        Fault dark, light;
        double excursion = 0;
        for (int py = box.y0; py < box.y1; ++py) {
            for (int px = box.x0; px < box.x1; ++px) {
                const Rgb out = shotAt(px, py);
                double err = 0;
                for (int k = 0; k < 3; ++k) err = std::max(err, std::abs(out[k] - tint[k]) * 255);
                if (err <= TINT_TOLERANCE) ++ink;
                checkRange(out, lo, hi, px, py, dark, light, excursion);
            }
        }
        const std::string name = item.name;
        bool ok = true;
        if (ink < TEXT_MIN_INK) {
            fail(name, "only " + std::to_string(ink) + " pixels show the tint " + levels(tint) +
                           " (at least " + std::to_string(TEXT_MIN_INK) + " expected)");
            ok = false;
        }
        if (dark.count) {
            report(name, "dark fringe", dark, "pixels darker than both the background and the tint");
            ok = false;
        }
        if (light.count) {
            report(name, "light halo", light, "pixels lighter than both the background and the tint");
            ok = false;
        }
        if (ok)
            std::printf("ok   %s: %d pixels of full tint, no fringe or halo (largest step outside "
                        "the legal range %.1f levels)\n",
                        name.c_str(), ink, excursion);
    }

    void checkBackground() {
        // Rows where the light panel ends may blend both colours.
        const double edge = shot::LIGHT_PANEL_HEIGHT * shot::FULL_SCALE_Y;
        Fault stray;
        for (int py = 0; py < _shot.height; ++py) {
            if (std::abs(py + 0.5 - edge) < 2) continue;
            const Rgb bg = shot::rgbOf(py + 0.5 < edge ? shot::LIGHT_BACKGROUND : shot::DARK_BACKGROUND);
            for (int px = 0; px < _shot.width; ++px) {
                bool covered = false;
                for (const Box& b : _boxes) covered = covered || b.contains(px, py);
                if (covered) continue;
                const Rgb out = shotAt(px, py);
                double err = 0;
                for (int k = 0; k < 3; ++k) err = std::max(err, std::abs(out[k] - bg[k]) * 255);
                if (err > BACKGROUND_TOLERANCE) {
                    stray.note(err, px, py, levels(out) + ", expected " + levels(bg));
                    mark(px, py);
                }
            }
        }
        if (stray.count) report("background", "stray pixels", stray, "pixels away from every item differ from the panel colour");
        else std::printf("ok   background: every pixel away from the items shows its panel colour\n");
    }

    const Picture& _shot;
    std::string _root;
    Picture _marked;
    std::map<std::string, Picture> _art;
    std::vector<Box> _boxes;
    int _failures = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: scene_shot_check SCREENSHOT.png DATA_ROOT [MARKED.png]\n");
        return 2;
    }
    Picture picture;
    std::string error;
    if (!load(argv[1], picture, error)) {
        std::printf("FAIL screenshot: %s\n", error.c_str());
        return 1;
    }
    Checker checker(picture, argv[2]);
    const bool ok = checker.run();
    if (argc == 4 && checker.failures() > 0) {
        std::vector<uint8_t> bytes;
        const Picture& m = checker.marked();
        if (fw::png::encode(m.pixels.data(), m.width, m.height, bytes, error) &&
            fw::png::writeFile(argv[3], bytes, error))
            std::printf("failing pixels are magenta in %s\n", argv[3]);
        else
            std::printf("could not write %s: %s\n", argv[3], error.c_str());
    }
    if (ok) std::printf("PASS: the screenshot shows the scene crisp, correctly tinted and free of fringes\n");
    else std::printf("FAIL: %d check(s) failed\n", checker.failures());
    return ok ? 0 : 1;
}
