/*
 * Keeps a scene's entities in an update list, per-layer render lists and per-type lists, and runs
 * each frame's update and render walks over them. add, remove and recycle only queue their
 * changes, and updateLists applies them together, calling the removed and added hooks and chaining
 * recycled entities per class so that create can reuse them. update and renderList copy their
 * lists into arrays padded with WALK_AHEAD nulls so they can prefetch ahead. They skip entities or
 * fall back to a list walk when a hook changes membership mid-walk. The collision and nearest
 * queries walk one type's list and return shared pointers through self().
 */
#include "engine/Scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "engine/Screen.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/display/Sprite.hpp"

namespace cg {


namespace {
// Where a nearest-entity search starts: nothing at or beyond it is ever taken.
constexpr double NEAREST_BOUND = 1.79e308;

// How far ahead the walks ask for entities: far enough that a miss to memory lands before the
// entity's turn, near enough that its lines are still cached then.
constexpr size_t WALK_AHEAD = 8;

// Asks for two lines of an object, at p and at `second` bytes on, without waiting for them. A
// prefetch never faults, so a stale or null pointer costs nothing; the second address is worked
// out as an integer, since it may lie past a null one.
inline void prefetchLines(const void* p, size_t second) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + second));
#else
    (void)p;
    (void)second;
#endif
}

// Both render paths use this, so the array walk and its list-walk fallback draw the same entities;
// invisible ones never have render called.
void drawIfVisible(Entity& e) {
    if (e.visible) e.render();
}
} // namespace

// The byte offset of _graphic inside Entity, requested as each entity's second prefetch line.
constexpr size_t Scene::entityWalkFields() {
    // Entity has no virtual base, so its members' offsets are fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return offsetof(Entity, _graphic);
#pragma GCC diagnostic pop
}

// camera and sprite are created here; get_mouseX and get_mouseY dereference camera without
// checking it.
Scene::Scene() : camera(std::make_shared<fw::Point>()), sprite(std::make_shared<fw::Sprite>()) {}

// Entities can outlive the scene through other shared pointers, so each member's _scene back
// pointer is cleared before the lists go.
Scene::~Scene() {
    for (Entity* e : _update) e->_scene = nullptr;
    _entityNames.clear();
    _types.clear();
    _layers.clear();
    _updateOrder.clear();
    _updateCount = 0;
    _update.clear();
    // Releases every recycled chain entity by entity (see clearRecycled).
    clearRecycledAll();
}

// ---- Hooks ----

// Not devirtualised speculatively: gcc would test each entity's update against the empty base
// one before calling it, a few instructions more per entity for the common entity that has its
// own update. Other compilers do not take the attribute.
#if defined(__GNUC__) && !defined(__clang__)
#define CG_CALL_UPDATES_DIRECTLY __attribute__((optimize("no-devirtualize-speculatively")))
#else
#define CG_CALL_UPDATES_DIRECTLY
#endif
// Entities are updated in _update order as captured in _updateOrder, which is rebuilt only after a
// removal has marked it dirty.
CG_CALL_UPDATES_DIRECTLY void Scene::update() {
    // The copy gets WALK_AHEAD trailing nulls so that the prefetch at i + WALK_AHEAD never reads
    // past the end; for example, 3 entities give a vector of 11 with _updateCount 3.
    if (_orderDirty) {
        _updateOrder.clear();
        for (Entity* e : _update) _updateOrder.push_back(e);
        _updateCount = _updateOrder.size();
        _updateOrder.resize(_updateCount + WALK_AHEAD);
        _orderDirty = false;
    }
    // The order is walked as an array, asking for each entity a few places ahead, so that the
    // loads of many entities are in flight at once. Entities that leave the update list during
    // the walk stay alive until it ends and are skipped; entities that join are appended and
    // visited.
    ++_walking;
    // The guard empties _graveyard only when the outermost walk ends, and also when a hook throws;
    // until then the raw pointers in _updateOrder stay valid.
    struct Done {
        Scene& s;
        ~Done() {
            if (--s._walking == 0) s._graveyard.clear();
        }
    } done{*this};
    // _updateCount is re-read on each pass, so entities that addUpdate appends while the order is
    // clean are visited in this same walk.
    for (size_t i = 0; i < _updateCount; ++i) {
        // The entity's first line and the one where its walk fields begin, which also holds a
        // subclass's first fields.
        prefetchLines(_updateOrder[i + WALK_AHEAD], entityWalkFields());
        Entity& e = *_updateOrder[i];
        // Once a removal has dirtied the order, each entity is checked against the live list; one
        // removed mid-walk is still alive through the graveyard but is skipped.
        if (_orderDirty && !_update.contains(&e)) continue;
        // An inactive entity gets neither tween updates nor update(), but its graphic is still
        // updated below when the graphic itself is active.
        if (e.active) {
            if (e.get_firstTween()) e.updateTweens();
            e.update();
        }
        Graphic* g = e._graphic.get();
        if (g && g->active) g->update();
    }
}

void Scene::begin() {}
void Scene::end() {}
void Scene::focusGained() {}
void Scene::focusLost() {}

// ---- Layers and rendering ----

void Scene::showLayer(int32_t layer, bool show) { _layerDisplay[layer] = show; }

// A layer never passed to showLayer counts as shown.
bool Scene::layerVisible(int32_t layer) const {
    auto it = _layerDisplay.find(layer);
    return it == _layerDisplay.end() || it->second;
}

// Comparator given to CGR::insertSortedKey when a layer joins _layerList: positive when b is
// greater than a, negative when smaller. For example, layerSort(1, 5) is 1.
int32_t Scene::layerSort(int32_t a, int32_t b) const { return b > a ? 1 : (b < a ? -1 : 0); }

// Draws the visible layers in _layerList order. In hardware mode the atlas batches are opened for
// this scene first and flushed once after the last layer.
void Scene::render() {
    const bool hardware = CGR::renderMode == RenderMode::HARDWARE;
    if (hardware) {
        AtlasData::startScene(*this);
    }
    for (size_t i = 0; i < _layerList.size(); ++i) {
        int32_t layer = _layerList[i];
        if (!layerVisible(layer)) continue;
        EntityList* list = layerList(layer);
        if (!list) continue;
        renderList(*list);
    }
    if (hardware) AtlasData::flushActive();
}

void Scene::renderList(EntityList& list) {
    // Once _depth reaches EntityList::MAX_WALKS, the plain list walk draws the layer instead of
    // the array path below, which takes one of the list's walk slots.
    if (list._depth >= EntityList::MAX_WALKS) {
        list.walk(drawIfVisible);
        return;
    }
    // The records are rebuilt only when the list's version has moved since the last build, so a
    // layer that did not change reuses the previous frame's array.
    if (list._recordsVersion != list._version) {
        list._records.clear();
        for (Entity* e : list) list._records.push_back({e, e->_graphic.get()});
        // Nulls past the end: the walk looks ahead and reads the next entry without end tests.
        list._records.resize(list._records.size() + WALK_AHEAD);
        list._recordsVersion = list._version;
    }
    // The array is walked while the list stays as it was; the cursor is kept as a list walk keeps
    // it, so that a render hook that changes the list sends the rest of the walk along the links
    // from exactly where a list walk would be. Nothing reallocates the array meanwhile: it is
    // remade only once the version has moved.
    EntityList::WalkSlot slot(list);
    Entity*& cursor = list._cursors[slot.index];
    const uint64_t version = list._version;
    EntityList::Record* records = list._records.data();
    // n leaves out the null tail, so for the last entity records[i + 1] is a tail null and the
    // cursor is set to null.
    const size_t n = list._records.size() - WALK_AHEAD;
    for (size_t i = 0; i < n; ++i) {
        prefetchLines(records[i + WALK_AHEAD].entity, entityWalkFields());
        prefetchLines(records[i + WALK_AHEAD].graphic, 64);
        Entity& e = *records[i].entity;
        // The cursor names the next entity before the draw, as a list walk would, so walkFrom
        // resumes there if the draw changes the list.
        cursor = records[i + 1].entity;
        drawIfVisible(e);
        // A hook that added, removed or moved an entity has bumped the version and the array may
        // be stale, so the rest of the layer is drawn by following the list's links from the
        // cursor.
        if (list._version != version) {
            list.walkFrom(slot.index, drawIfVisible);
            return;
        }
        // Stores the graphic the entity has after drawing, so the next frame prefetches the
        // graphic it now uses.
        records[i].graphic = e._graphic.get();
    }
}

// Screen mouse position plus the camera offset, converted by fw::toInt. For example, mouse 100
// with camera x 40 gives 140. With no screen the result is the camera position.
int32_t Scene::get_mouseX() const {
    double m = CGR::screen ? CGR::screen->get_mouseX() : 0;
    return fw::toInt(m + camera->x);
}

int32_t Scene::get_mouseY() const {
    double m = CGR::screen ? CGR::screen->get_mouseY() : 0;
    return fw::toInt(m + camera->y);
}

// False for a null entity, one in another scene, or one whose layer has no render list. Otherwise
// the entity is re-inserted in its layer with push here and with add in sendToBack.
bool Scene::bringToFront(Entity* e) {
    if (!e || e->_scene != this) return false;
    EntityList* list = layerList(e->_layer);
    if (!list) return false;
    list->remove(e);
    list->push(e);
    return true;
}

bool Scene::sendToBack(Entity* e) {
    if (!e || e->_scene != this) return false;
    EntityList* list = layerList(e->_layer);
    if (!list) return false;
    list->remove(e);
    list->add(e);
    return true;
}

bool Scene::bringForward(Entity* e) { return e && e->_scene == this; }
bool Scene::sendBackward(Entity* e) { return e && e->_scene == this; }

// Front means first() of the entity's layer list and back means last(); a null entity answers
// false.
bool Scene::isAtFront(const Entity* e) const {
    EntityList* list = e ? layerList(e->_layer) : nullptr;
    return list && list->first() == e;
}

bool Scene::isAtBack(const Entity* e) const {
    EntityList* list = e ? layerList(e->_layer) : nullptr;
    return list && list->last() == e;
}

// ---- Queued membership changes ----

EntityPtr Scene::add(const EntityPtr& e) {
    // Only queued: the entity joins the lists at the next updateLists, so until then queries and
    // counts do not see it.
    if (e) _add.push_back(e);
    return e;
}

EntityPtr Scene::remove(const EntityPtr& e) {
    if (e) _remove.push_back(e);
    return e;
}

// Queues each entity now in the update list; entities whose add is still queued are not affected.
void Scene::removeAll() {
    for (Entity* e : _update) _remove.push_back(e->self());
}

void Scene::addList(const std::vector<EntityPtr>& list) {
    for (const EntityPtr& e : list) add(e);
}

void Scene::removeList(const std::vector<EntityPtr>& list) {
    for (const EntityPtr& e : list) remove(e);
}

// The made entity is visible but inactive: it is drawn on the given layer and gets no update() or
// tween updates, though an active graphic is still updated.
EntityPtr Scene::addGraphic(const GraphicPtr& graphic, int32_t layer, double x, double y) {
    auto e = std::make_shared<Entity>(x, y, graphic);
    e->set_layer(layer);
    e->active = false;
    return add(e);
}

// The made entity is neither active nor visible, so it only takes part in collision queries; an
// empty type leaves the entity's own type in place.
EntityPtr Scene::addMask(const MaskPtr& mask, const std::string& type, int32_t x, int32_t y) {
    auto e = std::make_shared<Entity>(x, y, nullptr, mask);
    if (!type.empty()) e->set_type(type);
    e->active = false;
    e->visible = false;
    return add(e);
}

// Pops the head of the class's recycled chain, linked through _recycleNext. The map entry is
// erased when the chain empties, so any entry left always holds a non-null head.
EntityPtr Scene::takeRecycled(const std::string& className) {
    auto it = _recycled.find(className);
    if (it == _recycled.end()) return nullptr;
    EntityPtr e = it->second;
    if (e->_recycleNext) it->second = e->_recycleNext;
    else _recycled.erase(it);
    e->_recycleNext = nullptr;
    e->_recycled = false;
    return e;
}

EntityPtr Scene::finishCreate(EntityPtr e, bool addToScene) {
    if (addToScene) add(e);
    return e;
}

EntityPtr Scene::create(const std::string& className, bool addToScene) {
    // A recycled entity comes back as it was left, with its old position, graphic and mask.
    if (EntityPtr e = takeRecycled(className)) return finishCreate(e, addToScene);
    return create(className, addToScene, 0, 0, nullptr, nullptr);
}

// x, y, graphic and mask are used only when the factory registered for the class makes a new
// entity; a recycled entity ignores them. An unregistered name throws.
EntityPtr Scene::create(const std::string& className, bool addToScene, double x, double y,
                        GraphicPtr graphic, MaskPtr mask) {
    if (EntityPtr e = takeRecycled(className)) return finishCreate(e, addToScene);
    Entity::Factory make = Entity::factoryFor(className);
    if (!make) fw::throwError("No entity class is registered under the name \"" + className + "\".");
    return finishCreate(make(x, y, std::move(graphic), std::move(mask)), addToScene);
}

// The entity is queued both for removal and for recycling. updateLists handles removals first, so
// the entity is chained only after its _scene has been cleared.
EntityPtr Scene::recycle(const EntityPtr& e) {
    if (!e) return e;
    _recycle.push_back(e);
    return remove(e);
}

// Each link is moved out before the entity holding it is dropped, so the chain is released one
// entity at a time rather than through nested destructor calls; every entity's recycled flag is
// cleared on the way.
void Scene::clearRecycled(const std::string& className) {
    auto it = _recycled.find(className);
    if (it == _recycled.end()) return;
    EntityPtr e = std::move(it->second);
    _recycled.erase(it);
    while (e) {
        EntityPtr next = std::move(e->_recycleNext);
        e->_recycled = false;
        e = std::move(next);
    }
}

void Scene::clearRecycledAll() {
    // The names are copied first because clearRecycled erases from _recycled, which would
    // invalidate this loop's iterator.
    std::vector<std::string> names;
    for (const auto& [name, head] : _recycled) names.push_back(name);
    for (const std::string& name : names) clearRecycled(name);
}

// ---- Collision queries ----

EntityPtr Scene::collideRect(const std::string& type, double rX, double rY, double rWidth,
                             double rHeight) {
    // Returns the first entity of the type, in list order, that is collidable and whose
    // collideRect at its own position hits the rectangle. Null when the type has no list or
    // nothing hits.
    EntityList* list = typeList(type);
    if (!list) return nullptr;
    Entity* hit = list->walk([&](Entity& e) {
        return e.collidable && e.collideRect(e.get_x(), e.get_y(), rX, rY, rWidth, rHeight);
    });
    return hit ? hit->self() : nullptr;
}

// Among all hits the entity with the smallest _layer wins; between equal layers the one found
// first stays, since the test is strict.
EntityPtr Scene::collidePoint(const std::string& type, double pX, double pY) {
    EntityList* list = typeList(type);
    if (!list) return nullptr;
    EntityPtr best;
    list->walk([&](Entity& e) {
        if (e.collidable && e.collidePoint(e.get_x(), e.get_y(), pX, pY) &&
            (!best || e._layer < best->_layer))
            best = e.self();
    });
    return best;
}

EntityPtr Scene::collideLine(const std::string& type, int32_t fromX, int32_t fromY, int32_t toX,
                             int32_t toY, int32_t precision, fw::Point* p) {
    // precision is the step length along the longer axis, so a value below 1 is raised to 1.
    if (precision < 1) precision = 1;
    // A segment shorter than one step is not walked. With a point to fill and distinct ends it is
    // retried at precision 1, where distinct integer ends lie at least 1 apart, so the retry
    // always reaches the walk.
    if (CGR::distance(fromX, fromY, toX, toY) < precision) {
        // Too short for one step: only the end point can be tested.
        if (!p) return collidePoint(type, toX, toY);
        if (fromX == toX && fromY == toY) {
            p->x = toX;
            p->y = toY;
            return collidePoint(type, toX, toY);
        }
        return collideLine(type, fromX, fromY, toX, toY, 1, p);
    }
    return collideLineWalk(type, fromX, fromY, toX, toY, precision, p);
}

// Steps from the start toward the end, precision pixels along the longer axis and proportionally
// less along the other, testing collidePoint before each step. For example, from (0,0) to (10,4)
// at precision 2 the tested points are (0,0), (2,0.8), (4,1.6), (6,2.4) and (8,3.2).
EntityPtr Scene::collideLineWalk(const std::string& type, int32_t fromX, int32_t fromY,
                                 int32_t toX, int32_t toY, int32_t precision, fw::Point* p) {
    const double xDelta = std::fabs(static_cast<double>(toX) - fromX);
    const double yDelta = std::fabs(static_cast<double>(toY) - fromY);
    double xSign = toX > fromX ? precision : -precision;
    double ySign = toY > fromY ? precision : -precision;
    double x = fromX, y = fromY;
    EntityPtr e;
    auto hitAt = [&]() { return (e = collidePoint(type, x, y)) != nullptr; };
    bool hit = false;
    // xDelta and yDelta are never both 0 here, since collideLine handles equal ends itself, so
    // neither division is by zero.
    if (yDelta < xDelta) {
        ySign *= yDelta / xDelta;
        while (xSign > 0 ? x < toX : x > toX) {
            if ((hit = hitAt())) break;
            x += xSign;
            y += ySign;
        }
    } else {
        xSign *= xDelta / yDelta;
        while (ySign > 0 ? y < toY : y > toY) {
            if ((hit = hitAt())) break;
            x += xSign;
            y += ySign;
        }
    }
    // On a hit, p receives the last point before the hit. With a coarser step, the stretch from
    // that point to the end is searched again at precision 1 to find the first hit exactly.
    if (hit) {
        if (!p) return e;
        if (precision < 2) {
            p->x = x - xSign;
            p->y = y - ySign;
            return e;
        }
        return collideLine(type, fw::toInt(x - xSign), fw::toInt(y - ySign), toX, toY, 1, p);
    }
    // The walk stops short of the end point. With precision above 1 the end point is tested on its
    // own, and when it hits, the last stretch is refined at precision 1.
    if (precision > 1) {
        if (!p) return collidePoint(type, toX, toY);
        if (collidePoint(type, toX, toY))
            return collideLine(type, fw::toInt(x - xSign), fw::toInt(y - ySign), toX, toY, 1, p);
    }
    // No hit: p is set to the end point.
    if (p) {
        p->x = toX;
        p->y = toY;
    }
    return nullptr;
}

// Appends every collidable hit to into without clearing it first.
void Scene::collideRectInto(const std::string& type, double rX, double rY, double rWidth,
                            double rHeight, std::vector<EntityPtr>& into) {
    EntityList* list = typeList(type);
    if (!list) return;
    list->walk([&](Entity& e) {
        if (e.collidable && e.collideRect(e.get_x(), e.get_y(), rX, rY, rWidth, rHeight))
            into.push_back(e.self());
    });
}

// Compares only each entity's position with the circle, not its mask or hit box, and uses a strict
// bound, so an entity exactly radius away is left out. Entities are not filtered by collidable.
void Scene::collideCircleInto(const std::string& type, double circleX, double circleY,
                              double radius, std::vector<EntityPtr>& into) {
    EntityList* list = typeList(type);
    if (!list) return;
    const double r2 = radius * radius;
    for (Entity* e : *list) {
        double dx = e->get_x() - circleX, dy = e->get_y() - circleY;
        if (dx * dx + dy * dy < r2) into.push_back(e->self());
    }
}

void Scene::collidePointInto(const std::string& type, double pX, double pY,
                             std::vector<EntityPtr>& into) {
    EntityList* list = typeList(type);
    if (!list) return;
    list->walk([&](Entity& e) {
        if (e.collidable && e.collidePoint(e.get_x(), e.get_y(), pX, pY))
            into.push_back(e.self());
    });
}

// ---- Nearest queries ----

template <class Measure, class Accept>
EntityPtr Scene::nearestBy(const std::string& type, Measure measure, Accept accept) const {
    // Returns the accepted entity with the smallest measure. Ties keep the earlier entity, and an
    // entity measuring NEAREST_BOUND or more is never chosen.
    EntityList* list = typeList(type);
    if (!list) return nullptr;
    Entity* best = nullptr;
    double bestDistance = NEAREST_BOUND;
    for (Entity* e : *list) {
        if (!accept(*e)) continue;
        double d = measure(*e);
        if (d < bestDistance) {
            bestDistance = d;
            best = e;
        }
    }
    return best ? best->self() : nullptr;
}

// Measures the squared gap between the rectangle and each entity's hit box, which is its position
// minus its origin, with its width and height; overlapping boxes measure 0.
EntityPtr Scene::nearestToRect(const std::string& type, double x, double y, double width,
                               double height) {
    return nearestBy(
        type,
        [&](const Entity& n) {
            return squareRects(x, y, width, height, n.get_x() - n.originX, n.get_y() - n.originY,
                               n.width, n.height);
        },
        [](const Entity&) { return true; });
}

// With useHitboxes, the entity's own hit box is the rectangle; otherwise positions are compared,
// with every entity of the type accepted.
EntityPtr Scene::nearestToEntity(const std::string& type, const Entity& e, bool useHitboxes) {
    if (useHitboxes)
        return nearestToRect(type, e.get_x() - e.originX, e.get_y() - e.originY, e.width,
                             e.height);
    return nearestToClass(type, e, [](const Entity&) { return true; }, false);
}

// isInstance filters the candidates, and an empty function accepts all of them. Without hit boxes,
// the measure is the squared distance from e's position minus its origin to each candidate's
// position.
EntityPtr Scene::nearestToClass(const std::string& type, const Entity& e,
                                const std::function<bool(const Entity&)>& isInstance,
                                bool useHitboxes) {
    if (useHitboxes)
        return nearestToRect(type, e.get_x() - e.originX, e.get_y() - e.originY, e.width,
                             e.height);
    const double x = e.get_x() - e.originX, y = e.get_y() - e.originY;
    return nearestBy(
        type,
        [&](const Entity& n) {
            double dx = x - n.get_x(), dy = y - n.get_y();
            return dx * dx + dy * dy;
        },
        [&](const Entity& n) { return !isInstance || isInstance(n); });
}

// With hit boxes, the measure is the squared distance from the point to each box, which is 0
// inside it or on its edge; otherwise it is the squared distance to each position.
EntityPtr Scene::nearestToPoint(const std::string& type, double x, double y, bool useHitboxes) {
    if (useHitboxes)
        return nearestBy(
            type,
            [&](const Entity& n) {
                return squarePointRect(x, y, n.get_x() - n.originX, n.get_y() - n.originY,
                                       n.width, n.height);
            },
            [](const Entity&) { return true; });
    return nearestBy(
        type,
        [&](const Entity& n) {
            double dx = x - n.get_x(), dy = y - n.get_y();
            return dx * dx + dy * dy;
        },
        [](const Entity&) { return true; });
}

// ---- Counts and lookups ----

int32_t Scene::get_count() const { return _update.get_length(); }

// Counts read the lists' own lengths, so they include only membership already applied by
// updateLists, not queued adds.
int32_t Scene::typeCount(const std::string& type) const {
    EntityList* list = typeList(type);
    return list ? list->get_length() : 0;
}

// _classCount is kept by addUpdate and removeUpdate under the entity's _class; a class whose
// entities have all left keeps an entry of 0.
int32_t Scene::classCount(const std::string& className) const {
    auto it = _classCount.find(className);
    return it == _classCount.end() ? 0 : it->second;
}

int32_t Scene::layerCount(int32_t layer) const {
    EntityList* list = layerList(layer);
    return list ? list->get_length() : 0;
}

EntityPtr Scene::get_first() const { return _update.first() ? _update.first()->self() : nullptr; }

int32_t Scene::get_layers() const { return static_cast<int32_t>(_layerList.size()); }

const EntityList* Scene::entitiesForType(const std::string& type) const { return typeList(type); }

EntityPtr Scene::classFirst(const std::function<bool(const Entity&)>& isInstance) const {
    for (Entity* e : _update)
        if (!isInstance || isInstance(*e)) return e->self();
    return nullptr;
}

EntityPtr Scene::layerFirst(int32_t layer) const {
    EntityList* list = layerList(layer);
    return list && list->first() ? list->first()->self() : nullptr;
}

EntityPtr Scene::layerLast(int32_t layer) const {
    EntityList* list = layerList(layer);
    return list && list->last() ? list->last()->self() : nullptr;
}

// The last entity of the layer at the back of _layerList; get_nearest takes the first entity of
// the front layer.
EntityPtr Scene::get_farthest() const {
    if (_layerList.empty()) return nullptr;
    return layerLast(_layerList.back());
}

EntityPtr Scene::get_nearest() const {
    if (_layerList.empty()) return nullptr;
    return layerFirst(_layerList.front());
}

int32_t Scene::get_layerFarthest() const { return _layerList.empty() ? 0 : _layerList.back(); }
int32_t Scene::get_layerNearest() const { return _layerList.empty() ? 0 : _layerList.front(); }
int32_t Scene::get_uniqueTypes() const { return static_cast<int32_t>(_types.size()); }

void Scene::getType(const std::string& type, std::vector<EntityPtr>& into) const {
    if (EntityList* list = typeList(type))
        for (Entity* e : *list) into.push_back(e->self());
}

void Scene::getLayer(int32_t layer, std::vector<EntityPtr>& into) const {
    if (EntityList* list = layerList(layer))
        for (Entity* e : *list) into.push_back(e->self());
}

void Scene::getAll(std::vector<EntityPtr>& into) const {
    for (Entity* e : _update) into.push_back(e->self());
}

// Only entities applied by updateLists with a non-empty name are registered, and a later entity
// with the same name takes its place in the map.
EntityPtr Scene::getInstance(const std::string& name) const {
    auto it = _entityNames.find(name);
    return it == _entityNames.end() ? nullptr : it->second->self();
}

// ---- List maintenance ----

void Scene::updateLists(bool shouldAdd) {
    // Applies the queued changes in a fixed order: removals, then adds (only when shouldAdd), then
    // recycling, so a recycled entity is already out of the scene when it is chained.
    if (!_remove.empty()) {
        // Removed hooks may queue more removals: the length is re-read on every pass.
        for (size_t i = 0; i < _remove.size(); ++i) {
            EntityPtr e = _remove[i];
            // An entity in no scene cancels its own queued add, so a remove queued after an add in
            // the same frame keeps it out; an entity in another scene is ignored.
            if (!e->_scene) {
                auto it = std::find(_add.begin(), _add.end(), e);
                if (it != _add.end()) _add.erase(it);
                continue;
            }
            if (e->_scene != this) continue;
            // The removed hook runs while _scene still points here, before the entity leaves any
            // list.
            e->removed();
            e->_scene = nullptr;
            removeUpdate(e.get());
            removeRender(e.get());
            if (!e->_type.empty()) removeType(e.get());
            if (!e->_name.empty()) unregisterName(e.get());
            // Tweens are cleared only for entities with autoClear set.
            if (e->autoClear && e->get_hasTween()) e->clearTweens();
        }
        _remove.clear();
    }
    if (shouldAdd && !_add.empty()) {
        for (size_t i = 0; i < _add.size(); ++i) {
            EntityPtr e = _add[i];
            // An entity already in a scene, this one included, is skipped, so adding it twice
            // makes it join once.
            if (e->_scene) continue;
            e->_scene = this;
            addUpdate(e.get());
            addRender(e.get());
            if (!e->_type.empty()) addType(e.get());
            if (!e->_name.empty()) registerName(e.get());
            // added runs last, once the entity is already in its update, render, type and name
            // lists.
            e->added();
        }
        _add.clear();
    }
    if (!_recycle.empty()) {
        for (size_t i = 0; i < _recycle.size(); ++i) {
            EntityPtr e = _recycle[i];
            // The flag keeps an entity recycled twice from being chained twice.
            if (e->_scene || e->_recycled) continue;
            // Pushes onto the front of the class's chain, so the entity recycled last is reused
            // first.
            EntityPtr& head = _recycled[e->_class];
            e->_recycleNext = head;
            e->_recycled = true;
            head = e;
        }
        _recycle.clear();
    }
}

void Scene::addUpdate(Entity* e) {
    if (!e) return;
    // Re-adding an entity already in the list first removes it, which also dirties the order, so
    // the entity moves to the end and its class is not counted twice.
    if (_update.contains(e)) removeUpdate(e);
    _update.add(e);
    if (!_orderDirty) {
        // While the order is clean, the entity is appended in place: the vector grows by one null
        // and the entity takes the first tail slot, so WALK_AHEAD nulls still follow _updateCount.
        _updateOrder.push_back(nullptr);
        _updateOrder[_updateCount++] = e;
    }
    ++_classCount[e->_class];
}

void Scene::removeUpdate(Entity* e) {
    if (!_update.contains(e)) return;
    --_classCount[e->_class];
    // During an update walk, the strong reference in _graveyard keeps the entity alive until the
    // walk ends, even when the scene held its last owner.
    if (_walking > 0) _graveyard.push_back(e->self());
    _update.remove(e);
    _orderDirty = true;
}

EntityList* Scene::layerList(int32_t layer) const {
    auto it = _layers.find(layer);
    return it == _layers.end() ? nullptr : it->second.get();
}

EntityList* Scene::typeList(const std::string& type) const {
    auto it = _types.find(type);
    return it == _types.end() ? nullptr : it->second.get();
}

// Reuses a spare list of the same kind, searching from the one stored most recently; a new list is
// made only when none fits.
std::unique_ptr<EntityList> Scene::takeList(EntityList::Kind kind) {
    for (size_t i = _spare.size(); i-- > 0;) {
        if (_spare[i]->kind() == kind) {
            std::unique_ptr<EntityList> list = std::move(_spare[i]);
            _spare.erase(_spare.begin() + static_cast<std::ptrdiff_t>(i));
            return list;
        }
    }
    return std::make_unique<EntityList>(kind);
}

void Scene::addRender(Entity* e) {
    if (!e) return;
    EntityList* list = layerList(e->_layer);
    if (!list) {
        const int32_t layer = e->_layer;
        // A new layer gets a list and is inserted into _layerList in layerSort order, so render
        // walks the layers sorted.
        list = (_layers[layer] = takeList(EntityList::RENDER)).get();
        if (_layerList.empty())
            _layerList.push_back(layer);
        else
            CGR::insertSortedKey(_layerList, layer,
                                 [this](int32_t a, int32_t b) { return layerSort(a, b); });
    }
    list->add(e);
}

void Scene::removeRender(Entity* e) {
    if (!e) return;
    auto it = _layers.find(e->_layer);
    if (it == _layers.end()) return;
    EntityList& list = *it->second;
    list.remove(e);
    if (list.empty()) {
        auto pos = std::find(_layerList.begin(), _layerList.end(), e->_layer);
        if (pos != _layerList.end()) _layerList.erase(pos);
        // A walk may still be on this list (a render hook that moved its entity): keep it.
        _spare.push_back(std::move(it->second));
        _layers.erase(it);
    }
}

void Scene::addType(Entity* e) {
    if (!e) return;
    // operator[] makes an empty slot for a type not seen yet, which is then filled with a spare
    // list or a new one.
    auto& slot = _types[e->_type];
    if (!slot) slot = takeList(EntityList::TYPE);
    slot->push(e);
}

void Scene::removeType(Entity* e) {
    if (!e) return;
    auto it = _types.find(e->_type);
    if (it == _types.end()) return;
    EntityList& list = *it->second;
    list.remove(e);
    if (list.empty()) {
        _spare.push_back(std::move(it->second));
        _types.erase(it);
    }
}

void Scene::registerName(Entity* e) {
    if (e) _entityNames[e->_name] = e;
}

void Scene::unregisterName(Entity* e) {
    if (e) _entityNames.erase(e->_name);
}

// ---- Distances ----

double Scene::squareRects(double x1, double y1, double w1, double h1, double x2, double y2,
                          double w2, double h2) {
    // Squared gap between two rectangles: 0 when they overlap, the squared gap on one axis when
    // they overlap on the other, and otherwise the squared corner distance. For example,
    // (0,0,10,10) against (13,14,5,5) gives dx = 10 - 13 = -3 and dy = 10 - 14 = -4, so 25.
    if (x1 < x2 + w2 && x2 < x1 + w1) {
        if (y1 < y2 + h2 && y2 < y1 + h1) return 0;
        if (y1 > y2) return (y1 - (y2 + h2)) * (y1 - (y2 + h2));
        return (y2 - (y1 + h1)) * (y2 - (y1 + h1));
    }
    if (y1 < y2 + h2 && y2 < y1 + h1) {
        if (x1 > x2) return (x1 - (x2 + w2)) * (x1 - (x2 + w2));
        return (x2 - (x1 + w1)) * (x2 - (x1 + w1));
    }
    double dx = x1 > x2 ? x1 - (x2 + w2) : (x1 + w1) - x2;
    double dy = y1 > y2 ? y1 - (y2 + h2) : (y1 + h1) - y2;
    return dx * dx + dy * dy;
}

// Works like squareRects with a point, but the rectangle's edges count as inside. For example,
// (0,0) against (3,4,2,2) gives dx = -3 and dy = -4, so 25.
double Scene::squarePointRect(double px, double py, double rx, double ry, double rw, double rh) {
    if (px >= rx && px <= rx + rw) {
        if (py >= ry && py <= ry + rh) return 0;
        if (py > ry) return (py - (ry + rh)) * (py - (ry + rh));
        return (ry - py) * (ry - py);
    }
    if (py >= ry && py <= ry + rh) {
        if (px > rx) return (px - (rx + rw)) * (px - (rx + rw));
        return (rx - px) * (rx - px);
    }
    double dx = px > rx ? px - (rx + rw) : px - rx;
    double dy = py > ry ? py - (ry + rh) : py - ry;
    return dx * dx + dy * dy;
}

} // namespace cg
