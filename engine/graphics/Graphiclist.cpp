/*
 * Several graphics are drawn as one, through an ordered array of shared children. add ties the
 * list's render path to its first child, and remove rebuilds the array through the `_temp` scratch
 * vector. Both keep `_count` and `active` in step with the children. The three draw entry points
 * share drawChildren. It shifts the caller's point and scales the caller's camera in place, then
 * hands each visible child the list's own `_point` and `_camera` scratch pair.
 */
#include "engine/graphics/Graphiclist.hpp"

#include "platform/Error.hpp"

namespace cg {

Graphiclist::Graphiclist(const std::vector<GraphicPtr>& graphics) {
    _class = "Graphiclist";
    // Children go through add one at a time, so the first sets `blit` and any later child with a
    // different path throws here.
    for (const GraphicPtr& g : graphics) add(g);
}

const fw::PropertyTable& Graphiclist::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Graphiclist", &Graphic::staticTable());
        t.declare<Graphiclist>("count", &Graphiclist::get_count);
        return t;
    }();
    return table;
}

GraphicPtr Graphiclist::add(const GraphicPtr& graphic) {
    if (!graphic) return nullptr;
    // `blit` is set from whichever child arrives while the count is zero, so an emptied list takes
    // the path of its next child.
    if (_count == 0) blit = graphic->blit;
    else if (graphic->blit != blit)
        fw::throwError("Can't add graphic objects with different render methods.");
    _graphics.push_back(graphic);
    ++_count;
    // This only ever turns `active` on; remove and updateCheck are what can turn it off.
    if (!active) active = graphic->active;
    return graphic;
}

GraphicPtr Graphiclist::remove(const GraphicPtr& graphic) {
    bool listed = false;
    // A null argument is never counted as listed, so `remove(nullptr)` returns at once without
    // touching the array.
    for (const GraphicPtr& g : _graphics) listed = listed || (graphic && g == graphic);
    if (!listed) return graphic;
    _temp.clear();
    for (const GraphicPtr& g : _graphics) {
        // `_count` drops once per occurrence, so a graphic listed twice lowers it by two.
        if (g == graphic) --_count;
        else _temp.push_back(g);
    }
    std::swap(_graphics, _temp);
    _temp.clear();
    updateCheck();
    return graphic;
}

void Graphiclist::removeAt(int32_t index) {
    if (_count == 0) return;
    // C++ keeps the sign of the dividend: with 3 children, index 4 gives 1, but index -1 gives -1
    // and nothing is removed.
    int32_t at = index % _count;
    if (at >= 0 && at < static_cast<int32_t>(_graphics.size())) {
        GraphicPtr g = _graphics[static_cast<size_t>(at)];
        remove(g);
    }
    updateCheck();
}

void Graphiclist::removeAll() {
    _graphics.clear();
    _temp.clear();
    _count = 0;
    active = false;
}

void Graphiclist::updateCheck() {
    active = false;
    for (const GraphicPtr& g : _graphics) {
        if (g->active) {
            active = true;
            return;
        }
    }
}

void Graphiclist::update() {
    // The loop uses an index and a copied pointer, so a child whose update changes the list
    // neither invalidates an iterator nor frees itself mid-call.
    for (size_t i = 0; i < _graphics.size(); ++i) {
        GraphicPtr g = _graphics[i];
        if (g->active) g->update();
    }
}

void Graphiclist::destroy() {
    for (size_t i = 0; i < _graphics.size(); ++i) {
        GraphicPtr g = _graphics[i];
        g->destroy();
    }
}

template <class F>
void Graphiclist::drawChildren(fw::Point& point, fw::Point& camera, F&& draw) {
    // These edits land in the caller's objects. For example, point.x 10 with list x 5 becomes 15,
    // and camera.x 100 with scrollX 0.5 becomes 50.
    point.x += x;
    point.y += y;
    camera.x *= scrollX;
    camera.y *= scrollY;
    for (size_t i = 0; i < _graphics.size(); ++i) {
        Graphic* g = _graphics[i].get();
        if (!g->get_visible()) continue;
        // A non-relative child ignores every parent offset and starts from (0, 0), yet it still
        // gets the scaled camera.
        if (g->relative) _point.setTo(point.x, point.y);
        else _point.setTo(0, 0);
        _camera.setTo(camera.x, camera.y);
        draw(*g);
    }
}

void Graphiclist::render(fw::BitmapData& target, fw::Point& point, fw::Point& camera) {
    drawChildren(point, camera, [&](Graphic& g) { g.render(target, _point, _camera); });
}

void Graphiclist::renderAtlas(int32_t layer, fw::Point& point, fw::Point& camera) {
    drawChildren(point, camera, [&](Graphic& g) { g.renderAtlas(layer, _point, _camera); });
}

void Graphiclist::renderList(const std::function<void(Graphic&, fw::Point&, fw::Point&)>& fn,
                             fw::Point& point, fw::Point& camera) {
    drawChildren(point, camera, [&](Graphic& g) { fn(g, _point, _camera); });
}

} // namespace cg
