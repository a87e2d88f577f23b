/*
 * Holds the engine's global state and its stateless helpers: numbers, angles, rectangle distances,
 * colours, a seeded generator, a bitmap cache with background preloading, tween shortcuts and a
 * timer. Every static starts with the value given here, and staticInit puts each one back to that
 * value, together with the file's own preload state. A batch from preloadBitmaps is filled by the
 * asset loader's callbacks. stepPreloads is then called once a frame: it makes one texture, or one
 * band of a texture, for the oldest batch, and calls that batch's done only after all of its loads
 * have arrived and all of its textures are made. getBitmap reads the same cache, and it reads the
 * failures recorded by those callbacks.
 */
#include "engine/CGR.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <utility>

#include "assets/DefaultAssetLibrary.hpp"
#include "engine/Engine.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Scene.hpp"
#include "engine/Screen.hpp"
#include "engine/Tween.hpp"
#include "engine/Tweener.hpp"
#include "engine/tweens/Alarm.hpp"
#include "engine/tweens/TweenEvent.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "engine/tweens/PropertyTarget.hpp"
#include "platform/Assets.hpp"
#include "platform/Backend.hpp"
#include "platform/Lib.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"
#include "platform/image/Png.hpp"

namespace cg {

namespace {

// Background loads under way: how many are still out, and the arrivals whose textures are still
// to be made, one a frame, so that no frame of the scene showing meanwhile takes long.
struct Preload {
    // Loads whose callback has not run yet; each callback decrements it, including a stale or
    // failed arrival, so the batch can always finish.
    size_t left = 0;
    // Weak, so the queue keeps no bitmap alive; a bitmap that is gone by the time its turn comes
    // is dropped. The front entry is the texture being made.
    std::deque<std::weak_ptr<fw::BitmapData>> textures;
    std::function<void()> done;
};
// Batches in call order; only the front one is stepped, so a batch's done waits for every earlier
// batch.
std::vector<std::shared_ptr<Preload>> preloads;
// A preloaded picture's texture is still being made, a band a frame: the loader starts no other
// picture meanwhile, so that two large pictures' pixels are never held at once.
bool textureInProgress = false;
// Sources whose background load failed and already reported why: the next getBitmap of one
// stands for that failure and does not load (and report) it a second time.
std::set<std::string> failedPreloads;

// Modulus 2^31 - 1 of the multiplicative generator in random().
constexpr double PM_MODULUS = 2147483647.0;
constexpr double PM_MULTIPLIER = 16807.0;

// The platform's unseeded random fraction in [0, 1).
double platformRandom() {
    // Seeded once from the system's random device, on the first call.
    static std::mt19937_64 gen{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

// Added to a quotient before truncation so that w / (w / W) gives W, not W - 1.
constexpr double SIZE_TOLERANCE = 1e-6;

// The tolerance moves the value away from zero before truncation, so both signs are treated alike.
// For example, 1000 / (1000 / 300.0) can come out as 299.99999999999994, which becomes 300 rather
// than 299.
int32_t truncateSize(double v) { return fw::toInt(v >= 0 ? v + SIZE_TOLERANCE : v - SIZE_TOLERANCE); }

} // namespace

// ---- Statics, with their values at process start ----
int32_t CGR::width = 0;
int32_t CGR::height = 0;
int32_t CGR::windowWidth = 0;
int32_t CGR::windowHeight = 0;
bool CGR::fixed = false;
double CGR::frameRate = 0;
double CGR::assignedFrameRate = 0;
double CGR::elapsed = 0;
double CGR::rate = 1;
std::shared_ptr<Screen> CGR::screen;
std::shared_ptr<fw::BitmapData> CGR::buffer;
fw::Rectangle CGR::bounds;
std::string CGR::defaultFont = "font/cinder_pixel.ttf";
// Made at static initialisation, so setCamera never meets a null camera.
std::shared_ptr<fw::Point> CGR::camera = std::make_shared<fw::Point>();
std::shared_ptr<Tweener> CGR::tweener = std::make_shared<Tweener>();
bool CGR::focused = false;
double CGR::halfWidth = 0;
double CGR::halfHeight = 0;
std::vector<int32_t> CGR::orientations;
RenderMode CGR::renderMode = RenderMode::HARDWARE;
int32_t CGR::randomSeed = 0;
std::shared_ptr<Console> CGR::_console;
double CGR::_time = 0;
double CGR::_updateTime = 0;
double CGR::_renderTime = 0;
double CGR::_gameTime = 0;
double CGR::_systemTime = 0;
std::map<std::string, std::shared_ptr<fw::BitmapData>> CGR::_bitmap;
// Bumped by each staticInit; a preload callback compares it with the value it captured and drops
// its data when they differ.
uint64_t CGR::_bitmapGeneration = 0;
// The generator's running state, advanced by each random() call, while randomSeed keeps the value
// that was last set.
int32_t CGR::_seed = 0;
double CGR::_volume = 1;
double CGR::_pan = 0;
fw::Stage* CGR::stage = nullptr;
Engine* CGR::engine = nullptr;
fw::Point CGR::point;
fw::Point CGR::point2;
fw::Point CGR::zero;
fw::Rectangle CGR::rect;
fw::Matrix CGR::matrix;
std::shared_ptr<fw::Sprite> CGR::sprite;
std::shared_ptr<Entity> CGR::entity;

// Called with true when the pan changed and with false when the volume changed.
std::function<void(bool)> CGR::onSoundGlobalUpdated;
std::function<std::shared_ptr<Console>()> CGR::consoleFactory;
std::function<void(Console&, const std::vector<nlohmann::ordered_json>&)> CGR::consoleLog;
std::function<void(Console&, const std::vector<nlohmann::ordered_json>&)> CGR::consoleWatch;

// Negative, because the screen's y axis points down: angle(0, 0, 0, -1) gives atan2(-1, 0) * DEG =
// 90, so a point above reads as 90 degrees.
double CGR::get_DEG() { return -180.0 / std::numbers::pi; }
// Also negative, so that converting 90 degrees gives -pi/2, whose sine moves a point up the
// screen.
double CGR::get_RAD() { return std::numbers::pi / -180.0; }

// Must stay in step with the initialisers above: each field listed there is reset here to the same
// value.
void CGR::staticInit() {
    width = height = windowWidth = windowHeight = 0;
    fixed = false;
    frameRate = assignedFrameRate = elapsed = 0;
    rate = 1;
    screen.reset();
    buffer.reset();
    bounds = fw::Rectangle();
    defaultFont = "font/cinder_pixel.ttf";
    camera = std::make_shared<fw::Point>();
    // The old tweener is emptied first, so a holder that still has it keeps no tweens running.
    if (tweener) tweener->clearTweens();
    tweener = std::make_shared<Tweener>();
    focused = false;
    halfWidth = halfHeight = 0;
    orientations.clear();
    renderMode = RenderMode::HARDWARE;
    randomSeed = 0;
    _console.reset();
    _time = _updateTime = _renderTime = _gameTime = _systemTime = 0;
    _bitmap.clear();
    // Preload callbacks still in flight see the new generation and leave the emptied cache alone.
    ++_bitmapGeneration;
    preloads.clear();
    textureInProgress = false;
    // Registered again after each reset, so the asset library holds its inline loads while a
    // preloaded picture's texture is only partly made.
    DefaultAssetLibrary::holdInlineLoadsWhile([] { return textureInProgress; });
    failedPreloads.clear();
    _seed = 0;
    _volume = 1;
    _pan = 0;
    stage = nullptr;
    engine = nullptr;
    point = point2 = zero = fw::Point();
    rect = fw::Rectangle();
    matrix = fw::Matrix();
    sprite = std::make_shared<fw::Sprite>();
    entity.reset();
}

// ---- Accessors ----
double CGR::set_volume(double value) {
    // Only negative values are clamped; there is no upper limit.
    if (value < 0) value = 0;
    // An unchanged value returns without notifying the listener.
    if (value == _volume) return value;
    _volume = value;
    if (onSoundGlobalUpdated) onSoundGlobalUpdated(false);
    return _volume;
}

double CGR::set_pan(double value) {
    // Pan is kept in [-1, 1]; the listener is only called on a real change.
    if (value < -1) value = -1;
    if (value > 1) value = 1;
    if (value == _pan) return value;
    _pan = value;
    if (onSoundGlobalUpdated) onSoundGlobalUpdated(true);
    return _pan;
}

std::shared_ptr<Console> CGR::get_console() {
    // The console is made lazily on the first request, and only when a factory is set; otherwise
    // the result stays null.
    if (!_console && consoleFactory) _console = consoleFactory();
    return _console;
}

std::shared_ptr<Scene> CGR::get_scene() { return engine ? engine->get_scene() : nullptr; }

std::shared_ptr<Scene> CGR::set_scene(const std::shared_ptr<Scene>& value) {
    // Without an engine the assignment is dropped, but the value is still returned.
    if (engine) engine->set_scene(value);
    return value;
}

bool CGR::get_fullscreen() {
    return stage && stage->get_displayState() == fw::StageDisplayState::FULL_SCREEN;
}

bool CGR::set_fullscreen(bool value) {
    if (stage)
        stage->set_displayState(value ? fw::StageDisplayState::FULL_SCREEN
                                      : fw::StageDisplayState::NORMAL);
    return value;
}

RenderMode CGR::set_renderMode(RenderMode value) {
    renderMode = value;
    // An existing screen is reinitialised for the new mode; without one, a screen is created.
    if (screen) screen->init();
    else screen = std::make_shared<Screen>();
    return value;
}

void CGR::resize(int32_t width, int32_t height) {
    double sx = screen ? screen->fullScaleX : 1.0;
    double sy = screen ? screen->fullScaleY : 1.0;
    // The logical size is the window size divided by the screen's full scale: a 960 x 720 window
    // at scale 3 gives 320 x 240.
    CGR::width = truncateSize(width / sx);
    CGR::height = truncateSize(height / sy);
    halfWidth = CGR::width * 0.5;
    halfHeight = CGR::height * 0.5;
    bounds.width = CGR::width;
    bounds.height = CGR::height;
    // The screen is resized last, so it sees the new width, height and bounds.
    if (screen) screen->resize();
}

void CGR::resizeStage(int32_t width, int32_t height) {
    // The stage is resized first, then the logical size is derived from the same pixels.
    if (stage) stage->resize(width, height);
    resize(width, height);
}

void CGR::setCamera(double x, double y) {
    camera->x = x;
    camera->y = y;
}

// ---- Numbers ----
double CGR::approach(double value, double target, double amount) {
    // Moves by amount without overshooting: approach(5, 10, 2) gives 7, and approach(9.5, 10, 2)
    // gives 10.
    if (value < target - amount) return value + amount;
    if (value > target + amount) return value - amount;
    return target;
}

// The bounds may come in either order: clamp(-3, 10, 0) takes the second branch and gives 0.
double CGR::clamp(double value, double min, double max) {
    if (max > min) return value < min ? min : std::min(max, value);
    return value < max ? max : std::min(min, value);
}

double CGR::scale(double value, double min, double max, double min2, double max2) {
    // A linear map from one range to another: scale(5, 0, 10, 100, 200) gives 150.
    return min2 + (value - min) / (max - min) * (max2 - min2);
}

double CGR::scaleClamp(double value, double min, double max, double min2, double max2) {
    // clamp accepts reversed bounds, so a falling target range such as 200..100 is clamped
    // correctly too.
    return clamp(scale(value, min, max, min2, max2), min2, max2);
}

double CGR::round(double num, int32_t precision) {
    // Kept in doubles: an Int intermediate would overflow for large values, and for every
    // value that fits it gives the same result.
    double p = std::pow(10.0, precision);
    // Halves round up: round(1.2345, 2) is floor(123.45 + 0.5) / 100 = 1.23. A negative precision
    // rounds to tens or hundreds: round(1234, -2) gives 1200.
    return std::floor(num * p + 0.5) / p;
}

// ---- Angles and distances ----
double CGR::angle(double x1, double y1, double x2, double y2) {
    double a = std::atan2(y2 - y1, x2 - x1) * get_DEG();
    // The result lies in [0, 360), with 0 to the right and 90 up the screen.
    return a < 0 ? a + 360 : a;
}

double CGR::angleDifference(double angle1, double angle2) {
    double d = angle2 - angle1;
    // An infinite or NaN difference returns NaN instead of looping for ever below.
    if (!std::isfinite(d)) return std::numeric_limits<double>::quiet_NaN();
    // Reduce huge differences first so the wrap loops below run at most a couple of times.
    if (std::fabs(d) > 3600) d = std::fmod(d, 360.0);
    while (d < -180) d += 360;
    while (d > 180) d -= 360;
    // The result lies in [-180, 180]: angleDifference(350, 10) is -340 + 360 = 20, the short way
    // round.
    return d;
}

double CGR::distance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

double CGR::distanceSquared(double x1, double y1, double x2, double y2) {
    return (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
}

double CGR::distanceRects(double x1, double y1, double w1, double h1, double x2, double y2,
                          double w2, double h2) {
    // When the x spans overlap, the answer is the vertical gap, or 0 when the y spans overlap too.
    // When only the y spans overlap, it is the horizontal gap. Otherwise it is the distance
    // between the two nearest corners. For example, (0, 0, 10, 10) and (20, 0, 10, 10) give 20 -
    // 10 = 10.
    if (x1 < x2 + w2 && x2 < x1 + w1) {
        if (y2 < y1 + h1 && y1 < y2 + h2) return 0;
        return y1 > y2 ? y1 - (y2 + h2) : y2 - (y1 + h1);
    }
    if (y1 < y2 + h2 && y2 < y1 + h1) return x1 > x2 ? x1 - (x2 + w2) : x2 - (x1 + w1);
    double cx1 = x1 > x2 ? x1 : x1 + w1, cy1 = y1 > y2 ? y1 : y1 + h1;
    double cx2 = x1 > x2 ? x2 + w2 : x2, cy2 = y1 > y2 ? y2 + h2 : y2;
    return distance(cx1, cy1, cx2, cy2);
}

double CGR::distanceRectPoint(double px, double py, double rx, double ry, double rw, double rh) {
    // Edges count as inside, so a point on the border gives 0.
    if (px >= rx && px <= rx + rw) {
        if (py >= ry && py <= ry + rh) return 0;
        return py > ry ? py - (ry + rh) : ry - py;
    }
    if (py >= ry && py <= ry + rh) return px > rx ? px - (rx + rw) : rx - px;
    return distance(px, py, px > rx ? rx + rw : rx, py > ry ? ry + rh : ry);
}

// ---- Position helpers ----
void CGR::stepTowards(Position object, double x, double y, double distance) {
    fw::Point v(x - object.get_x(), y - object.get_y());
    // Within reach, the object snaps onto the target, so it never overshoots.
    if (v.get_length() <= distance) {
        object.set_x(x);
        object.set_y(y);
        return;
    }
    v.normalize(distance);
    object.set_x(object.get_x() + v.x);
    object.set_y(object.get_y() + v.y);
}

void CGR::anchorTo(Position object, Position anchor, double distance) {
    fw::Point v(object.get_x() - anchor.get_x(), object.get_y() - anchor.get_y());
    // An object already within distance keeps its position; a farther one is pulled onto the
    // circle around the anchor.
    if (v.get_length() > distance) v.normalize(distance);
    object.set_x(anchor.get_x() + v.x);
    object.set_y(anchor.get_y() + v.y);
}

void CGR::angleXY(Position object, double angle, double length, double x, double y) {
    // Places the object length units from (x, y) in the angle's direction; with the negative RAD,
    // 90 degrees lies above.
    double a = angle * get_RAD();
    object.set_x(std::cos(a) * length + x);
    object.set_y(std::sin(a) * length + y);
}

void CGR::rotateAround(Position object, Position anchor, double angle, bool relative) {
    // In relative mode the angle is added to the object's current bearing from the anchor; the
    // distance to the anchor stays the same.
    if (relative) angle += CGR::angle(anchor.get_x(), anchor.get_y(), object.get_x(), object.get_y());
    double d = distance(anchor.get_x(), anchor.get_y(), object.get_x(), object.get_y());
    double a = angle * get_RAD();
    object.set_x(anchor.get_x() + std::cos(a) * d);
    object.set_y(anchor.get_y() + std::sin(a) * d);
}

void CGR::clampInRect(Position object, double x, double y, double width, double height,
                      double padding) {
    object.set_x(clamp(object.get_x(), x + padding, x + width - padding));
    object.set_y(clamp(object.get_y(), y + padding, y + height - padding));
}

// ---- Colours ----
int32_t CGR::getColorRGB(int32_t r, int32_t g, int32_t b) {
    // Packs the three components as 0xRRGGBB: (255, 128, 0) gives 0xFF8000.
    uint32_t c = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
                 static_cast<uint32_t>(b);
    return static_cast<int32_t>(c);
}

int32_t CGR::getColorHSV(double h, double s, double v) {
    // h is a fraction of a turn, truncated to whole degrees and then split into 60-degree sectors:
    // h = 0.5 gives 180 / 60 = 3, sector 3. h = 1 gives sector 6 % 6 = 0, red again. A negative h
    // gives a negative sector and falls to the default, 0.
    double hh = fw::toInt(h * 360) / 60.0;
    double fl = std::floor(hh);
    int32_t sector = fw::toInt(fl) % 6;
    double f = hh - fl;
    double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    double r, g, b;
    switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
    default: return 0;
    }
    return getColorRGB(fw::toInt(r * 255), fw::toInt(g * 255), fw::toInt(b * 255));
}

double CGR::getColorHue(int32_t color) {
    double r = getRed(color), g = getGreen(color), b = getBlue(color);
    double max = std::max({r, g, b}), min = std::min({r, g, b});
    // A grey (all three components equal) has no hue and returns 0.
    if (max == min) return 0;
    double h;
    if (r == max) h = std::fmod((g - b) * 60 / (max - min) + 360, 360.0);
    else if (g == max) h = (b - r) * 60 / (max - min) + 120;
    else h = (r - g) * 60 / (max - min) + 240;
    // The hue is returned as a fraction of a turn, matching the h that getColorHSV takes.
    return h / 360;
}

double CGR::getColorSaturation(int32_t color) {
    double r = getRed(color), g = getGreen(color), b = getBlue(color);
    double max = std::max({r, g, b}), min = std::min({r, g, b});
    // Black returns 0 rather than dividing by zero.
    return max == 0 ? 0 : (max - min) / max;
}

double CGR::getColorValue(int32_t color) {
    return std::max({getRed(color), getGreen(color), getBlue(color)}) / 255.0;
}

int32_t CGR::colorLerp(int32_t fromColor, int32_t toColor, double t) {
    // t at or outside the ends returns an endpoint unchanged.
    if (t >= 1) return toColor;
    if (t <= 0) return fromColor;
    uint32_t from = static_cast<uint32_t>(fromColor), to = static_cast<uint32_t>(toColor);
    uint32_t out = 0;
    // Each of the four bytes is blended on its own, the top byte included, from shift 24 down to
    // 0.
    for (int shift = 24; shift >= 0; shift -= 8) {
        int32_t a = static_cast<int32_t>((from >> shift) & 0xFF);
        int32_t b = static_cast<int32_t>((to >> shift) & 0xFF);
        int32_t c = a + fw::toInt((b - a) * t);
        out |= (static_cast<uint32_t>(c) & 0xFF) << shift;
    }
    return static_cast<int32_t>(out);
}

// ---- Seeded generator ----
int32_t CGR::set_randomSeed(int32_t value) {
    // Kept within [1, INT_MAX_VALUE - 1], because a seed of 0 or of a multiple of the modulus
    // would make every later random() 0.
    if (value <= 0) value = 1;
    if (value >= INT_MAX_VALUE) value = INT_MAX_VALUE - 1;
    _seed = value;
    randomSeed = value;
    return value;
}

void CGR::randomizeSeed() { set_randomSeed(fw::toInt(platformRandom() * PM_MODULUS)); }

double CGR::random() {
    // Each call computes seed * 16807 mod (2^31 - 1); the product stays below 2^46, so it is exact
    // in a double. Seed 1 gives 16807, so the result is 16807 / 2147483647.
    _seed = fw::toInt(std::fmod(_seed * PM_MULTIPLIER, PM_MODULUS));
    return _seed / PM_MODULUS;
}

// Scales the next random() by amount, so it advances the same sequence.
int32_t CGR::rand(int32_t amount) { return fw::toInt(random() * amount); }

// ---- Lists ----
std::vector<int32_t> CGR::frames(int32_t from, int32_t to, int32_t skip) {
    std::vector<int32_t> out;
    // A negative skip counts as 0. The counter is 64-bit so that adding step near the int32 limit
    // cannot overflow: frames(0, 6, 1) gives 0, 2, 4, 6, and frames(3, 0) gives 3, 2, 1, 0.
    int64_t step = static_cast<int64_t>(skip < 0 ? 0 : skip) + 1;
    if (from == to) {
        out.push_back(from);
    } else if (from < to) {
        for (int64_t i = from; i <= to; i += step) out.push_back(static_cast<int32_t>(i));
    } else {
        for (int64_t i = from; i >= to; i -= step) out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

// ---- Bitmaps ----
std::shared_ptr<fw::BitmapData> CGR::getBitmap(const std::string& source) {
    auto it = _bitmap.find(source);
    if (it != _bitmap.end()) return it->second;
    // A recorded background failure is used up once: this call returns null, and the next one
    // tries a synchronous load.
    if (failedPreloads.erase(source)) return nullptr;
    auto data = fw::Assets::getBitmapData(source, false);
    // A failed synchronous load is not cached, so it is tried again on the next call.
    if (data) _bitmap[source] = data;
    return data;
}

void CGR::preloadBitmaps(const std::vector<std::string>& sources, std::function<void()> done) {
    std::vector<std::string> missing;
    for (const std::string& source : sources)
        if (!_bitmap.count(source)) missing.push_back(source);
    // With everything already cached, done runs at once and no batch is queued.
    if (missing.empty()) {
        if (done) done();
        return;
    }
    // The largest first: their full-size pixels are decoded while little else is held yet,
    // which keeps the peak memory of a load down.
    std::vector<std::pair<uint64_t, std::string>> bySize;
    for (const std::string& source : missing) {
        int w = 0, h = 0;
        // Unknown (no file, not a PNG) counts as 0 and keeps its place.
        if (const std::optional<std::string> path = fw::Assets::getPath(source))
            fw::png::readSize(fw::Assets::resolvePath(*path), w, h);
        // The area is computed in 64 bits so that a large picture cannot overflow it.
        bySize.emplace_back(uint64_t(w) * uint64_t(h), source);
    }
    // The sort is stable and descending, so pictures of equal or unknown size keep their requested
    // order.
    std::stable_sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < bySize.size(); ++i) missing[i] = std::move(bySize[i].second);
    auto preload = std::make_shared<Preload>();
    preload->left = missing.size();
    preload->done = std::move(done);
    preloads.push_back(preload);
    // A reset while loads are under way empties the cache for good: late arrivals stay out.
    const uint64_t generation = _bitmapGeneration;
    for (const std::string& source : missing) {
        fw::Assets::loadBitmapData(source, [source, preload, generation](std::shared_ptr<fw::BitmapData> data) {
            --preload->left;
            // A stale arrival, or a source cached in the meantime (for example by a synchronous
            // getBitmap), is dropped.
            if (generation != _bitmapGeneration || _bitmap.count(source)) return;
            if (!data) {
                // The failure is remembered for the next getBitmap of this source.
                failedPreloads.insert(source);
                return;
            }
            _bitmap[source] = data;
            // One not reduced ahead holds its full-size pixels (or, bled ahead, its texture's)
            // until its texture is made: made now, so that several of them never wait together.
            if ((data->holdsPixels() || data->holdsPreparedLevel(0)) && fw::backend()) {
                // Its rows left, before the rest.
                if (!fw::backend()->prepareTexture(*data)) {
                    // An unfinished texture goes to the front, so stepPreloads continues it next
                    // frame, and textureInProgress holds back other picture loads until then.
                    preload->textures.push_front(data);
                    textureInProgress = true;
                }
            } else {
                // A bitmap that holds neither full-size pixels nor a prepared level waits at the
                // back for its frame.
                preload->textures.push_back(data);
            }
        });
    }
}

void CGR::stepPreloads() {
    // Does at most one texture step a frame, and only for the oldest batch.
    if (preloads.empty()) return;
    std::shared_ptr<Preload> preload = preloads.front();
    if (!preload->textures.empty()) {
        std::shared_ptr<fw::BitmapData> data = preload->textures.front().lock();
        // A large one takes a band of its rows a frame.
        textureInProgress = data && fw::backend() && !fw::backend()->prepareTexture(*data);
        if (!textureInProgress) preload->textures.pop_front();
        return;
    }
    if (preload->left > 0) return;
    // The batch is removed before done runs, so done may start another preload without disturbing
    // this queue.
    preloads.erase(preloads.begin());
    if (preload->done) preload->done();
}

bool CGR::removeBitmap(const std::string& name) {
    // A recorded failure is forgotten too, so the next getBitmap loads the source afresh.
    failedPreloads.erase(name);
    auto it = _bitmap.find(name);
    if (it == _bitmap.end()) return false;
    // The cached bitmap is disposed, so any other holder of the same pointer is left with a
    // disposed bitmap.
    if (it->second) it->second->dispose();
    _bitmap.erase(it);
    return true;
}

bool CGR::overwriteBitmapCache(const std::string& name,
                               const std::shared_ptr<fw::BitmapData>& data) {
    // The old entry is disposed first; the result tells whether there was one.
    bool removed = removeBitmap(name);
    _bitmap[name] = data;
    return removed;
}

std::shared_ptr<fw::BitmapData> CGR::createBitmap(int32_t width, int32_t height, bool transparent,
                                                  uint32_t color) {
    return std::make_shared<fw::BitmapData>(width, height, transparent, color);
}

// ---- Tween shortcuts ----
std::shared_ptr<MultiVarTween> CGR::tween(const PropertyTarget& object,
                                          const nlohmann::ordered_json& values, double duration,
                                          TweenOptions* options) {
    // With a delay, an alarm is scheduled that makes the real tween when it rings.
    if (options && options->delay) {
        // A misspelt name fails here, at the call, not when the alarm rings.
        if (values.is_object())
            for (auto it = values.begin(); it != values.end(); ++it) object.requireField(it.key());
        double delay = *options->delay;
        // The delay is cleared, in the caller's options too when they come by pointer, so the
        // tween made later does not schedule yet another alarm.
        options->delay.reset();
        TweenOptions later = *options;
        auto valuesCopy = values;
        auto again = [object, valuesCopy, duration, later](TweenEvent&) mutable {
            tween(object, valuesCopy, duration, &later);
        };
        auto a = std::make_shared<Alarm>(delay, again, TweenType::OneShot);
        tweener->addTween(a, true);
        // A delayed tween gives no handle: the tween does not exist until the alarm rings.
        return nullptr;
    }
    TweenType type = TweenType::OneShot;
    TweenCallback complete;
    EaseFunction ease;
    // The owner is the object's own tweener when it is one, else the global tweener;
    // options->tweener overrides both.
    Tweener* owner = object.asTweener();
    if (!owner) owner = tweener.get();
    if (options) {
        if (options->type) type = *options->type;
        if (options->complete) complete = options->complete;
        if (options->ease) ease = options->ease;
        if (options->tweener) owner = options->tweener;
    }
    auto t = std::make_shared<MultiVarTween>(complete, type);
    t->tween(object, values, duration, ease);
    // A zero-length run has already finished inside tween(); adding it started would finish it
    // a second time and leave it in the list for good.
    if (t->get_target() == 0) return t;
    owner->addTween(t, true);
    return t;
}

std::shared_ptr<MultiVarTween> CGR::tween(const PropertyTarget& object,
                                          const nlohmann::ordered_json& values, double duration,
                                          TweenOptions options) {
    return tween(object, values, duration, &options);
}

std::shared_ptr<Alarm> CGR::alarm(double delay, TweenCallback complete, TweenType type,
                                  Tweener* owner) {
    // The alarm joins the given owner, or the global tweener when none is given.
    auto a = std::make_shared<Alarm>(delay, std::move(complete), type);
    (owner ? owner : tweener.get())->addTween(a, true);
    return a;
}

// ---- Time ----
double CGR::timeFlag() {
    double now = fw::Lib::getTimeStamp();
    // Returns the time since the previous call, or since the last reset; right after staticInit
    // that is the whole timestamp.
    double t = now - _time;
    _time = now;
    return t;
}

} // namespace cg
