#pragma once
// The engine's game object: a position with an integer hit box, a collision type, a render layer,
// an optional instance name, one Graphic to draw and an optional Mask for exact collision. It
// belongs to at most one Scene, which updates and draws it. Game objects derive from it.
//
// Ownership: entities are always held by std::shared_ptr (Scene::add and the collision queries
// rely on it). A scene keeps its members alive; the entity's scene is a raw back pointer that the
// scene sets and clears. The entity holds its graphic and mask by shared_ptr and owns HITBOX.
//
// Positions: `x` and `y` are the stored position. get_x()/get_y() add the current camera
// (CGR::camera) while followCamera is set; every operation that reads a position goes through
// them, and the collision queries leave the stored position unchanged. Units are pixels; angles
// are degrees counter-clockwise on the y-down screen (90 moves up).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Fwd.hpp"
#include "engine/Graphic.hpp"
#include "engine/Mask.hpp"
#include "engine/Tweener.hpp"

namespace cg {

class EntityList;

// A link of an entity in one of a scene's lists; managed by EntityList only.
struct EntityLink {
    Entity* prev = nullptr;
    Entity* next = nullptr;
    EntityList* owner = nullptr;
};

class Entity : public Tweener, public std::enable_shared_from_this<Entity> {
public:
    explicit Entity(double x = 0, double y = 0, GraphicPtr graphic = nullptr,
                    MaskPtr mask = nullptr);
    ~Entity() override;

    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    // The shared marker entity that stands for "no parent" in masks. Made on first use; never
    // added to a scene.
    static Entity* get_EMPTY();

    // Registers how to build an entity class by name (Scene::create). "Entity" is registered by
    // default. The factory receives the constructor arguments (x, y, graphic, mask).
    using Factory = std::function<EntityPtr(double x, double y, GraphicPtr graphic, MaskPtr mask)>;
    static void registerClass(const std::string& className, Factory factory);
    // The factory for a name, or an empty function.
    static Factory factoryFor(const std::string& className);

    // The owning pointer of this entity. Throws std::bad_weak_ptr when it is not shared-owned.
    EntityPtr self();

    // The entity's own hit box as a plain mask, attached to this entity.
    Mask HITBOX;
    // Software-path target instead of CGR::buffer, when set.
    std::shared_ptr<fw::BitmapData> renderTarget;

    // The most-derived class name ("Entity" here); subclasses set `_class` in their constructor.
    const std::string& get_class() const { return _class; }
    std::string toString() const { return _class; }

    virtual double get_x() const;
    virtual double set_x(double value);
    virtual double get_y() const;
    virtual double set_y(double value);

    // Hooks: the scene calls added() after the entity joined it and removed() while it leaves
    // (still a member then).
    void update() override;
    virtual void added();
    virtual void removed();
    // Draws the graphic (the scene tests `visible` first).
    virtual void render();

    // ---- Collision (x, y: the position at which this entity is tested) ----
    // The first collidable entity of the type, other than this one, that collides; or null.
    virtual EntityPtr collide(const std::string& type, double x, double y);
    // The first hit over the types, in order; null for none.
    virtual EntityPtr collideTypes(const SolidType& types, double x, double y);
    // e when both are collidable and they collide (e may be this entity); else null.
    virtual EntityPtr collideWith(const EntityPtr& e, double x, double y);
    // Inclusive box test against a rectangle, then the mask. Ignores collidable.
    virtual bool collideRect(double x, double y, double rX, double rY, double rWidth,
                             double rHeight);
    // Half-open box test against a point, then the mask. Ignores collidable.
    virtual bool collidePoint(double x, double y, double pX, double pY);
    // Appends every colliding entity of the type, in list order.
    virtual void collideInto(const std::string& type, double x, double y,
                             std::vector<EntityPtr>& into);
    virtual void collideTypesInto(const std::vector<std::string>& types, double x, double y,
                                  std::vector<EntityPtr>& into);

    // ---- Read-only properties ----
    virtual bool get_onCamera();
    virtual Scene* get_world() const { return _scene; }
    virtual Scene* get_scene() const { return _scene; }
    virtual double get_halfWidth() const { return width / 2.0; }
    virtual double get_halfHeight() const { return height / 2.0; }
    virtual double get_centerX() const { return get_x() - originX + width / 2.0; }
    virtual double get_centerY() const { return get_y() - originY + height / 2.0; }
    virtual double get_left() const { return get_x() - originX; }
    virtual double get_right() const { return get_x() - originX + width; }
    virtual double get_top() const { return get_y() - originY; }
    virtual double get_bottom() const { return get_y() - originY + height; }

    // ---- Properties that re-file the entity in its scene ----
    virtual int32_t get_layer() const { return _layer; }
    virtual int32_t set_layer(int32_t value);
    virtual const std::string& get_type() const { return _type; }
    virtual const std::string& set_type(const std::string& value);
    virtual const MaskPtr& get_mask() const { return _mask; }
    // Detaches the old mask and attaches the new one (which may size the hit box).
    virtual const MaskPtr& set_mask(const MaskPtr& value);
    virtual const GraphicPtr& get_graphic() const { return _graphic; }
    virtual const GraphicPtr& set_graphic(const GraphicPtr& value);
    virtual const std::string& get_name() const { return _name; }
    virtual const std::string& set_name(const std::string& value);

    // Adds a graphic beside the current one, building a Graphiclist when needed. Returns g.
    virtual GraphicPtr addGraphic(const GraphicPtr& g);
    virtual void setHitbox(int32_t width = 0, int32_t height = 0, int32_t originX = 0,
                           int32_t originY = 0);
    // Hit box from an object's width and height (and originX/originY, or -x/-y), read by name.
    virtual void setHitboxTo(const fw::Reflective& o);
    // Hit box from a value record with the same fields.
    virtual void setHitboxTo(const fw::Value& o);
    virtual void setOrigin(int32_t x = 0, int32_t y = 0);
    virtual void centerOrigin();
    virtual double distanceFrom(const Entity& e, bool useHitboxes = false) const;
    virtual double distanceToPoint(double px, double py, bool useHitbox = false) const;
    virtual double distanceToRect(double rx, double ry, double rwidth, double rheight) const;

    // ---- Movement ----
    // Moves by whole pixels, carrying fractions (floor(v + 0.5)); with solid types, stops at
    // them when moveCollideX/Y agree.
    virtual void moveBy(double x, double y, const SolidType& solidType = {}, bool sweep = false);
    virtual void moveTo(double x, double y, const SolidType& solidType = {}, bool sweep = false);
    virtual void moveTowards(double x, double y, double amount, const SolidType& solidType = {},
                             bool sweep = false);
    virtual void moveAtAngle(double angle, double amount, const SolidType& solidType = {},
                             bool sweep = false);
    // Whether touching e stops the movement on that axis; true here.
    virtual bool moveCollideX(Entity& e);
    virtual bool moveCollideY(Entity& e);
    virtual void clampHorizontal(double left, double right, double padding = 0);
    virtual void clampVertical(double top, double bottom, double padding = 0);
    virtual void centerGraphicInRect();

    // Movement remainders of moveBy, in [-0.5, 0.5).
    double get_moveX() const { return _moveX; }
    double get_moveY() const { return _moveY; }

protected:
    std::string _class = "Entity";

private:
    friend class Scene;
    friend class EntityList;

    // The box test against e, with this entity at its current (probe) position.
    bool boxHits(const Entity& e) const;
    // The mask stage after a passed box test.
    bool maskHits(Entity& e);

    // Links in the scene's update list (which keeps the entity alive), layer list and type
    // list: the walks go over arrays, so only membership changes read them.
    EntityLink _links[3];
    std::string _type;
    std::string _name;
    EntityPtr _recycleNext;
    bool _recycled = false;
    double _moveX = 0;
    double _moveY = 0;
    EntityPtr _keepAlive;
    // The collision tests read the mask with the box and position below.
    MaskPtr _mask;

public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t originX = 0;
    int32_t originY = 0;

private:
    // Read for every entity by the scene's update and render walks (with the bases' first line:
    // vtable pointer, active, tween list). They close the object so that they share a cache line
    // with the first fields of a subclass, which its update reads in the same walk.
    GraphicPtr _graphic;
    Scene* _scene = nullptr;
    int32_t _layer = 0;

public:
    bool visible = true;
    bool collidable = true;
    bool followCamera = false;
    double x = 0;
    double y = 0;
};

// An intrusive list of entities, one of a scene's member lists. add() appends at the tail and
// push() prepends at the head; remove() is constant time. An entity is in at most one list of a
// kind (update, render, type). An update-kind list keeps its members alive.
//
// Walking: iteration reads the next link before it hands out the current entity, and
// EntityList::walk() keeps going correctly when the callback removes entities of this list
// (including the next one).
class EntityList {
public:
    enum Kind { UPDATE = 0, RENDER = 1, TYPE = 2 };

    explicit EntityList(Kind kind) : _kind(kind) {}
    ~EntityList();
    EntityList(const EntityList&) = delete;
    EntityList& operator=(const EntityList&) = delete;

    void add(Entity* e);
    void push(Entity* e);
    // False when e is not in this list.
    bool remove(Entity* e);
    bool contains(const Entity* e) const { return e && e->_links[_kind].owner == this; }
    // Removes every entity.
    void clear();

    Kind kind() const { return _kind; }
    Entity* first() const { return _head; }
    Entity* last() const { return _tail; }
    int32_t get_length() const { return _length; }
    bool empty() const { return _length == 0; }
    Entity* nextOf(const Entity* e) const { return e->_links[_kind].next; }

    // Calls f(entity) for each entity from head to tail, surviving removals made by f (the
    // entity after the current one is re-read when f removes it). When f returns bool, the walk
    // stops at the first true and returns that entity; otherwise it returns null.
    template <class F>
    Entity* walk(F&& f) {
        if (_depth >= MAX_WALKS) {
            // Too deeply nested to track: plain walk, the list must not change.
            for (Entity* e = _head; e;) {
                Entity* next = e->_links[_kind].next;
                if constexpr (std::is_same_v<std::invoke_result_t<F&, Entity&>, bool>) {
                    if (f(*e)) return e;
                } else {
                    f(*e);
                }
                e = next;
            }
            return nullptr;
        }
        WalkSlot slot(*this);
        for (Entity* e = _head; e; e = _cursors[slot.index]) {
            _cursors[slot.index] = e->_links[_kind].next;
            if constexpr (std::is_same_v<std::invoke_result_t<F&, Entity&>, bool>) {
                if (f(*e)) return e;
            } else {
                f(*e);
            }
        }
        return nullptr;
    }

    class iterator {
    public:
        iterator(Entity* e, Kind kind) : _e(e), _kind(kind) {}
        Entity* operator*() const { return _e; }
        iterator& operator++() {
            _e = _e->_links[_kind].next;
            return *this;
        }
        bool operator!=(const iterator& o) const { return _e != o._e; }
        bool operator==(const iterator& o) const { return _e == o._e; }

    private:
        Entity* _e;
        Kind _kind;
    };
    // Plain iteration: the list must not change during it.
    iterator begin() const { return iterator(_head, _kind); }
    iterator end() const { return iterator(nullptr, _kind); }

private:
    static constexpr int MAX_WALKS = 8;
    struct WalkSlot {
        explicit WalkSlot(EntityList& l) : list(l), index(l._depth++) {}
        ~WalkSlot() { --list._depth; }
        WalkSlot(const WalkSlot&) = delete;
        WalkSlot& operator=(const WalkSlot&) = delete;
        EntityList& list;
        int index;
    };

    friend class Scene;

    void unlink(Entity* e);

    // Continues the walk held in the slot: the cursor names the next entity (null at the end).
    template <class F>
    void walkFrom(int slot, F&& f) {
        for (Entity* e = _cursors[slot]; e; e = _cursors[slot]) {
            _cursors[slot] = e->_links[_kind].next;
            f(*e);
        }
    }

    Kind _kind;
    Entity* _head = nullptr;
    Entity* _tail = nullptr;
    int32_t _length = 0;
    // Counts every change of membership or order: a copy of the list made at one count is
    // exact while the count stays the same.
    uint64_t _version = 1;
    // A render list's members in order as a packed array, then a few null entries, for the
    // scene's render walk: remade by the scene when the version has moved. The graphic is only a
    // hint of what to ask for ahead.
    struct Record {
        Entity* entity;
        Graphic* graphic;
    };
    std::vector<Record> _records;
    uint64_t _recordsVersion = 0;
    // The next entity of each walk in progress, kept right when entities are removed.
    Entity* _cursors[MAX_WALKS] = {};
    int _depth = 0;
};

} // namespace cg
