#pragma once
// An image whose source is cut into a grid of equal cells, showing one cell at a time and playing
// animations over them.
//
// Software path (bitmap source): the cell is chosen by moving the image's source rectangle.
// Hardware path (tile atlas source): the cell is chosen by swapping the image's region for the
// tile atlas region of that cell. Drawing (scale, rotation, tint, flip) is the image's.
//
// The animation clock advances in update(): frameRate / CGR::assignedFrameRate entries per step
// in fixed-step mode, frameRate * CGR::elapsed otherwise, times `rate`. The callback runs inside
// update() when a looping animation wraps or a non-looping one ends, before the last cell is
// chosen; it may stop the animation or set `frame`.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/graphics/Anim.hpp"
#include "engine/graphics/Image.hpp"

namespace cg {

class Spritemap : public Image {
public:
    // frameWidth / frameHeight 0 mean the whole source on that axis. A bitmap source in HARDWARE
    // mode is cut into a tile atlas of its own. Throws "Frame width and height can't be bigger
    // than the source image dimension." (tile atlas smaller than a frame), "Source image width and
    // height should be multiples of the frame width and height." and, for a negative frame
    // size, "Frame width and height can't be negative.". A source made from an asset path that
    // does not fit its frames is damaged content: the first two are then a resource error (no
    // stack trace) naming the file, "<path>: <text>".
    Spritemap(const TileType& source, int32_t frameWidth = 0, int32_t frameHeight = 0,
              std::function<void()> callback = nullptr);
    ~Spritemap() override;

    // By name: complete, rate, reverse, frame, index; frameCount, columns, rows (read only).
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    // True while no animation runs.
    bool complete = true;
    std::function<void()> callbackFunc;  // called when an animation ends, and at each loop's end
    // Speed factor of the clock.
    double rate = 1;
    // The current animation runs from its last entry to its first.
    bool reverse = false;

    void update() override;
    // Shows the current cell.
    void updateBuffer(bool clearBefore = false) override;

    // Defines a named animation; the entries of `frames` are wrapped into [0, frameCount) in the
    // caller's list. Throws "Cannot have multiple animations with the same name".
    virtual AnimPtr add(const std::string& name, const FrameList& frames, double frameRate = 0,
                        bool loop = true);
    // Plays a defined animation; the current one is kept unless reset. An unknown name stops
    // (with reset) and gives null.
    virtual AnimPtr play(const std::string& name = "", bool reset = false, bool reverse = false);
    // Plays an unnamed animation over the cells (unchecked); the same list object as the current
    // animation's is kept unless reset. A null or empty list stops and gives null.
    virtual AnimPtr playFrames(const FrameList& frames, double frameRate = 0, bool loop = true,
                               bool reset = false, bool reverse = false);
    // Throws "No animation supplied" for null.
    virtual AnimPtr playAnimation(const AnimPtr& anim, bool reset = false, bool reverse = false);
    // Starts the current animation from its first position; nothing without one.
    virtual void restart();
    // Ends the current animation; with reset, shows cell and position 0 (the last when reversed).
    virtual void stop(bool reset = false);
    // The cell number of a column and row (each wrapped), counted row by row from the top left.
    virtual int32_t getFrame(int32_t column = 0, int32_t row = 0) const;
    // Shows the cell at the column and row, ending any animation.
    virtual void setFrame(int32_t column = 0, int32_t row = 0);
    // A random cell from the seeded generator; ends any animation.
    virtual void randFrame();
    // Shows the cell at position index of a named animation (wrapped), ending any animation.
    // Nothing for an unknown name or an empty animation.
    virtual void setAnimFrame(const std::string& name, int32_t index);

    // The cell shown.
    virtual int32_t get_frame() const { return _frame; }
    // Wrapped into [0, frameCount); ends any animation.
    virtual int32_t set_frame(int32_t value);
    // The position in the current animation's list (0 without one); setting it (wrapped) shows
    // that entry's cell.
    virtual int32_t get_index() const { return _anim ? _index : 0; }
    virtual int32_t set_index(int32_t value);
    virtual int32_t get_frameCount() const { return _frameCount; }  // the number of cells
    virtual int32_t get_columns() const { return _columns; }  // cells across the source
    virtual int32_t get_rows() const { return _rows; }  // cells down the source
    // "" with no current animation; nullopt while an unnamed one is current.
    virtual std::optional<std::string> get_currentAnim() const;
    const AnimPtr& get_anim() const { return _anim; }  // the current animation, or null

private:
    struct Setup;
    Spritemap(Setup setup, int32_t frameWidth, int32_t frameHeight,
              std::function<void()> callback);
    static Setup prepare(const TileType& source, int32_t frameWidth, int32_t frameHeight);
    int32_t entry(int32_t position) const;

    RectanglePtr _rect;
    int32_t _width = 0;
    int32_t _height = 0;
    int32_t _columns = 0;
    int32_t _rows = 0;
    int32_t _frameCount = 0;
    std::map<std::string, AnimPtr> _anims;
    AnimPtr _anim;
    int32_t _index = 0;
    int32_t _frame = 0;
    double _timer = 0;
    TileAtlasPtr _atlas;
};

} // namespace cg
