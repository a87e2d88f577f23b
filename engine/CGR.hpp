#pragma once
// The engine's global facade: shared state, maths, colour and seeded random helpers, list
// helpers, the bitmap cache, tween and alarm shortcuts, and the console forwarders. Never
// instantiated; everything is static and used from the main thread only.
//
// Ownership: CGR keeps the singletons alive (screen, tweener, camera point, console, bitmap
// cache). `engine` and `stage` are plain back pointers: the engine sets them and outlives them.
// The scratch objects (`point`, `point2`, `zero`, `rect`, `matrix`, `sprite`, `entity`) are lent
// to per-frame code; never rely on their value across a call into other engine code.
//
// Units: sizes in logical pixels unless named window*, time in seconds (steps for tweens in
// fixed-step mode), angles in engine degrees: 0 along +x, growing counter-clockwise on the
// y-down screen (90 points up).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Fwd.hpp"
#include "engine/Position.hpp"
#include "engine/TweenType.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/geom/Matrix.hpp"
#include "platform/geom/Point.hpp"
#include "platform/geom/Rectangle.hpp"

namespace cg {

class CGR {
public:
    CGR() = delete;

    // ---- Constants ----
    static constexpr const char* VERSION = "2.5.5";  // the engine's version
    static constexpr int32_t INT_MIN_VALUE = -2147483647 - 1;  // the smallest int32_t
    static constexpr int32_t INT_MAX_VALUE = 2147483647;  // the largest int32_t
    static constexpr int32_t blackColor = 0;  // 0x000000
    static double get_NUMBER_MAX_VALUE() { return 1.79e308; }  // a bound above any game number
    static double get_DEG();  // -180 / pi: radians to engine degrees
    static double get_RAD();  // pi / -180: engine degrees to radians

    // Puts every static back to its value at process start (the scratch sprite is created
    // here). Called once from the program's static initialisation, before the window exists;
    // tests call it to start clean. Does not dispose cached bitmaps.
    static void staticInit();

    // ---- Shared state ----
    static int32_t width;             // logical screen size
    static int32_t height;
    static int32_t windowWidth;       // stage size in stage pixels
    static int32_t windowHeight;
    static bool fixed;                // fixed time step: tweens count steps
    static double frameRate;          // measured frames per second
    static double assignedFrameRate;  // requested frames per second
    static double elapsed;            // game seconds of the current step, already times `rate`
    static double rate;               // time scale
    static std::shared_ptr<Screen> screen;  // the screen: scale, camera shake, smoothing
    static std::shared_ptr<fw::BitmapData> buffer;  // BUFFER mode back buffer, else null
    static fw::Rectangle bounds;      // (0, 0, width, height)
    static std::string defaultFont;   // the font asset Text uses when its options name none
    // The current scene's camera object itself (replaced at each scene switch, not copied).
    static std::shared_ptr<fw::Point> camera;
    static std::shared_ptr<Tweener> tweener;  // engine-wide tweens; never replaced
    static bool focused;              // the window has the focus (see Engine::focusLost)
    static double halfWidth;          // half the logical size; set by resize/resizeStage only
    static double halfHeight;
    static std::vector<int32_t> orientations;  // the orientations the stage may turn to
    // Written directly by the Engine constructor; assign through set_renderMode elsewhere.
    static RenderMode renderMode;
    static int32_t randomSeed;        // the last seed given to the generator
    static std::shared_ptr<Console> _console;  // the console, once get_console made it
    static double _time;              // time mark of timeFlag
    static double _updateTime;        // milliseconds of the last update phase
    static double _renderTime;        // milliseconds of the last render phase
    static double _gameTime;          // milliseconds of the last whole tick
    static double _systemTime;        // milliseconds outside the engine between ticks
    static std::map<std::string, std::shared_ptr<fw::BitmapData>> _bitmap;  // getBitmap's cache
    static uint64_t _bitmapGeneration;  // bumped when the cache is emptied by a reset
    static int32_t _seed;             // generator state, valid in [1, 2147483646]
    static double _volume;            // get_volume
    static double _pan;               // get_pan
    static fw::Stage* stage;          // null until the engine is on the stage
    static Engine* engine;            // the one engine; null before it is constructed
    static fw::Point point;           // scratch; every entity's draw position
    static fw::Point point2;          // scratch; every entity's camera
    static fw::Point zero;            // the origin; do not write
    static fw::Rectangle rect;        // scratch
    static fw::Matrix matrix;         // scratch; reset before use
    static std::shared_ptr<fw::Sprite> sprite;  // scratch sprite of the drawing helpers
    static std::shared_ptr<Entity> entity;      // scratch entity of the collision queries

    // ---- Hooks for subsystems that land later (set them during static initialisation) ----
    // Called by set_volume (false) and set_pan (true) after the stored value changed.
    static std::function<void(bool pan)> onSoundGlobalUpdated;
    // Creates the debug console on the first read of get_console; empty means no console.
    static std::function<std::shared_ptr<Console>()> consoleFactory;
    // Reach the console's log and watch; called only while a console exists.
    static std::function<void(Console&, const std::vector<nlohmann::ordered_json>&)> consoleLog;
    static std::function<void(Console&, const std::vector<nlohmann::ordered_json>&)> consoleWatch;

    // ---- Accessor properties ----
    // The engine's current scene; assigning queues a switch (takes effect at the next engine
    // update). Without an engine get gives null and set does nothing.
    static std::shared_ptr<Scene> get_scene();
    static std::shared_ptr<Scene> set_scene(const std::shared_ptr<Scene>& value);
    // Another name of get_scene and set_scene.
    static std::shared_ptr<Scene> get_world() { return get_scene(); }
    static std::shared_ptr<Scene> set_world(const std::shared_ptr<Scene>& v) { return set_scene(v); }
    // False and ignored while there is no stage.
    static bool get_fullscreen();
    static bool set_fullscreen(bool value);
    // The volume every sound is played at, times its own and its type's (1 by default).
    static double get_volume() { return _volume; }
    static double set_volume(double value);  // clamped to >= 0
    // The pan added to every sound's: -1 left, 1 right (0 by default).
    static double get_pan() { return _pan; }
    static double set_pan(double value);     // clamped to [-1, 1]
    // Stores the mode; re-initialises the screen, or creates it when there is none.
    static RenderMode set_renderMode(RenderMode value);
    // The console, created by `consoleFactory` on first read (null while there is none).
    static std::shared_ptr<Console> get_console();
    // Whether the console exists (made by get_console), without making it.
    static bool consoleEnabled() { return _console != nullptr; }

    // ---- Screen size and camera ----
    // Logical size from a window size: width / screen.fullScaleX truncated (with a tiny
    // tolerance so 318 px at 318/1242 gives 1242), the half sizes, bounds, then the screen's
    // resize. Before a screen exists the full scale counts as 1.
    static void resize(int32_t width, int32_t height);
    // Resizes the stage (when there is one), then as resize.
    static void resizeStage(int32_t width, int32_t height);
    // Moves the current scene's camera to (x, y): the world point drawn at the screen's top left.
    static void setCamera(double x = 0, double y = 0);
    // The camera back to (0, 0).
    static void resetCamera() { setCamera(0, 0); }

    // ---- Numbers ----
    static int32_t sign(double value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }  // -1, 0 or 1
    // value moved toward target by at most amount (never past it).
    static double approach(double value, double target, double amount);
    static double lerp(double a, double b, double t = 1) { return a + (b - a) * t; }  // a at 0, b at 1
    static double clamp(double value, double min, double max);  // bounds in either order
    // value mapped from the range [min, max] to [min2, max2], linearly; not clamped.
    static double scale(double value, double min, double max, double min2, double max2);
    // scale, clamped to [min2, max2].
    static double scaleClamp(double value, double min, double max, double min2, double max2);
    // Round half up to `precision` decimals; saturates instead of overflowing.
    static double round(double num, int32_t precision);

    // ---- Angles and distances ----
    // The direction from (x1, y1) to (x2, y2) in engine degrees, in [0, 360).
    static double angle(double x1, double y1, double x2, double y2);
    static double angleDifference(double angle1, double angle2);      // [-180, 180]
    // From (x1, y1) to (x2, y2), the origin by default.
    static double distance(double x1, double y1, double x2 = 0, double y2 = 0);
    // The square of distance: cheaper, and as good for comparing.
    static double distanceSquared(double x1, double y1, double x2 = 0, double y2 = 0);
    // The gap between two rectangles (position, size): 0 when they overlap.
    static double distanceRects(double x1, double y1, double w1, double h1, double x2, double y2,
                                double w2, double h2);
    // The gap between a point and a rectangle: 0 when the point is inside or on its edge.
    static double distanceRectPoint(double px, double py, double rx, double ry, double rw,
                                    double rh);

    // ---- Position helpers (change the object in place) ----
    // Moves the object toward (x, y) by `distance`, or onto it when it is that close.
    static void stepTowards(Position object, double x, double y, double distance = 1);
    // Pulls the object toward the anchor until it is at most `distance` from it.
    static void anchorTo(Position object, Position anchor, double distance = 0);
    // Places the object `length` from (x, y) in the direction `angle` (engine degrees).
    static void angleXY(Position object, double angle, double length = 1, double x = 0,
                        double y = 0);
    // Turns the object around the anchor, keeping its distance: by `angle` when relative, else to
    // the direction `angle`.
    static void rotateAround(Position object, Position anchor, double angle = 0,
                             bool relative = true);
    // Clamps the object's position into the rectangle shrunk by `padding` on every side.
    static void clampInRect(Position object, double x, double y, double width, double height,
                            double padding = 0);

    // ---- Colours (0xRRGGBB, or 0xAARRGGBB for colorLerp) ----
    // The colour of three channels, each 0..255.
    static int32_t getColorRGB(int32_t r = 0, int32_t g = 0, int32_t b = 0);
    // The colour of a hue, a saturation and a value, each 0..1.
    static int32_t getColorHSV(double h, double s, double v);
    // A colour's hue, 0..1 (0 for greys).
    static double getColorHue(int32_t color);
    // A colour's saturation, 0..1.
    static double getColorSaturation(int32_t color);
    // A colour's value (its brightest channel), 0..1.
    static double getColorValue(int32_t color);
    static int32_t getRed(int32_t color) { return (color >> 16) & 0xFF; }  // 0..255
    static int32_t getGreen(int32_t color) { return (color >> 8) & 0xFF; }  // 0..255
    static int32_t getBlue(int32_t color) { return color & 0xFF; }  // 0..255
    // The colour at t between two 0xAARRGGBB colours, each channel linearly; from at 0, to at 1.
    static int32_t colorLerp(int32_t fromColor, int32_t toColor, double t = 1);

    // ---- Seeded generator (Park-Miller, multiplier 16807, modulus 2147483647) ----
    // The seed of the generator: set it to replay the same random numbers.
    static int32_t get_randomSeed() { return randomSeed; }
    // 0 and below become 1, 2147483647 becomes 2147483646.
    static int32_t set_randomSeed(int32_t value);
    static void randomizeSeed();              // seeds from the platform's random source
    static double random();                   // next value in (0, 1); advances the generator
    static double get_random() { return random(); }  // random(), as a property
    static int32_t rand(int32_t amount);      // in [0, amount) for a positive amount

    // A random element; throws "Can't choose a random element on an empty array" without
    // advancing the generator when there is nothing to pick.
    template <class T>
    static const T& _choose(const std::vector<T>& objs) {
        if (objs.empty()) fw::throwError(CHOOSE_EMPTY);
        double r = random();
        return objs[static_cast<size_t>(fw::toInt(r * static_cast<double>(objs.size())))];
    }
    // choose(a, b, c) picks among the arguments; choose(list) picks from the list.
    template <class T>
    static T choose(const std::vector<T>& list) { return _choose(list); }
    template <class T, class... Rest>
    static T choose(T first, Rest... rest) {
        std::vector<T> objs{first, static_cast<T>(rest)...};
        return _choose(objs);
    }
    [[noreturn]] static void choose() { fw::throwError(CHOOSE_EMPTY); }

    // In place; draws length - 1 values.
    template <class T>
    static void shuffle(std::vector<T>& list) {
        for (size_t i = list.size(); i-- > 1;) {
            size_t j = static_cast<size_t>(rand(static_cast<int32_t>(i + 1)));
            std::swap(list[i], list[j]);
        }
    }

    // ---- Lists ----
    // Empties the list.
    template <class T>
    static void clear(std::vector<T>& list) { list.clear(); }
    // The index of the first element equal to value, or -1.
    template <class T>
    static int32_t indexOf(const std::vector<T>& list, const T& value) {
        auto it = std::find(list.begin(), list.end(), value);
        return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
    }
    // The option after `current` (the first when absent); an empty list gives `current`.
    template <class T>
    static T next(const T& current, const std::vector<T>& options, bool loop = true) {
        if (options.empty()) return current;
        int32_t n = static_cast<int32_t>(options.size());
        int32_t i = indexOf(options, current);
        return loop ? options[(i + 1) % n] : options[std::min(i + 1, n - 1)];
    }
    // The option before `current`; an empty list gives `current`.
    template <class T>
    static T prev(const T& current, const std::vector<T>& options, bool loop = true) {
        if (options.empty()) return current;
        int32_t n = static_cast<int32_t>(options.size());
        int32_t i = indexOf(options, current);
        return loop ? options[((i - 1) % n + n) % n] : options[std::max(i - 1, 0)];
    }
    template <class T>
    static T swap(const T& current, const T& a, const T& b) { return current == a ? b : a; }
    // Binary search insert into a list sorted by compare; equal keys are not inserted.
    template <class T, class Compare>
    static void insertSortedKey(std::vector<T>& list, const T& key, Compare compare) {
        int32_t low = 0, high = static_cast<int32_t>(list.size()) - 1, middle = 0, result = 0;
        while (high >= low) {
            middle = low + fw::toInt((high - low) * 0.5);
            result = compare(list[static_cast<size_t>(middle)], key);
            if (result > 0) high = middle - 1;
            else if (result < 0) low = middle + 1;
            else return;
        }
        list.insert(list.begin() + (result > 0 || list.empty() ? middle : middle + 1), key);
    }
    // from, then every (skip + 1)-th number toward to; a negative skip counts as 0.
    static std::vector<int32_t> frames(int32_t from, int32_t to, int32_t skip = 0);

    // ---- Bitmaps ----
    // Cached bitmap for an asset path, loaded through the asset library on a miss; null when
    // the asset does not exist (nothing is cached then). The cache keeps it alive.
    static std::shared_ptr<fw::BitmapData> getBitmap(const std::string& source);
    // Loads the bitmaps of `sources` on the asset worker into the cache getBitmap reads (those
    // cached already are kept), the largest PNG first, and makes their textures, one a frame
    // (those holding their full-size pixels until then, as each arrives); `done` runs on the main
    // thread once all that is done, at once when nothing is missing. A source that cannot be
    // loaded is reported once, by its load: the next getBitmap of it gives null without trying
    // again (later ones try anew).
    static void preloadBitmaps(const std::vector<std::string>& sources, std::function<void()> done);
    // The engine's step of the above, once a frame.
    static void stepPreloads();
    static bool removeBitmap(const std::string& name);  // disposes the cached data
    // Puts the bitmap in the cache under the name, disposing the one it replaces; true when there
    // was one.
    static bool overwriteBitmapCache(const std::string& name,
                                     const std::shared_ptr<fw::BitmapData>& data);
    // A new bitmap (not cached) of the size, filled with the 0xAARRGGBB colour.
    static std::shared_ptr<fw::BitmapData> createBitmap(int32_t width, int32_t height,
                                                        bool transparent = false,
                                                        uint32_t color = 0);

    // ---- Time ----
    static double timeFlag();  // seconds since the mark, then moves the mark to now
    static double set_time(double value) { return _time = value; }  // moves the mark (a time of fw::Lib::getTimeStamp)

    // ---- Tween shortcuts (engine/Tween.hpp defines TweenOptions) ----
    // Tweens every field named in the record `values` from the object's current value to the
    // given one. The owner is options->tweener, else the object when it is a Tweener, else
    // CGR.tweener. With options->delay set, removes the delay from *options, schedules the
    // same call on a one-shot Alarm in CGR.tweener and returns null. A name that a class
    // instance does not declare throws "Invalid field:<name>" here, with or without a delay.
    static std::shared_ptr<MultiVarTween> tween(const PropertyTarget& object,
                                                const nlohmann::ordered_json& values,
                                                double duration, TweenOptions* options = nullptr);
    static std::shared_ptr<MultiVarTween> tween(const PropertyTarget& object,
                                                const nlohmann::ordered_json& values,
                                                double duration, TweenOptions options);
    // A started Alarm in `tweener` (CGR.tweener when null).
    static std::shared_ptr<Alarm> alarm(double delay, TweenCallback complete,
                                        TweenType type = TweenType::OneShot,
                                        Tweener* tweener = nullptr);

    // ---- Console forwarders: do nothing while no console exists, never create one ----
    // Adds a line of the values, joined by spaces, to the console's log.
    template <class... Args>
    static void log(Args&&... args) {
        if (!_console || !consoleLog) return;
        consoleLog(*_console, {nlohmann::ordered_json(std::forward<Args>(args))...});
    }
    // Adds the property names to the console's watch list (shown for the selected entity).
    template <class... Args>
    static void watch(Args&&... args) {
        if (!_console || !consoleWatch) return;
        consoleWatch(*_console, {nlohmann::ordered_json(std::forward<Args>(args))...});
    }

    // The error text of choose with nothing to pick.
    static constexpr const char* CHOOSE_EMPTY = "Can't choose a random element on an empty array";
};

} // namespace cg
