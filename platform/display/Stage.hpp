#pragma once
// The top of the display tree: the window's content area, in stage pixels. The Lib creates one
// when the window opens and owns it; display objects on it point back to it (get_stage()).
#include <functional>
#include <memory>
#include <string>

#include "platform/display/DisplayObjectContainer.hpp"

namespace fw {

// The values of Stage::set_align: the edge or corner the content keeps to. Stored only.
struct StageAlign {
    static constexpr const char* TOP = "TOP";  // (see StageAlign)
    static constexpr const char* BOTTOM = "BOTTOM";  // (see StageAlign)
    static constexpr const char* LEFT = "LEFT";  // (see StageAlign)
    static constexpr const char* RIGHT = "RIGHT";  // (see StageAlign)
    static constexpr const char* TOP_LEFT = "TOP_LEFT";  // (see StageAlign)
    static constexpr const char* TOP_RIGHT = "TOP_RIGHT";  // (see StageAlign)
    static constexpr const char* BOTTOM_LEFT = "BOTTOM_LEFT";  // (see StageAlign)
    static constexpr const char* BOTTOM_RIGHT = "BOTTOM_RIGHT";  // (see StageAlign)
};

// The values of Stage::set_scaleMode. Stored only: the stage is always the window's size in
// stage pixels.
struct StageScaleMode {
    static constexpr const char* EXACT_FIT = "EXACT_FIT";  // (see StageScaleMode)
    static constexpr const char* NO_BORDER = "NO_BORDER";  // (see StageScaleMode)
    static constexpr const char* NO_SCALE = "NO_SCALE";  // (see StageScaleMode)
    static constexpr const char* SHOW_ALL = "SHOW_ALL";  // (see StageScaleMode)
};

// The values of Stage::set_quality; LOW turns smoothing off.
struct StageQuality {
    static constexpr const char* LOW = "LOW";  // no smoothing
    static constexpr const char* MEDIUM = "MEDIUM";  // (see StageQuality)
    static constexpr const char* HIGH = "HIGH";  // (see StageQuality)
    static constexpr const char* BEST = "BEST";  // (see StageQuality)
};

// The values of Stage::set_displayState.
struct StageDisplayState {
    static constexpr const char* FULL_SCREEN = "FULL_SCREEN";  // the whole screen
    static constexpr const char* FULL_SCREEN_INTERACTIVE = "FULL_SCREEN_INTERACTIVE";  // the same
    static constexpr const char* NORMAL = "NORMAL";  // a window
};

class Stage : public DisplayObjectContainer {
public:
    // A stage of width x height stage pixels with the given background colour.
    Stage(int width, int height, uint32_t color = 0xFFFFFF);
    ~Stage() override;

    // Frames per second.
    double get_frameRate() const { return _frameRate; }
    // Clamped into [0.01, 1000]; NaN keeps the old rate. The Lib paces frames to it.
    void set_frameRate(double fps);
    // One of StageAlign (stored only).
    const std::string& get_align() const { return _align; }
    void set_align(const std::string& v) { _align = v; }
    // One of StageScaleMode (stored only).
    const std::string& get_scaleMode() const { return _scaleMode; }
    void set_scaleMode(const std::string& v) { _scaleMode = v; }
    // One of StageQuality; another value throws fw::Error. Passed on to the backend.
    const std::string& get_quality() const { return _quality; }
    void set_quality(const std::string& v);
    // One of StageDisplayState; another value throws fw::Error. Passed on to the backend.
    const std::string& get_displayState() const { return _displayState; }
    void set_displayState(const std::string& v);
    // The size in stage pixels (see resize).
    int get_stageWidth() const { return _stageWidth; }
    int get_stageHeight() const { return _stageHeight; }
    // 0xRRGGBB background.
    uint32_t get_color() const { return _color; }
    void set_color(uint32_t rgb) { _color = rgb & 0xFFFFFF; }

    // New size in stage pixels (negative values count as 0); dispatches "resize" to the stage when
    // the size changed.
    void resize(int width, int height);

    // Asked when the device orientation changes; answers whether the interface should rotate.
    // Empty means no.
    std::function<bool(int orientation)> shouldRotateInterface;
    bool queryRotateInterface(int orientation) const;  // shouldRotateInterface's answer (false when empty)

    // The object that receives keyboard events (null = the stage). Held weakly.
    std::shared_ptr<DisplayObject> get_focus() const { return _focus.lock(); }
    void set_focus(const std::shared_ptr<DisplayObject>& object) { _focus = object; }

    // The pointer position in stage pixels, as last reported by the backend.
    double get_pointerX() const { return _pointerX; }
    double get_pointerY() const { return _pointerY; }
    void setPointer(double x, double y) { _pointerX = x; _pointerY = y; }  // the backend reports it

    // The target for a pointer event at the stage point: the topmost visible object hit there,
    // resolved through mouseEnabled/mouseChildren; null when only the stage is there.
    std::shared_ptr<DisplayObject> getPointerTarget(double x, double y) const;

    // Sends `event` (an "enterFrame" event) to every object on this stage that listens for its
    // type, the stage first, then the tree in drawing order. Objects added during the broadcast
    // wait for the next one; objects removed are skipped.
    void broadcast(Event& event);

    // The properties by name: frameRate, align, scaleMode, quality, displayState, color, and read
    // only stageWidth, stageHeight; and those of a display object.
    static const PropertyTable& staticTable();
    const PropertyTable& propertyTable() const override { return staticTable(); }

private:
    double _frameRate = 60;
    std::string _align = StageAlign::TOP_LEFT;
    std::string _scaleMode = StageScaleMode::NO_SCALE;
    std::string _quality = StageQuality::HIGH;
    std::string _displayState = StageDisplayState::NORMAL;
    int _stageWidth;
    int _stageHeight;
    uint32_t _color;
    std::weak_ptr<DisplayObject> _focus;
    double _pointerX = 0;
    double _pointerY = 0;
};

} // namespace fw
