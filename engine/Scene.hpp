#pragma once
// A world of entities: the update list, one render list per layer, one type list per collision
// type, named entities, per-class counts and recycled instances. Every membership change is
// queued and applied by updateLists(), so nothing joins or leaves while the scene walks a list.
//
// updateLists(additions) applies, in order: the queued removals (removed() runs while the entity
// is still in every list; removals queued by removed() are applied in the same pass), the queued
// additions when the flag is set (added() runs last; additions queued by added() join in the same
// pass), and the queued recycles.
//
// Order: a lower layer number is drawn in front; layers are drawn from the highest number to the
// lowest. A layer's head is drawn first (behind its layer-mates) and members join at the tail, so
// later members cover earlier ones. Type lists put the newest member first.
//
// Ownership: the scene keeps its members (and its recycled entities) alive; an entity's scene is
// a raw back pointer cleared when it leaves or when the scene is destroyed. Queries return shared
// pointers; the raw pointers handed out by the lists are valid while the entity stays a member.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Entity.hpp"
#include "engine/Fwd.hpp"
#include "engine/Tweener.hpp"
#include "platform/geom/Point.hpp"

namespace cg {

class Scene : public Tweener {
public:
    Scene();
    ~Scene() override;

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The engine renders the scene only while visible.
    bool visible = true;
    // The view offset; CGR::camera is this same object while the scene is current.
    std::shared_ptr<fw::Point> camera;
    // The display object the engine shows for this scene; receives the tile batches.
    std::shared_ptr<fw::Sprite> sprite;

    // ---- Hooks (empty here) ----
    // Runs the members: each active entity's tweens (when it has any) then its update, then
    // every listed entity's active graphic. Subclasses that override it call it.
    void update() override;
    // The scene became current: set it up here (add its entities). Runs again each time it
    // becomes current again (after a scene pushed over it is popped).
    virtual void begin();
    // The scene stops being current (replaced, or covered by a pushed scene); its entities stay.
    virtual void end();
    // The window came to the foreground (after the engine's own focusGained).
    virtual void focusGained();
    // The window went to the background (after the engine's own focusLost).
    virtual void focusLost();

    // ---- Layers and rendering ----
    // Shows or hides a whole layer; a hidden layer is not drawn, its entities still update.
    virtual void showLayer(int32_t layer, bool show = true);
    // Whether the layer is shown (every layer is, until showLayer hides it).
    virtual bool layerVisible(int32_t layer) const;
    // b - a without overflow: keeps the layer list descending.
    virtual int32_t layerSort(int32_t a, int32_t b) const;
    // Draws the shown layers, highest number first, each from head to tail.
    virtual void render();
    // The pointer in world coordinates: the screen's mouse position plus the camera.
    virtual int32_t get_mouseX() const;
    virtual int32_t get_mouseY() const;
    // Reorder a member within its layer at once; false (and nothing) for a non-member.
    virtual bool bringToFront(Entity* e);   // to the head: drawn first
    virtual bool sendToBack(Entity* e);     // to the tail: drawn last, on top
    virtual bool bringForward(Entity* e);   // membership only
    virtual bool sendBackward(Entity* e);   // membership only
    virtual bool isAtFront(const Entity* e) const;  // the head of its layer: drawn first
    virtual bool isAtBack(const Entity* e) const;   // the tail of its layer: drawn last

    // ---- Queued membership changes (null entities are ignored) ----
    // Queues the entity to join at the next updateLists (the start of the next step); returns it.
    virtual EntityPtr add(const EntityPtr& e);
    // Queues the entity to leave at the next updateLists; returns it.
    virtual EntityPtr remove(const EntityPtr& e);
    // Queues every member to leave.
    virtual void removeAll();
    // add for each entity of the list.
    virtual void addList(const std::vector<EntityPtr>& list);
    // remove for each entity of the list.
    virtual void removeList(const std::vector<EntityPtr>& list);
    // A new inactive entity at (x, y) on the layer showing the graphic.
    virtual EntityPtr addGraphic(const GraphicPtr& graphic, int32_t layer = 0, double x = 0,
                                 double y = 0);
    // A new invisible, inactive entity at (x, y) with the mask and type.
    virtual EntityPtr addMask(const MaskPtr& mask, const std::string& type = "", int32_t x = 0,
                              int32_t y = 0);
    // The head of the class's recycled chain (unchanged), else a new instance made by the
    // factory registered for the class name (Entity::registerClass) with the given constructor
    // arguments; queued for adding when addToScene is set. Throws fw::Error for an unregistered
    // class name when a new instance is needed.
    virtual EntityPtr create(const std::string& className, bool addToScene = true);
    virtual EntityPtr create(const std::string& className, bool addToScene, double x, double y,
                             GraphicPtr graphic = nullptr, MaskPtr mask = nullptr);
    // Typed form: the recycled head of the class when it is a T, else make() builds one.
    template <class T>
    std::shared_ptr<T> create(const std::string& className, bool addToScene,
                              const std::function<std::shared_ptr<T>()>& make);
    // Queues the entity for recycling and for removal; returns it.
    virtual EntityPtr recycle(const EntityPtr& e);
    // Drops the recycled entities of the class, which create then no longer reuses.
    virtual void clearRecycled(const std::string& className);
    // clearRecycled for every class.
    virtual void clearRecycledAll();

    // ---- Collision queries (members only; positions through the entities' getters) ----
    // The first collidable entity of the type (newest first) whose mask touches the rectangle,
    // or null.
    virtual EntityPtr collideRect(const std::string& type, double rX, double rY, double rWidth,
                                  double rHeight);
    // The hit with the smallest layer; the earliest in the type list among equals.
    virtual EntityPtr collidePoint(const std::string& type, double pX, double pY);
    // The first entity met walking from (fromX, fromY) to (toX, toY) in steps of `precision`;
    // `p`, when given, receives the last free position.
    virtual EntityPtr collideLine(const std::string& type, int32_t fromX, int32_t fromY,
                                  int32_t toX, int32_t toY, int32_t precision = 1,
                                  fw::Point* p = nullptr);
    // Appends every collidable entity of the type whose mask touches the rectangle to `into`.
    virtual void collideRectInto(const std::string& type, double rX, double rY, double rWidth,
                                 double rHeight, std::vector<EntityPtr>& into);
    // Entities whose position lies strictly inside the circle (collidable not tested).
    virtual void collideCircleInto(const std::string& type, double circleX, double circleY,
                                   double radius, std::vector<EntityPtr>& into);
    // Appends every collidable entity of the type whose mask holds the point to `into`.
    virtual void collidePointInto(const std::string& type, double pX, double pY,
                                  std::vector<EntityPtr>& into);

    // ---- Nearest queries (squared distances; the earliest wins ties) ----
    // The entity of the type whose hit box is nearest the rectangle, or null when there is none.
    virtual EntityPtr nearestToRect(const std::string& type, double x, double y, double width,
                                    double height);
    // The entity of the type nearest e, by hit boxes or by positions (e itself, when it is of the
    // type).
    virtual EntityPtr nearestToEntity(const std::string& type, const Entity& e,
                                      bool useHitboxes = false);
    // With useHitboxes the class is not considered; without it only instances for which
    // isInstance is true are candidates.
    virtual EntityPtr nearestToClass(const std::string& type, const Entity& e,
                                     const std::function<bool(const Entity&)>& isInstance,
                                     bool useHitboxes = false);
    template <class T>
    EntityPtr nearestToClass(const std::string& type, const Entity& e, bool useHitboxes = false) {
        return nearestToClass(type, e, isA<T>, useHitboxes);
    }
    // The entity of the type nearest the point: by hit boxes, or by positions.
    virtual EntityPtr nearestToPoint(const std::string& type, double x, double y,
                                     bool useHitboxes = false);

    // ---- Counts and lookups ----
    virtual int32_t get_count() const;  // the members
    virtual int32_t typeCount(const std::string& type) const;  // the members of the type
    // The members whose class name (Entity::_class) is className.
    virtual int32_t classCount(const std::string& className) const;
    virtual int32_t layerCount(int32_t layer) const;  // the members on the layer
    virtual EntityPtr get_first() const;  // the first member in update order, or null
    virtual int32_t get_layers() const;  // the number of layers that have members
    // The scene's own list (not a copy), or null.
    virtual const EntityList* entitiesForType(const std::string& type) const;
    // The first member in update order for which isInstance is true (any member when it is
    // empty), or null.
    virtual EntityPtr classFirst(const std::function<bool(const Entity&)>& isInstance) const;
    // The first member that is a T, or null.
    template <class T>
    std::shared_ptr<T> classFirst() const {
        return std::static_pointer_cast<T>(classFirst(isA<T>));
    }
    virtual EntityPtr layerFirst(int32_t layer) const;  // the head of the layer (drawn first), or null
    virtual EntityPtr layerLast(int32_t layer) const;   // the tail of the layer (drawn last), or null
    // The last entity of the lowest-numbered layer: the last drawn. Null without members.
    virtual EntityPtr get_farthest() const;
    // The first entity of the highest-numbered layer: the first drawn. Null without members.
    virtual EntityPtr get_nearest() const;
    // The lowest layer number in use (0 without members).
    virtual int32_t get_layerFarthest() const;
    // The highest layer number in use (0 without members).
    virtual int32_t get_layerNearest() const;
    virtual int32_t get_uniqueTypes() const;  // the number of collision types in use
    // Appends the members of the type to `into`, newest first.
    virtual void getType(const std::string& type, std::vector<EntityPtr>& into) const;
    // Members that are instances of T (or of a subclass), in update order.
    template <class T, class U>
    void getClass(std::vector<std::shared_ptr<U>>& into) const {
        for (Entity* e : _update)
            if (auto t = std::dynamic_pointer_cast<T>(e->self())) into.push_back(t);
    }
    virtual void getLayer(int32_t layer, std::vector<EntityPtr>& into) const;
    // Appends every member to `into`, in update order.
    virtual void getAll(std::vector<EntityPtr>& into) const;
    // The member registered under the name (Entity::set_name), or null.
    virtual EntityPtr getInstance(const std::string& name) const;

    // ---- List maintenance (used by updateLists and by the entity's setters) ----
    // Applies the queued changes (see the class's comment); the engine calls it around each step.
    virtual void updateLists(bool shouldAdd = true);
    // The entity joins (leaves) the update list.
    virtual void addUpdate(Entity* e);
    virtual void removeUpdate(Entity* e);
    // The entity joins (leaves) the render list of its layer.
    virtual void addRender(Entity* e);
    virtual void removeRender(Entity* e);
    // The entity joins (leaves) the list of its collision type.
    virtual void addType(Entity* e);
    virtual void removeType(Entity* e);
    // The entity's name is registered for getInstance (or forgotten).
    virtual void registerName(Entity* e);
    virtual void unregisterName(Entity* e);

    // Squared distance between two rectangles (0 when they overlap or touch).
    static double squareRects(double x1, double y1, double w1, double h1, double x2, double y2,
                              double w2, double h2);
    // Squared distance from a point to a rectangle (0 inside, edges included).
    static double squarePointRect(double px, double py, double rx, double ry, double rw,
                                  double rh);

    // Read-only views for tools and tests.
    const std::vector<int32_t>& get_layerList() const { return _layerList; }
    std::map<int32_t, bool> _layerDisplay;  // showLayer's choices; a layer not listed is shown

    // Whether the entity is a T (or of a subclass).
    template <class T>
    static bool isA(const Entity& e) {
        if constexpr (std::is_base_of_v<T, Entity>) {
            return true;
        } else {
            return dynamic_cast<const T*>(&e) != nullptr;
        }
    }

private:
    EntityList* layerList(int32_t layer) const;
    // Draws a layer's members from head to tail over its packed array.
    void renderList(EntityList& list);
    // Where an entity's walk fields begin (see Entity).
    static constexpr size_t entityWalkFields();
    EntityList* typeList(const std::string& type) const;
    std::unique_ptr<EntityList> takeList(EntityList::Kind kind);
    EntityPtr takeRecycled(const std::string& className);
    EntityPtr finishCreate(EntityPtr e, bool addToScene);
    EntityPtr collideLineWalk(const std::string& type, int32_t fromX, int32_t fromY,
                              int32_t toX, int32_t toY, int32_t precision, fw::Point* p);
    template <class Measure, class Accept>
    EntityPtr nearestBy(const std::string& type, Measure measure, Accept accept) const;

    std::vector<EntityPtr> _add;
    std::vector<EntityPtr> _remove;
    std::vector<EntityPtr> _recycle;
    EntityList _update{EntityList::UPDATE};
    std::vector<int32_t> _layerList;
    std::map<int32_t, std::unique_ptr<EntityList>> _layers;
    std::map<std::string, int32_t> _classCount;
    std::map<std::string, std::unique_ptr<EntityList>> _types;
    std::map<std::string, EntityPtr> _recycled;
    std::map<std::string, Entity*> _entityNames;
    // The update list as an array for the per-step walk; rebuilt after removals. Its first
    // _updateCount entries are the members, then come as many nulls as the walk looks ahead, so
    // that it can ask for the entity a few places on without testing for the end.
    std::vector<Entity*> _updateOrder;
    size_t _updateCount = 0;
    bool _orderDirty = true;
    int _walking = 0;
    std::vector<EntityPtr> _graveyard;
    // Emptied lists, kept for reuse (a walk may still be on one when it empties).
    std::vector<std::unique_ptr<EntityList>> _spare;
};

template <class T>
std::shared_ptr<T> Scene::create(const std::string& className, bool addToScene,
                                 const std::function<std::shared_ptr<T>()>& make) {
    EntityPtr head;
    auto it = _recycled.find(className);
    if (it != _recycled.end() && std::dynamic_pointer_cast<T>(it->second))
        head = takeRecycled(className);
    std::shared_ptr<T> e = head ? std::static_pointer_cast<T>(head) : make();
    if (addToScene) add(e);
    return e;
}

} // namespace cg
