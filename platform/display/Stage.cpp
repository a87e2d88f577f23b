/*
 * Holds the stage's size, frame rate and settings; the quality and display-state setters validate
 * their value and pass it to a backend when one exists. getPointerTarget walks the top-level
 * children from the top down through findHit. findHit recurses through containers and tests the
 * inverse-transformed point. broadcast first collects every listener, then dispatches, skipping
 * any object no longer on this stage.
 */
#include "platform/display/Stage.hpp"

#include <algorithm>
#include <cmath>

#include "platform/Backend.hpp"
#include "platform/Error.hpp"
#include "platform/events/ScratchStack.hpp"

namespace fw {

Stage::Stage(int width, int height, uint32_t color)
    : _stageWidth(std::max(0, width)), _stageHeight(std::max(0, height)), _color(color & 0xFFFFFF) {
    // The stage is its own stage, so the stage check in broadcast lets its own listeners through.
    _stage = this;
}

Stage::~Stage() { _stage = nullptr; }

void Stage::set_frameRate(double fps) {
    if (std::isnan(fps)) return;
    // 0 becomes 0.01; 5000 and infinity become 1000.
    _frameRate = std::clamp(fps, 0.01, 1000.0);
}

void Stage::set_quality(const std::string& v) {
    if (v != StageQuality::LOW && v != StageQuality::MEDIUM && v != StageQuality::HIGH && v != StageQuality::BEST)
        throwError("Invalid stage quality: \"" + v + "\"");
    _quality = v;
    // An invalid value throws before anything is stored, leaving the old quality.
    if (Backend* b = backend()) b->setQuality(v);
}

void Stage::set_displayState(const std::string& v) {
    if (v != StageDisplayState::NORMAL && v != StageDisplayState::FULL_SCREEN &&
        v != StageDisplayState::FULL_SCREEN_INTERACTIVE)
        throwError("Invalid stage display state: \"" + v + "\"");
    // Only a real change reaches the backend. Going from FULL_SCREEN to FULL_SCREEN_INTERACTIVE
    // counts as a change and calls setFullScreen(true) again.
    bool changed = v != _displayState;
    _displayState = v;
    if (Backend* b = backend(); b && changed) b->setFullScreen(v != StageDisplayState::NORMAL);
}

void Stage::resize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    // The comparison uses the clamped values, so resize(-5, 10) on a 0x10 stage dispatches
    // nothing.
    if (width == _stageWidth && height == _stageHeight) return;
    _stageWidth = width;
    _stageHeight = height;
    Event e(Event::RESIZE);
    dispatchEvent(e);
}

bool Stage::queryRotateInterface(int orientation) const {
    auto hook = shouldRotateInterface;  // the hook may replace itself
    return hook ? hook(orientation) : false;
}

namespace {

// Finds the hit below `object` (whose concatenated matrix is `concat`). Returns whether anything
// was hit; `target` is then the object to receive the event, or null when none of the hit chain
// takes pointer events so far.
bool findHit(const std::shared_ptr<DisplayObject>& object, const Matrix& concat, const Point& p,
             std::shared_ptr<DisplayObject>& target) {
    // An invisible object hides its whole subtree from hits.
    if (!object->get_visible()) return false;
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(object.get())) {
        auto children = c->children();
        // A copy of the child list is walked, last child first: the topmost drawn is tested first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            Matrix m = (*it)->get_matrix();
            m.concat(concat);
            std::shared_ptr<DisplayObject> hit;
            if (findHit(*it, m, p, hit)) {
                // A child hit is kept only while mouseChildren is true; otherwise the container
                // becomes the target if mouseEnabled. A null target still returns true, so an
                // ancestor may claim the event.
                if (hit && c->get_mouseChildren()) target = hit;
                else target = c->get_mouseEnabled() ? object : nullptr;
                return true;
            }
        }
    }
    Matrix inverse = concat;
    // A matrix that cannot be inverted, such as a zero scale, cannot map the point back, so the
    // object is not hit. A container reaches this test only when no child was hit.
    if (!inverse.invert()) return false;
    if (!object->hitTestLocal(inverse.transformPoint(p))) return false;
    target = object->get_mouseEnabled() ? object : nullptr;
    return true;
}

} // namespace

std::shared_ptr<DisplayObject> Stage::getPointerTarget(double x, double y) const {
    Point p(x, y);
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
        std::shared_ptr<DisplayObject> target;
        if (findHit(*it, (*it)->get_matrix(), p, target)) return target;
    }
    return nullptr;
}

namespace {

// The walk of one broadcast: the objects still to visit and, in order, those that listen.
struct BroadcastScratch {
    // The raw pointer is used for the dispatch; the shared_ptr keeps the object alive meanwhile
    // and is null for a stage not owned by a shared_ptr.
    std::vector<std::pair<DisplayObject*, std::shared_ptr<DisplayObject>>> order;
    std::vector<std::shared_ptr<DisplayObject>> pending;
    void clear() {
        order.clear();
        pending.clear();
    }
};

} // namespace

void Stage::broadcast(Event& event) {
    // Depth-first in drawing order; the stage itself may not be owned by a shared_ptr in tests.
    ScratchStack<BroadcastScratch>::Use scratch;
    auto& order = scratch->order;
    auto& pending = scratch->pending;
    std::shared_ptr<DisplayObject> self = weak_from_this().lock();
    if (hasEventListener(event.get_type())) order.emplace_back(this, self);
    // pending is a stack: pushing the children reversed pops the first child first, giving
    // depth-first order in drawing order. With children A and B, where A has A1 and A2, the visit
    // order is A, A1, A2, B.
    pending.assign(_children.rbegin(), _children.rend());
    while (!pending.empty()) {
        auto o = std::move(pending.back());
        pending.pop_back();
        // Listeners are picked when the walk runs, so objects added during dispatch are not in
        // this list.
        if (o->hasEventListener(event.get_type())) order.emplace_back(o.get(), o);
        if (auto* c = dynamic_cast<DisplayObjectContainer*>(o.get()))
            pending.insert(pending.end(), c->_children.rbegin(), c->_children.rend());
    }
    for (auto& [object, held] : order) {
        // Checked at dispatch time, because an earlier listener may have removed this object.
        if (object->_stage != this) continue;
        object->dispatchEvent(event);
    }
}

const PropertyTable& Stage::staticTable() {
    static const PropertyTable table = [] {
        PropertyTable t("Stage", &DisplayObjectContainer::staticTable());
        t.declare<Stage>("frameRate", &Stage::get_frameRate, &Stage::set_frameRate);
        t.declare<Stage>("align", [](const Stage& s) { return s.get_align(); }, &Stage::set_align);
        t.declare<Stage>("scaleMode", [](const Stage& s) { return s.get_scaleMode(); }, &Stage::set_scaleMode);
        t.declare<Stage>("quality", [](const Stage& s) { return s.get_quality(); }, &Stage::set_quality);
        t.declare<Stage>("displayState", [](const Stage& s) { return s.get_displayState(); },
                         &Stage::set_displayState);
        t.declare<Stage>("stageWidth", &Stage::get_stageWidth);
        t.declare<Stage>("stageHeight", &Stage::get_stageHeight);
        t.declare<Stage>("color", &Stage::get_color, &Stage::set_color);
        return t;
    }();
    return table;
}

} // namespace fw
