#pragma once
// A display object with ordered children (index 0 is drawn first, at the back).
//
// addChild/addChildAt first remove the child from its old parent. "added" (bubbling) is dispatched
// to the child; when the container is on a stage, "addedToStage" is then dispatched synchronously
// to the child and every descendant (parents first), before addChild returns. Removal dispatches
// "removed" and, when on a stage, "removedFromStage" to the child and its descendants before the
// child leaves. Listeners may change the tree during these events; the container never keeps an
// index or iterator across them.
//
// Misuse throws fw::Error: a null child, adding a container to itself or to its own descendant,
// an index out of range, removing an object that is not a child.
#include <memory>
#include <vector>

#include "platform/display/DisplayObject.hpp"

namespace fw {

class DisplayObjectContainer : public DisplayObject {
public:
    DisplayObjectContainer() = default;
    ~DisplayObjectContainer() override;

    std::shared_ptr<DisplayObject> addChild(std::shared_ptr<DisplayObject> child);
    // index in [0, numChildren]; an object that is already a child moves to the index it would
    // have after its removal.
    std::shared_ptr<DisplayObject> addChildAt(std::shared_ptr<DisplayObject> child, int index);
    std::shared_ptr<DisplayObject> removeChild(const std::shared_ptr<DisplayObject>& child);
    std::shared_ptr<DisplayObject> removeChild(DisplayObject* child);
    std::shared_ptr<DisplayObject> removeChildAt(int index);
    // Removes the children in [beginIndex, endIndex] (endIndex < 0 or too large means the last).
    void removeChildren(int beginIndex = 0, int endIndex = 0x7fffffff);

    std::shared_ptr<DisplayObject> getChildAt(int index) const;
    // The first child with that name, or null.
    std::shared_ptr<DisplayObject> getChildByName(const std::string& name) const;
    // Throws fw::Error when `child` is not a child.
    int getChildIndex(const DisplayObject* child) const;
    void setChildIndex(const DisplayObject* child, int index);
    void swapChildren(const DisplayObject* a, const DisplayObject* b);
    int get_numChildren() const { return static_cast<int>(_children.size()); }
    // True for the container itself and every descendant.
    bool contains(const DisplayObject* object) const;
    // A snapshot of the children, for walks that may call into code changing the tree.
    std::vector<std::shared_ptr<DisplayObject>> children() const { return _children; }

    Rectangle getLocalBounds() const override;
    // A container's own content is nothing; Sprite adds its graphics.
    bool hitTestLocal(const Point&) const override { return false; }
    // False makes the container the target of pointer events over any of its children.
    bool get_mouseChildren() const { return _mouseChildren; }
    void set_mouseChildren(bool v) { _mouseChildren = v; }

    static const PropertyTable& staticTable();
    const PropertyTable& propertyTable() const override { return staticTable(); }

private:
    friend class Stage;
    void detach(const std::shared_ptr<DisplayObject>& child);

    std::vector<std::shared_ptr<DisplayObject>> _children;
    bool _mouseChildren = true;
};

} // namespace fw
