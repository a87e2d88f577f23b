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
    Entity* prev = nullptr;        // toward the head
    Entity* next = nullptr;        // toward the tail
    EntityList* owner = nullptr;   // the list, or null outside any
};

class Entity : public Tweener, public std::enable_shared_from_this<Entity> {
public:
    // At (x, y), showing the graphic and colliding through the mask (each may be null). Make it
    // with std::make_shared.
    explicit Entity(double x = 0, double y = 0, GraphicPtr graphic = nullptr,
                    MaskPtr mask = nullptr);
    ~Entity() override;

    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // The properties by name: x, y, visible, collidable, followCamera, the hit box (width, height,
    // originX, originY), layer, type, name, and read only halfWidth, halfHeight, centerX, centerY,
    // left, right, top, bottom, onCamera.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    // The shared marker entity that stands for "no parent" in masks. Made on first use; never
    // added to a scene.
    static Entity* get_EMPTY();

    // Registers how to build an entity class by name (Scene::create). "Entity" is registered by
    // default. The factory receives the constructor arguments (x, y, graphic, mask).
    using Factory = std::function<EntityPtr(double x, double y, GraphicPtr graphic, MaskPtr mask)>;
    // Registers the factory under the class name, replacing any earlier one.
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
    std::string toString() const { return _class; }  // the class name

    // The position: the stored x and y, plus the camera while followCamera is set. Setting
    // stores the value as it is.
    virtual double get_x() const;
    virtual double set_x(double value);
    virtual double get_y() const;
    virtual double set_y(double value);

    // Each step while the entity is in the current scene and active (after its tweens). Empty
    // here: game objects move and react in their override.
    void update() override;
    // The entity joined a scene (it is a member now).
    virtual void added();
    // The entity leaves its scene (still a member while this runs).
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
    // collideInto for each of the types, in order.
    virtual void collideTypesInto(const std::vector<std::string>& types, double x, double y,
                                  std::vector<EntityPtr>& into);

    // ---- Read-only properties ----
    // Whether the hit box overlaps the screen's rectangle at the scene's camera; false outside a
    // scene.
    virtual bool get_onCamera();
    // The scene it belongs to, or null.
    virtual Scene* get_world() const { return _scene; }
    virtual Scene* get_scene() const { return _scene; }  // the scene it belongs to, or null
    virtual double get_halfWidth() const { return width / 2.0; }  // half the hit box's size
    virtual double get_halfHeight() const { return height / 2.0; }
    // The hit box's centre.
    virtual double get_centerX() const { return get_x() - originX + width / 2.0; }
    virtual double get_centerY() const { return get_y() - originY + height / 2.0; }
    virtual double get_left() const { return get_x() - originX; }  // the hit box's left edge
    virtual double get_right() const { return get_x() - originX + width; }  // its right edge
    virtual double get_top() const { return get_y() - originY; }  // its top edge
    virtual double get_bottom() const { return get_y() - originY + height; }  // its bottom edge

    // ---- Properties that re-file the entity in its scene ----
    // The render layer: a lower number is drawn in front (0 by default).
    virtual int32_t get_layer() const { return _layer; }
    virtual int32_t set_layer(int32_t value);
    // The collision type that collide() and the scene's queries look for; empty for none.
    virtual const std::string& get_type() const { return _type; }
    virtual const std::string& set_type(const std::string& value);
    // The mask for exact collision, or null for the hit box alone.
    virtual const MaskPtr& get_mask() const { return _mask; }
    // Detaches the old mask and attaches the new one (which may size the hit box).
    virtual const MaskPtr& set_mask(const MaskPtr& value);
    // The graphic drawn at the entity's position, or null (shared, not copied).
    virtual const GraphicPtr& get_graphic() const { return _graphic; }
    virtual const GraphicPtr& set_graphic(const GraphicPtr& value);
    // The instance name the scene finds it by (Scene::getInstance); empty for none.
    virtual const std::string& get_name() const { return _name; }
    virtual const std::string& set_name(const std::string& value);

    // Adds a graphic beside the current one, building a Graphiclist when needed. Returns g.
    virtual GraphicPtr addGraphic(const GraphicPtr& g);
    // The hit box: its size, and the offset of its top left corner back from the position.
    virtual void setHitbox(int32_t width = 0, int32_t height = 0, int32_t originX = 0,
                           int32_t originY = 0);
    // Hit box from an object's width and height (and originX/originY, or -x/-y), read by name.
    virtual void setHitboxTo(const fw::Reflective& o);
    // Hit box from a value record with the same fields.
    virtual void setHitboxTo(const fw::Value& o);
    // The hit box's origin (its offset back from the position).
    virtual void setOrigin(int32_t x = 0, int32_t y = 0);
    // The origin to the middle of the hit box (whole pixels).
    virtual void centerOrigin();
    // To e: between the positions, or between the hit boxes (0 when they overlap).
    virtual double distanceFrom(const Entity& e, bool useHitboxes = false) const;
    // To a point: from the position, or from the hit box (0 inside it).
    virtual double distanceToPoint(double px, double py, bool useHitbox = false) const;
    // Between the hit box and the rectangle (0 when they overlap).
    virtual double distanceToRect(double rx, double ry, double rwidth, double rheight) const;

    // ---- Movement ----
    // Moves by whole pixels, carrying fractions (floor(v + 0.5)); with solid types, stops at
    // them when moveCollideX/Y agree. Each axis is tested once at its end, and stepped a pixel
    // at a time only when that hits, or always with `sweep` (so that nothing thin is jumped over).
    virtual void moveBy(double x, double y, const SolidType& solidType = {}, bool sweep = false);
    // moveBy to the point (x, y).
    virtual void moveTo(double x, double y, const SolidType& solidType = {}, bool sweep = false);
    // moveBy toward the point by at most `amount` pixels.
    virtual void moveTowards(double x, double y, double amount, const SolidType& solidType = {},
                             bool sweep = false);
    // moveBy `amount` pixels in the direction `angle` (engine degrees).
    virtual void moveAtAngle(double angle, double amount, const SolidType& solidType = {},
                             bool sweep = false);
    // Whether touching e stops the movement on that axis; true here.
    virtual bool moveCollideX(Entity& e);
    virtual bool moveCollideY(Entity& e);
    // Keeps the hit box between the two edges, `padding` inside them.
    virtual void clampHorizontal(double left, double right, double padding = 0);
    virtual void clampVertical(double top, double bottom, double padding = 0);  // the same, up and down
    // Moves the graphic's offset to the hit box's centre (no graphic: nothing).
    virtual void centerGraphicInRect();

    // Movement remainders of moveBy, in [-0.5, 0.5).
    double get_moveX() const { return _moveX; }
    double get_moveY() const { return _moveY; }

protected:
    std::string _class = "Entity";  // the class name: set it in a subclass's constructor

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
    // The hit box's size, in pixels.
    int32_t width = 0;
    int32_t height = 0;
    // The hit box's origin: its top left corner lies at the position minus the origin.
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
    bool visible = true;        // drawn (the scene skips it otherwise)
    bool collidable = true;     // found by collision queries and stopped by solids
    bool followCamera = false;  // the position is relative to the camera (a HUD element)
    // The stored position in pixels (see get_x for the camera).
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
    // Which of a scene's lists it is: each uses its own link in the entity.
    enum Kind { UPDATE = 0, RENDER = 1, TYPE = 2 };

    // An empty list of the kind.
    explicit EntityList(Kind kind) : _kind(kind) {}
    ~EntityList();
    EntityList(const EntityList&) = delete;
    EntityList& operator=(const EntityList&) = delete;

    void add(Entity* e);   // at the tail
    void push(Entity* e);  // at the head
    // False when e is not in this list.
    bool remove(Entity* e);
    bool contains(const Entity* e) const { return e && e->_links[_kind].owner == this; }  // e is in it
    // Removes every entity.
    void clear();

    Kind kind() const { return _kind; }  // which list it is
    Entity* first() const { return _head; }  // the head, or null
    Entity* last() const { return _tail; }   // the tail, or null
    int32_t get_length() const { return _length; }  // the number of entities
    bool empty() const { return _length == 0; }  // no entities
    Entity* nextOf(const Entity* e) const { return e->_links[_kind].next; }  // e must be in it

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

    // A forward iterator over the entities, head to tail.
    class iterator {
    public:
        iterator(Entity* e, Kind kind) : _e(e), _kind(kind) {}  // at e (null: the end)
        Entity* operator*() const { return _e; }  // the entity it is at
        // To the next entity.
        iterator& operator++() {
            _e = _e->_links[_kind].next;
            return *this;
        }
        bool operator!=(const iterator& o) const { return _e != o._e; }  // at different entities
        bool operator==(const iterator& o) const { return _e == o._e; }  // at the same entity

    private:
        Entity* _e;
        Kind _kind;
    };
    // Plain iteration: the list must not change during it.
    iterator begin() const { return iterator(_head, _kind); }
    iterator end() const { return iterator(nullptr, _kind); }  // past the tail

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
