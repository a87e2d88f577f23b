/*
 * Maintains an ordered list of children owned by shared_ptr and keeps each descendant's parent and
 * stage back pointers in step with it. It dispatches ADDED, REMOVED, ADDED_TO_STAGE and
 * REMOVED_FROM_STAGE around those changes. Listeners run in the middle of adds and removes and may
 * move objects, so each step checks the parent and stage pointers again after dispatching. The
 * container's local bounds are the union of its children's bounds, each mapped through that
 * child's matrix.
 */
#include "platform/display/DisplayObjectContainer.hpp"

#include <algorithm>

#include "platform/Error.hpp"
#include "platform/display/Stage.hpp"

namespace fw {

namespace {

// The object and its descendants, parents first, as strong references.
void collect(const std::shared_ptr<DisplayObject>& object, std::vector<std::shared_ptr<DisplayObject>>& out) {
    // Collects in pre-order, so parents come before their children. The strong references keep
    // each object alive while listeners run.
    out.push_back(object);
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(object.get()))
        for (const auto& child : c->children()) collect(child, out);
}

// Messages passed to throwError for bad indexes and non-children.
const char* OUT_OF_BOUNDS = "The supplied index is out of bounds.";
const char* NOT_A_CHILD = "The supplied DisplayObject must be a child of the caller.";

} // namespace

// Children may still be held elsewhere. Their parent pointers and the stage pointers of their
// whole subtrees are cleared so they do not point at this container after it is gone. No events
// are dispatched.
DisplayObjectContainer::~DisplayObjectContainer() {
    for (const auto& child : _children) {
        child->_parent = nullptr;
        std::vector<std::shared_ptr<DisplayObject>> subtree;
        collect(child, subtree);
        for (const auto& o : subtree) o->_stage = nullptr;
    }
}

// A child already here counts in numChildren, so it is moved to the last index. For example, with
// 3 children it goes to index 2.
std::shared_ptr<DisplayObject> DisplayObjectContainer::addChild(std::shared_ptr<DisplayObject> child) {
    if (!child) throwError("Parameter child must be non-null.");
    int index = get_numChildren();
    if (child->_parent == this) --index;
    return addChildAt(std::move(child), index);
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::addChildAt(std::shared_ptr<DisplayObject> child, int index) {
    if (!child) throwError("Parameter child must be non-null.");
    // contains walks up from this container, which catches a child that is one of its ancestors.
    if (child.get() == this) throwError("An object cannot be added as a child of itself.");
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(child.get()); c && c->contains(this))
        throwError("An object cannot be added as a child of one of its own descendants.");
    // An existing child is only reordered, and no events are dispatched.
    if (child->_parent == this) {
        setChildIndex(child.get(), index);
        return child;
    }
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > get_numChildren()) throwError(OUT_OF_BOUNDS);

    // Removing from the old parent dispatches events, and a listener may place the child elsewhere
    // or remove children here. That is why the parent is checked again and the index is clamped to
    // the current count.
    if (child->_parent) child->_parent->removeChild(child.get());
    if (child->_parent) return child;  // a listener of the removal placed it elsewhere
    index = std::min(index, get_numChildren());

    _children.insert(_children.begin() + index, child);
    child->_parent = this;

    // Dispatched before any stage pointer is set, so ADDED listeners run before the subtree is
    // marked as on the stage.
    Event added(Event::ADDED, true);
    child->dispatchEvent(added);

    // Skipped if an ADDED listener moved the child. The stage is set on the whole subtree first,
    // then ADDED_TO_STAGE goes to each object, parents first.
    Stage* stage = _stage;
    if (stage && child->_parent == this) {
        std::vector<std::shared_ptr<DisplayObject>> subtree;
        collect(child, subtree);
        for (const auto& o : subtree) o->_stage = stage;
        for (const auto& o : subtree) {
            if (o->_stage != stage) continue;  // taken off the stage by an earlier listener
            Event onStage(Event::ADDED_TO_STAGE);
            o->dispatchEvent(onStage);
        }
    }
    return child;
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChild(const std::shared_ptr<DisplayObject>& child) {
    return removeChild(child.get());
}

// getChildIndex throws NOT_A_CHILD for an object that is not a child here.
std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChild(DisplayObject* child) {
    if (!child) throwError("Parameter child must be non-null.");
    return removeChildAt(getChildIndex(child));
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChildAt(int index) {
    if (index < 0 || index >= get_numChildren()) throwError(OUT_OF_BOUNDS);
    std::shared_ptr<DisplayObject> child = _children[index];
    detach(child);
    return child;
}

// REMOVED is dispatched while the child is still attached. REMOVED_FROM_STAGE then goes to each
// descendant that is still on a stage, and only after that are the pointers cleared. If a listener
// has already taken the child out of the list, the method returns and leaves the child as the
// listener set it.
void DisplayObjectContainer::detach(const std::shared_ptr<DisplayObject>& child) {
    Event removed(Event::REMOVED, true);
    child->dispatchEvent(removed);

    if (child->_parent == this && child->_stage) {
        std::vector<std::shared_ptr<DisplayObject>> subtree;
        collect(child, subtree);
        for (const auto& o : subtree) {
            if (!o->_stage) continue;
            Event offStage(Event::REMOVED_FROM_STAGE);
            o->dispatchEvent(offStage);
        }
    }

    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;  // a listener already moved it
    _children.erase(it);
    child->_parent = nullptr;
    std::vector<std::shared_ptr<DisplayObject>> subtree;
    collect(child, subtree);
    for (const auto& o : subtree) o->_stage = nullptr;
}

// An endIndex that is negative or too large means the last child. For example, with 5 children,
// (1, -1) removes at index 1 four times. The loop also stops if listeners shrink the list. An
// empty container is accepted only with beginIndex 0; any other beginIndex on an empty container
// fails the range check.
void DisplayObjectContainer::removeChildren(int beginIndex, int endIndex) {
    int n = get_numChildren();
    if (n == 0 && beginIndex == 0) return;
    if (endIndex < 0 || endIndex >= n) endIndex = n - 1;
    if (beginIndex < 0 || beginIndex > endIndex) throwError(OUT_OF_BOUNDS);
    for (int count = endIndex - beginIndex + 1; count > 0 && beginIndex < get_numChildren(); --count)
        removeChildAt(beginIndex);
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::getChildAt(int index) const {
    if (index < 0 || index >= get_numChildren()) throwError(OUT_OF_BOUNDS);
    return _children[index];
}

// Returns the first match in child order, or null when no child has the name.
std::shared_ptr<DisplayObject> DisplayObjectContainer::getChildByName(const std::string& name) const {
    for (const auto& c : _children)
        if (c->get_name() == name) return c;
    return nullptr;
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
    for (size_t i = 0; i < _children.size(); ++i)
        if (_children[i].get() == child) return static_cast<int>(i);
    throwError(NOT_A_CHILD);
}

// Unlike addChildAt, the index must name an existing slot. The child is erased and then inserted:
// for [A,B,C], moving A to 2 gives [B,C,A].
void DisplayObjectContainer::setChildIndex(const DisplayObject* child, int index) {
    int from = getChildIndex(child);
    if (index < 0 || index >= get_numChildren()) throwError(OUT_OF_BOUNDS);
    auto held = _children[from];
    _children.erase(_children.begin() + from);
    _children.insert(_children.begin() + index, held);
}

// Passing the same child twice leaves the order unchanged.
void DisplayObjectContainer::swapChildren(const DisplayObject* a, const DisplayObject* b) {
    int ia = getChildIndex(a), ib = getChildIndex(b);
    std::swap(_children[ia], _children[ib]);
}

// Also true when object is this container itself.
bool DisplayObjectContainer::contains(const DisplayObject* object) const {
    for (const DisplayObject* o = object; o; o = o->get_parent())
        if (o == this) return true;
    return false;
}

// Each child's non-empty local bounds are boxed through that child's matrix, and the boxes are
// united in this container's space.
Rectangle DisplayObjectContainer::getLocalBounds() const {
    Rectangle r;
    for (const auto& c : _children) {
        Rectangle b = c->getLocalBounds();
        if (b.isEmpty()) continue;
        const Matrix& m = c->get_matrix();
        Point p[4] = {m.transformPoint({b.x, b.y}), m.transformPoint({b.get_right(), b.y}),
                      m.transformPoint({b.x, b.get_bottom()}),
                      m.transformPoint({b.get_right(), b.get_bottom()})};
        double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
        for (const auto& q : p) {
            l = std::min(l, q.x);
            t = std::min(t, q.y);
            rr = std::max(rr, q.x);
            bb = std::max(bb, q.y);
        }
        r = r.unionWith(Rectangle(l, t, rr - l, bb - t));
    }
    return r;
}

// Adds the read-only numChildren on top of DisplayObject's table.
const PropertyTable& DisplayObjectContainer::staticTable() {
    static const PropertyTable table = [] {
        PropertyTable t("DisplayObjectContainer", &DisplayObject::staticTable());
        t.declare<DisplayObjectContainer>("numChildren", &DisplayObjectContainer::get_numChildren);
        return t;
    }();
    return table;
}

} // namespace fw
