#pragma once
// Several graphics shown as one: an ordered list of children that the list updates and draws at
// its own offset and scroll factors. All children take one render path: the list's `blit` is that
// of its first child, and a child of the other path is refused with "Can't add graphic objects
// with different render methods.".
//
// Ownership: the list holds its children by shared_ptr; the same graphic may be listed twice (it
// is then drawn twice).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Graphic.hpp"

namespace cg {

class Graphiclist : public Graphic {
public:
    explicit Graphiclist(const std::vector<GraphicPtr>& graphics = {});

    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    // Appends; null is ignored and gives null. An active child makes the list active.
    virtual GraphicPtr add(const GraphicPtr& graphic);
    // Removes every occurrence (by identity); returns the argument.
    virtual GraphicPtr remove(const GraphicPtr& graphic);
    // Removes the child at index % count (every occurrence of it); a negative remainder removes
    // nothing.
    virtual void removeAt(int32_t index = 0);
    virtual void removeAll();
    // The children in drawing order (the list's own array).
    virtual const std::vector<GraphicPtr>& get_children() const { return _graphics; }
    virtual int32_t get_count() const { return _count; }
    // active = whether any child is active.
    virtual void updateCheck();

    void update() override;
    // Destroys every child; the children stay listed.
    void destroy() override;
    // Adds the list's offset to point and scales camera by the scroll factors, in place, then
    // draws each visible child with its own scratch copies.
    void render(fw::BitmapData& target, fw::Point& point, fw::Point& camera) override;
    void renderAtlas(int32_t layer, fw::Point& point, fw::Point& camera) override;
    // As render, but calls the function with each visible child (after setting the child's
    // point and camera scratch, passed as the second and third arguments).
    virtual void renderList(const std::function<void(Graphic&, fw::Point&, fw::Point&)>& fn,
                            fw::Point& point, fw::Point& camera);

private:
    template <class F>
    void drawChildren(fw::Point& point, fw::Point& camera, F&& draw);

    std::vector<GraphicPtr> _graphics;
    std::vector<GraphicPtr> _temp;
    int32_t _count = 0;
    fw::Point _camera;
};

} // namespace cg
