/*
 * Builds a frame grid over a bitmap or a tile atlas and plays animations over its cells. prepare
 * checks the frame size and picks the render path before the Image base is built. An atlas, or a
 * bitmap in hardware mode, draws through atlas regions. A bitmap in software mode draws through a
 * clip rectangle. The constructor derives the columns, rows and frame count. update advances a
 * fractional timer and moves _index through the animation's frame list, then maps it to a cell in
 * _frame. updateBuffer shows that cell, either by swapping the region or by moving the shared
 * rectangle and refilling the buffer.
 */
#include "engine/graphics/Spritemap.hpp"

#include <cmath>

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "engine/atlas/AtlasRegion.hpp"
#include "engine/atlas/TileAtlas.hpp"
#include "platform/Error.hpp"
#include "platform/Excerpt.hpp"
#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"

namespace cg {

// Carries what prepare works out to the delegating constructor, which hands the type and rectangle
// to the Image base.
struct Spritemap::Setup {
    ImageType type;
    RectanglePtr rect;
    TileAtlasPtr atlas;
    std::string path;  // the source's asset path, "" for one made in code
};

namespace {

// A source that does not fit its frames: a fault of the program when the program made it, damaged
// content when it came from a file, reported then as that file's, without a stack trace.
[[noreturn]] void shapeError(const std::string& path, const std::string& text) {
    // A source made in code (empty path) raises a plain error. A file's source raises a resource
    // error prefixed with an excerpt of its path.
    if (path.empty()) fw::throwError(text);
    fw::throwResourceError(fw::excerpt(path) + ": " + text);
}

} // namespace

Spritemap::Setup Spritemap::prepare(const TileType& source, int32_t frameWidth,
                                    int32_t frameHeight) {
    if (frameWidth < 0 || frameHeight < 0)
        fw::throwError("Frame width and height can't be negative.");
    // Zero sizes are kept here. Image's constructor replaces a zero side with the source's side in
    // this same object, which the spritemap keeps as _rect.
    auto rect = std::make_shared<fw::Rectangle>(0, 0, frameWidth, frameHeight);
    TileAtlasPtr atlas;
    const auto& type = source.get_type();
    if (type.isRight()) {
        atlas = type.right();
    } else if (CGR::renderMode == RenderMode::HARDWARE) {
        // A bitmap in hardware mode gets a tile atlas of its own, so cells can be looked up.
        atlas = std::make_shared<TileAtlas>(AtlasData::create(type.left()));
    } else {
        // Software mode over a bitmap: there is no atlas, and the image clips the bitmap through
        // rect.
        return Setup{ImageType(ImageType::Type::Left(type.left())), rect, nullptr, source.path()};
    }
    if (!atlas) fw::throwError("No animation source supplied");
    const int32_t aw = atlas->get_width();
    const int32_t ah = atlas->get_height();
    // A zero frame side always passes, since it means the whole source.
    if (aw < frameWidth || ah < frameHeight)
        shapeError(source.path(), "Frame width and height can't be bigger than the source image dimension.");
    // Cells are cut at the frame size, or at the full atlas size for a zero side. Region 0 is the
    // first cell.
    atlas->prepare(frameWidth == 0 ? aw : frameWidth, frameHeight == 0 ? ah : frameHeight);
    return Setup{ImageType(ImageType::Type::Right(atlas->getRegion(0))), rect, atlas, source.path()};
}

Spritemap::Spritemap(const TileType& source, int32_t frameWidth, int32_t frameHeight,
                     std::function<void()> callback)
    : Spritemap(prepare(source, frameWidth, frameHeight), frameWidth, frameHeight,
                std::move(callback)) {}

Spritemap::Spritemap(Setup setup, int32_t frameWidth, int32_t frameHeight,
                     std::function<void()> callback)
    : Image(setup.type, setup.rect), _rect(setup.rect), _atlas(setup.atlas) {
    _class = "Spritemap";
    if (_atlas) {
        // _width and _height are the whole source's size, not a frame's.
        _width = _atlas->get_width();
        _height = _atlas->get_height();
    } else {
        _width = _source ? _source->get_width() : 0;
        _height = _source ? _source->get_height() : 0;
    }
    if (frameWidth == 0) frameWidth = _width;
    if (frameHeight == 0) frameHeight = _height;
    // For a 64x32 source with 16x16 frames, both remainders are 0, giving 4 columns, 2 rows and 8
    // frames. A width of 50 leaves 2 and throws. A zero-sized source gives fmod(0, 0), which is
    // NaN, and is rejected too.
    const double mw = std::fmod(static_cast<double>(_width), static_cast<double>(frameWidth));
    const double mh = std::fmod(static_cast<double>(_height), static_cast<double>(frameHeight));
    if (!(mw == 0 && mh == 0))
        shapeError(setup.path, "Source image width and height should be multiples of the frame width "
                               "and height.");
    _columns = fw::ceilInt(static_cast<double>(_width) / frameWidth);
    _rows = fw::ceilInt(static_cast<double>(_height) / frameHeight);
    _frameCount = _columns * _rows;
    callbackFunc = std::move(callback);
    // Shows the starting cell.
    updateBuffer();
    active = true;
}

Spritemap::~Spritemap() {
    // Animations are shared and may outlive the spritemap, so their parent pointer is cleared.
    for (auto& [name, anim] : _anims) anim->set_parent(nullptr);
}

// Extends Image's property table. frameCount, columns and rows are read only.
const fw::PropertyTable& Spritemap::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Spritemap", &Image::staticTable());
        t.declare<Spritemap>("complete", [](const Spritemap& s) { return s.complete; },
                             [](Spritemap& s, bool v) { s.complete = v; });
        t.declare<Spritemap>("rate", [](const Spritemap& s) { return s.rate; },
                             [](Spritemap& s, double v) { s.rate = v; });
        t.declare<Spritemap>("reverse", [](const Spritemap& s) { return s.reverse; },
                             [](Spritemap& s, bool v) { s.reverse = v; });
        t.declare<Spritemap>("frame", [](const Spritemap& s) { return s.get_frame(); },
                             [](Spritemap& s, int32_t v) { s.set_frame(v); });
        t.declare<Spritemap>("index", [](const Spritemap& s) { return s.get_index(); },
                             [](Spritemap& s, int32_t v) { s.set_index(v); });
        t.declare<Spritemap>("frameCount", [](const Spritemap& s) { return s.get_frameCount(); });
        t.declare<Spritemap>("columns", [](const Spritemap& s) { return s.get_columns(); });
        t.declare<Spritemap>("rows", [](const Spritemap& s) { return s.get_rows(); });
        return t;
    }();
    return table;
}

int32_t Spritemap::entry(int32_t position) const {
    // With no animation, or with a position outside its list, the result is cell 0.
    if (!_anim || position < 0 || position >= static_cast<int32_t>(_anim->frames->size())) return 0;
    return (*_anim->frames)[static_cast<size_t>(position)];
}

void Spritemap::updateBuffer(bool clearBefore) {
    // Hardware path: the cell only selects the atlas region, and no buffer is filled.
    if (!blit) {
        // A negative cell has no region: the image then draws nothing.
        if (_atlas) _region = _atlas->getRegion(_frame);
        return;
    }
    // With 4 columns of 16x16 frames, cell 5 sits at x 16, y 16. An empty grid skips this step,
    // which also avoids a division by zero.
    if (_width > 0 && _height > 0 && _columns > 0) {
        _rect->x = (_frame % _columns) * _rect->width;
        _rect->y = (_frame / _columns) * _rect->height;
    }
    // The image mirrors the rectangle itself when flipped.
    Image::updateBuffer(clearBefore);
}

void Spritemap::update() {
    if (!_anim || complete) return;
    // In fixed mode each tick adds frameRate / assignedFrameRate. A 12 fps animation at 60 gives
    // 0.2, so the cell advances every fifth tick.
    const double step = CGR::fixed ? _anim->frameRate / CGR::assignedFrameRate
                                   : _anim->frameRate * CGR::elapsed;
    _timer += step * rate;
    if (!std::isfinite(_timer)) {
        // An infinite or undefined step would spin the clock forever.
        _timer = 0;
        return;
    }
    // Less than a whole frame has passed, so nothing changes and the buffer is not refilled.
    if (_timer < 1) return;
    // A large step can pass several frames in one call; each whole unit moves the index by one.
    while (_timer >= 1) {
        _timer -= 1;
        _index += reverse ? -1 : 1;
        const bool ranOff = reverse ? _index == -1 : _index == _anim->frameCount;
        if (!ranOff) continue;
        if (_anim->loop) {
            _index = reverse ? _anim->frameCount - 1 : 0;
            if (callbackFunc) {
                // The callback is copied before the call, so it may replace or clear callbackFunc
                // while it runs.
                auto callback = callbackFunc;
                callback();
            }
            // The callback may have stopped the animation (stop or set_frame clear _anim), which
            // ends the loop.
            if (!_anim) break;
        } else {
            // A non-looping animation holds on its last shown entry and is marked complete. Any
            // remaining time is left in the timer.
            _index = reverse ? 0 : _anim->frameCount - 1;
            complete = true;
            if (callbackFunc) {
                auto callback = callbackFunc;
                callback();
            }
            break;
        }
    }
    // _frame moves only while an animation remains, but the buffer is refreshed either way.
    if (_anim) _frame = entry(_index);
    updateBuffer();
}

AnimPtr Spritemap::add(const std::string& name, const FrameList& frames, double frameRate,
                       bool loop) {
    if (_anims.count(name)) fw::throwError("Cannot have multiple animations with the same name");
    FrameList list = frames ? frames : std::make_shared<std::vector<int32_t>>();
    for (auto& e : *list) {
        // Entries are wrapped in place into the cell range. With 8 frames, -1 becomes 7 and 9
        // becomes 1. A caller's list is changed.
        e %= _frameCount;
        if (e < 0) e += _frameCount;
    }
    auto anim = std::make_shared<Anim>(name, list, frameRate, loop);
    anim->set_parent(this);
    _anims[name] = anim;
    return anim;
}

AnimPtr Spritemap::play(const std::string& name, bool reset, bool reverse_) {
    // Playing the same name without reset keeps the animation running where it is. An unknown name
    // stops it.
    if (!reset && _anim && _anim->name && *_anim->name == name) return _anim;
    auto it = _anims.find(name);
    if (it == _anims.end()) {
        stop(reset);
        return nullptr;
    }
    _anim = it->second;
    reverse = reverse_;
    restart();
    return _anim;
}

AnimPtr Spritemap::playFrames(const FrameList& frames, double frameRate, bool loop, bool reset,
                              bool reverse_) {
    if (!frames || frames->empty()) {
        stop(reset);
        return nullptr;
    }
    // Lists are compared by object, not by content. These entries are not wrapped the way add
    // wraps them.
    if (!reset && _anim && _anim->frames == frames) return _anim;
    return playAnimation(std::make_shared<Anim>(std::nullopt, frames, frameRate, loop), reset,
                         reverse_);
}

AnimPtr Spritemap::playAnimation(const AnimPtr& anim, bool reset, bool reverse_) {
    if (!anim) fw::throwError("No animation supplied");
    if (!reset && _anim == anim) return _anim;
    _anim = anim;
    reverse = reverse_;
    restart();
    return _anim;
}

void Spritemap::restart() {
    if (!_anim) return;
    // Reverse play starts at the last entry of the list.
    const int32_t p = reverse ? static_cast<int32_t>(_anim->frames->size()) - 1 : 0;
    _index = p;
    _timer = 0;
    _frame = entry(p);
    complete = false;
    updateBuffer();
}

void Spritemap::stop(bool reset) {
    if (reset) {
        const int32_t p =
            reverse && _anim ? static_cast<int32_t>(_anim->frames->size()) - 1 : 0;
        // For an empty list the reset position clamps to 0.
        _index = _frame = p < 0 ? 0 : p;
    }
    _anim = nullptr;
    complete = true;
    updateBuffer();
}

int32_t Spritemap::getFrame(int32_t column, int32_t row) const {
    // Column and row wrap: in a 4x2 grid, (5, 1) gives 1 + 4 = 5.
    return column % _columns + (row % _rows) * _columns;
}

void Spritemap::setFrame(int32_t column, int32_t row) {
    const int32_t f = getFrame(column, row);
    // Choosing a cell directly drops the animation. The buffer is refreshed only when the cell
    // changes.
    _anim = nullptr;
    if (f != _frame) {
        _frame = f;
        updateBuffer();
    }
}

// Scales CGR::random() by the frame count, truncates, and then goes through set_frame's wrap.
void Spritemap::randFrame() { set_frame(fw::toInt(_frameCount * CGR::random())); }

void Spritemap::setAnimFrame(const std::string& name, int32_t index) {
    auto it = _anims.find(name);
    if (it == _anims.end()) return;
    const auto& frames = *it->second->frames;
    const int32_t n = static_cast<int32_t>(frames.size());
    // An unknown name or an empty animation leaves the current cell unchanged.
    if (n == 0) return;
    index %= n;
    // The index wraps, so -1 picks the animation's last entry.
    if (index < 0) index += n;
    set_frame(frames[static_cast<size_t>(index)]);
}

int32_t Spritemap::set_frame(int32_t value) {
    _anim = nullptr;
    // The cell wraps into 0.._frameCount-1: with 8 frames, -3 gives 5.
    int32_t f = value % _frameCount;
    if (f < 0) f += _frameCount;
    if (f != _frame) {
        _frame = f;
        updateBuffer();
    }
    return _frame;
}

int32_t Spritemap::set_index(int32_t value) {
    if (!_anim) return 0;
    // fmod wraps a value past the end: 9 in a 4-frame animation gives 1.
    const int32_t i = fw::toInt(std::fmod(static_cast<double>(value), _anim->frameCount));
    if (i != _index) {
        _index = i;
        _frame = entry(i);
        updateBuffer();
    }
    return _index;
}

std::optional<std::string> Spritemap::get_currentAnim() const {
    // With no animation the result is an empty string. An unnamed animation from playFrames gives
    // no value.
    if (!_anim) return std::string();
    return _anim->name;
}

} // namespace cg
