/*
 * Carries out the entity's drawing, collision, property, movement and hit-box behaviour, plus the
 * intrusive EntityList. Each collision query runs in two stages: a ProbeGuard moves the entity to
 * the probe position, boxHits compares hit boxes, and maskHits is tried only after the boxes
 * overlap. The stored position is put back when the guard goes out of scope. Setters for layer,
 * type and name take the entity out of its scene's index and file it again under the new value.
 * EntityList links entities through each entity's own per-kind link; unlink moves any walk cursor
 * that points at the entity on to the next one.
 */
#include "engine/Entity.hpp"

#include <cmath>
#include <map>

#include "engine/CGR.hpp"
#include "engine/Scene.hpp"
#include "engine/graphics/Graphiclist.hpp"
#include "platform/Num.hpp"

namespace cg {

namespace {

// The marker entity and a guard flag: while the marker is being built, a nested get_EMPTY call
// returns null instead of building a second one.
Entity* emptyEntity = nullptr;
bool makingEmpty = false;

// A function-local static, so it exists from its first call on, even when that call comes from
// another file's static initializer.
std::map<std::string, Entity::Factory>& factories() {
    static std::map<std::string, Entity::Factory> table = {
        {"Entity", [](double x, double y, GraphicPtr g, MaskPtr m) {
             return std::make_shared<Entity>(x, y, std::move(g), std::move(m));
         }}};
    return table;
}

// The scratch entity that stands for a rectangle or a point in the mask tests.
Entity& scratchEntity() {
    // Made on first use and kept in CGR::entity; each rectangle or point test overwrites its
    // position and size.
    if (!CGR::entity) CGR::entity = std::make_shared<Entity>();
    return *CGR::entity;
}

// With no camera, the offset is 0.
double cameraX() { return CGR::camera ? CGR::camera->x : 0.0; }
double cameraY() { return CGR::camera ? CGR::camera->y : 0.0; }

} // namespace

// Places an entity at a probe position and puts the stored position back on every path.
class ProbeGuard {
public:
    // A camera-following entity stores its position relative to the camera, so the camera is
    // subtracted here to make get_x return the probe. Example: camera x 100, probe 150 gives
    // stored x 50, and get_x() = 50 + 100 = 150.
    ProbeGuard(Entity& e, double px, double py) : _e(e), _x(e.x), _y(e.y) {
        if (e.followCamera) {
            e.x = px - cameraX();
            e.y = py - cameraY();
        } else {
            e.x = px;
            e.y = py;
        }
    }
    // Runs on every exit, including the early returns inside the collision loops.
    ~ProbeGuard() {
        _e.x = _x;
        _e.y = _y;
    }
    ProbeGuard(const ProbeGuard&) = delete;
    ProbeGuard& operator=(const ProbeGuard&) = delete;

private:
    Entity& _e;
    double _x;
    double _y;
};

Entity::Entity(double x_, double y_, GraphicPtr graphic, MaskPtr mask) : x(x_), y(y_) {
    set_layer(0);
    // Both go through the setters, so the mask's parent is set to this entity.
    if (graphic) set_graphic(graphic);
    if (mask) set_mask(mask);
    HITBOX.set_parent(this);
    _class = "Entity";
}

Entity::~Entity() {
    // The mask is detached only while it still points here; a mask already moved to another entity
    // is left alone.
    if (_mask && _mask->get_parent() == this) _mask->set_parent(nullptr);
    // A long recycled chain would otherwise be released recursively.
    EntityPtr next = std::move(_recycleNext);
    // Each iteration takes the next node's own link before dropping the node, so that node's
    // destructor finds _recycleNext empty. The loop stops at a node that someone else still owns.
    while (next && next.use_count() == 1) {
        EntityPtr after = std::move(next->_recycleNext);
        next = std::move(after);
    }
}

// Made with new and never deleted.
Entity* Entity::get_EMPTY() {
    if (!emptyEntity && !makingEmpty) {
        makingEmpty = true;
        // Lives for the whole process, so masks may point at it during static destruction.
        emptyEntity = new Entity();
        makingEmpty = false;
    }
    return emptyEntity;
}

void Entity::registerClass(const std::string& className, Factory factory) {
    factories()[className] = std::move(factory);
}

Entity::Factory Entity::factoryFor(const std::string& className) {
    auto it = factories().find(className);
    // Returns a copy, or an empty Factory when the name was never registered.
    return it == factories().end() ? Factory() : it->second;
}

EntityPtr Entity::self() { return shared_from_this(); }

// Built once. The Tweener table is passed as the parent table, so Tweener's properties are reached
// through it.
const fw::PropertyTable& Entity::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Entity", &Tweener::staticTable());
        t.declare<Entity>("x", &Entity::get_x, &Entity::set_x);
        t.declare<Entity>("y", &Entity::get_y, &Entity::set_y);
        t.declare<Entity>("visible", [](const Entity& e) { return e.visible; },
                          [](Entity& e, bool v) { e.visible = v; });
        t.declare<Entity>("collidable", [](const Entity& e) { return e.collidable; },
                          [](Entity& e, bool v) { e.collidable = v; });
        t.declare<Entity>("followCamera", [](const Entity& e) { return e.followCamera; },
                          [](Entity& e, bool v) { e.followCamera = v; });
        t.declare<Entity>("width", [](const Entity& e) { return e.width; },
                          [](Entity& e, int32_t v) { e.width = v; });
        t.declare<Entity>("height", [](const Entity& e) { return e.height; },
                          [](Entity& e, int32_t v) { e.height = v; });
        t.declare<Entity>("originX", [](const Entity& e) { return e.originX; },
                          [](Entity& e, int32_t v) { e.originX = v; });
        t.declare<Entity>("originY", [](const Entity& e) { return e.originY; },
                          [](Entity& e, int32_t v) { e.originY = v; });
        t.declare<Entity>("layer", &Entity::get_layer, &Entity::set_layer);
        t.declare<Entity>("type", [](const Entity& e) { return e.get_type(); },
                          [](Entity& e, const std::string& v) { e.set_type(v); });
        t.declare<Entity>("name", [](const Entity& e) { return e.get_name(); },
                          [](Entity& e, const std::string& v) { e.set_name(v); });
        t.declare<Entity>("halfWidth", &Entity::get_halfWidth);
        t.declare<Entity>("halfHeight", &Entity::get_halfHeight);
        t.declare<Entity>("centerX", &Entity::get_centerX);
        t.declare<Entity>("centerY", &Entity::get_centerY);
        t.declare<Entity>("left", &Entity::get_left);
        t.declare<Entity>("right", &Entity::get_right);
        t.declare<Entity>("top", &Entity::get_top);
        t.declare<Entity>("bottom", &Entity::get_bottom);
        // get_onCamera is not const because it runs collideRect, so the getter casts the const
        // away.
        t.declare<Entity>("onCamera",
                          [](const Entity& e) { return const_cast<Entity&>(e).get_onCamera(); });
        return t;
    }();
    return table;
}

// Example: with followCamera, x 10 and camera x 100, this returns 110.
double Entity::get_x() const { return followCamera ? x + cameraX() : x; }
double Entity::set_x(double value) { return x = value; }
double Entity::get_y() const { return followCamera ? y + cameraY() : y; }
double Entity::set_y(double value) { return y = value; }

void Entity::update() {}
void Entity::added() {}
void Entity::removed() {}

// CGR::point and CGR::point2 are shared scratch points, overwritten on each call. A relative
// graphic is drawn at the entity's position, any other at (0, 0). The camera is the scene's, or
// the global one when there is no scene.
void Entity::render() {
    Graphic* g = _graphic.get();
    if (!g || !g->get_visible()) return;
    fw::Point& point = CGR::point;
    fw::Point& camera = CGR::point2;
    if (g->relative) point.setTo(get_x(), get_y());
    else point.setTo(0, 0);
    const fw::Point* cam = _scene ? _scene->camera.get() : CGR::camera.get();
    if (cam) camera.setTo(cam->x, cam->y);
    else camera.setTo(0, 0);
    if (g->blit) {
        fw::BitmapData* target = renderTarget ? renderTarget.get() : CGR::buffer.get();
        // The blit path is skipped when there is neither a renderTarget nor a CGR::buffer.
        if (target) g->render(*target, point, camera);
    } else {
        g->renderAtlas(_layer, point, camera);
    }
}

// ---- Collision ----

bool Entity::boxHits(const Entity& e) const {
    // The comparisons are strict, so boxes that only touch do not hit. Example: l 0 with width 10
    // against el 10 gives 0 + 10 > 10, which is false.
    double l = x - originX, t = y - originY;
    if (followCamera) {
        l += cameraX();
        t += cameraY();
    }
    double el = e.get_x() - e.originX, et = e.get_y() - e.originY;
    return l + width > el && t + height > et && l < el + e.width && t < et + e.height;
}

// If this entity has a mask, it tests against e's mask or, failing that, e's HITBOX. With no mask
// on either side, the passed box test decides. Otherwise e's mask is tested against this entity's
// HITBOX.
bool Entity::maskHits(Entity& e) {
    if (_mask) return _mask->collide(e._mask ? *e._mask : e.HITBOX);
    if (!e._mask) return true;
    return e._mask->collide(HITBOX);
}

EntityPtr Entity::collide(const std::string& type, double px, double py) {
    if (!_scene) return nullptr;
    const EntityList* list = _scene->entitiesForType(type);
    if (!list || !collidable) return nullptr;
    ProbeGuard probe(*this, px, py);
    // Walks with first/nextOf, not walk(), so the type list must not change during the loop.
    // self() requires e to be shared-owned.
    for (Entity* e = list->first(); e; e = list->nextOf(e)) {
        if (!e->collidable || e == this) continue;
        if (boxHits(*e) && maskHits(*e)) return e->self();
    }
    return nullptr;
}

EntityPtr Entity::collideTypes(const SolidType& types, double px, double py) {
    if (!_scene || types.isNone()) return nullptr;
    const SolidType::Type& t = types.get_type();
    // A single type name is tested directly; with a list, the first name that hits wins.
    if (t.isLeft()) return collide(t.left(), px, py);
    for (const std::string& name : t.right())
        if (EntityPtr e = collide(name, px, py)) return e;
    return nullptr;
}

EntityPtr Entity::collideWith(const EntityPtr& e, double px, double py) {
    if (!e) return nullptr;
    ProbeGuard probe(*this, px, py);
    // e may be this entity itself, unlike collide().
    if (collidable && e->collidable && boxHits(*e) && maskHits(*e)) return e;
    return nullptr;
}

bool Entity::collideRect(double px, double py, double rX, double rY, double rWidth,
                         double rHeight) {
    // The quick rejection uses the probe coordinates without any camera offset, and runs before
    // the probe is placed. The test is inclusive: l 0 with width 10 against rX 10 passes.
    double l = px - originX, t = py - originY;
    if (!(l + width >= rX && t + height >= rY && l <= rX + rWidth && t <= rY + rHeight))
        return false;
    if (!_mask) return true;
    ProbeGuard probe(*this, px, py);
    Entity& s = scratchEntity();
    s.x = rX;
    s.y = rY;
    s.width = fw::toInt(rWidth);
    s.height = fw::toInt(rHeight);
    // The rectangle is tested through the scratch entity's HITBOX, placed at (rX, rY).
    return _mask->collide(s.HITBOX);
}

bool Entity::collidePoint(double px, double py, double pX, double pY) {
    double l = px - originX, t = py - originY;
    // Half-open: with l 0 and width 10, pX 9.9 is inside and pX 10 is outside.
    if (!(pX >= l && pY >= t && pX < l + width && pY < t + height)) return false;
    if (!_mask) return true;
    ProbeGuard probe(*this, px, py);
    Entity& s = scratchEntity();
    s.x = pX;
    s.y = pY;
    s.width = 1;
    s.height = 1;
    return _mask->collide(s.HITBOX);
}

// Appends to `into` without clearing it first.
void Entity::collideInto(const std::string& type, double px, double py,
                         std::vector<EntityPtr>& into) {
    if (!_scene) return;
    const EntityList* list = _scene->entitiesForType(type);
    if (!list || !collidable) return;
    ProbeGuard probe(*this, px, py);
    for (Entity* e = list->first(); e; e = list->nextOf(e)) {
        if (!e->collidable || e == this) continue;
        if (boxHits(*e) && maskHits(*e)) into.push_back(e->self());
    }
}

void Entity::collideTypesInto(const std::vector<std::string>& types, double px, double py,
                              std::vector<EntityPtr>& into) {
    if (!_scene) return;
    // A type named twice in `types` adds its hits twice.
    for (const std::string& t : types) collideInto(t, px, py, into);
}

bool Entity::get_onCamera() {
    if (!_scene) return false;
    const fw::Point* cam = _scene->camera.get();
    // The screen rectangle is CGR::width by CGR::height at the camera, or at (0, 0) when the scene
    // has no camera.
    return collideRect(get_x(), get_y(), cam ? cam->x : 0, cam ? cam->y : 0, CGR::width,
                       CGR::height);
}

// ---- Properties that re-file the entity ----

int32_t Entity::set_layer(int32_t value) {
    if (value == _layer) return _layer;
    if (_scene) {
        Scene* scene = _scene;
        scene->removeRender(this);
        _layer = value;
        scene->addRender(this);
    } else {
        _layer = value;
    }
    return _layer;
}

// An empty type is never filed, so removal runs only when the old type was non-empty.
const std::string& Entity::set_type(const std::string& value) {
    if (value == _type) return _type;
    if (_scene) {
        if (!_type.empty()) _scene->removeType(this);
        _type = value;
        if (!value.empty()) _scene->addType(this);
    } else {
        _type = value;
    }
    return _type;
}

// Names follow the same rule as types: empty names are not registered with the scene.
const std::string& Entity::set_name(const std::string& value) {
    if (value == _name) return _name;
    if (_scene) {
        if (!_name.empty()) _scene->unregisterName(this);
        _name = value;
        if (!value.empty()) _scene->registerName(this);
    } else {
        _name = value;
    }
    return _name;
}

// The old mask loses its parent before the new one gains it; setting the current mask again does
// nothing.
const MaskPtr& Entity::set_mask(const MaskPtr& value) {
    if (value == _mask) return _mask;
    MaskPtr old = std::move(_mask);
    if (old) old->set_parent(nullptr);
    _mask = value;
    if (_mask) _mask->set_parent(this);
    return _mask;
}

const GraphicPtr& Entity::set_graphic(const GraphicPtr& value) {
    if (value != _graphic) _graphic = value;
    return _graphic;
}

// With no graphic, g becomes the graphic. With a Graphiclist, g is appended to it. Otherwise a new
// list wraps the old graphic and g, in that order.
GraphicPtr Entity::addGraphic(const GraphicPtr& g) {
    if (!_graphic) {
        set_graphic(g);
        return g;
    }
    if (auto list = std::dynamic_pointer_cast<Graphiclist>(_graphic)) {
        list->add(g);
        return g;
    }
    auto list = std::make_shared<Graphiclist>();
    list->add(_graphic);
    list->add(g);
    set_graphic(list);
    return g;
}

// ---- Hit box ----

void Entity::setHitbox(int32_t w, int32_t h, int32_t ox, int32_t oy) {
    width = w;
    height = h;
    originX = ox;
    originY = oy;
}

// A missing property reads as 0. The origin comes from originX/originY only when both exist;
// otherwise it is the negated x and y. Example: x -4 and y -6 give origin (4, 6).
void Entity::setHitboxTo(const fw::Reflective& o) {
    auto num = [&o](const char* name) { return o.hasProperty(name) ? o.getNumber(name) : 0.0; };
    width = fw::toInt(num("width"));
    height = fw::toInt(num("height"));
    if (o.hasProperty("originX") && o.hasProperty("originY")) {
        originX = fw::toInt(num("originX"));
        originY = fw::toInt(num("originY"));
    } else {
        originX = fw::toInt(-num("x"));
        originY = fw::toInt(-num("y"));
    }
}

// A value that is not an object gives an empty box at origin (0, 0). A field that is present but
// not a number reads as 0.
void Entity::setHitboxTo(const fw::Value& o) {
    auto has = [&o](const char* name) { return o.is_object() && o.contains(name); };
    auto num = [&](const char* name) {
        return has(name) && o.at(name).is_number() ? o.at(name).get<double>() : 0.0;
    };
    width = fw::toInt(num("width"));
    height = fw::toInt(num("height"));
    if (has("originX") && has("originY")) {
        originX = fw::toInt(num("originX"));
        originY = fw::toInt(num("originY"));
    } else {
        originX = fw::toInt(-num("x"));
        originY = fw::toInt(-num("y"));
    }
}

void Entity::setOrigin(int32_t ox, int32_t oy) {
    originX = ox;
    originY = oy;
}

// Integer division: a width of 7 gives originX 3.
void Entity::centerOrigin() {
    originX = width / 2;
    originY = height / 2;
}

double Entity::distanceFrom(const Entity& e, bool useHitboxes) const {
    if (!useHitboxes) return CGR::distance(get_x(), get_y(), e.get_x(), e.get_y());
    return CGR::distanceRects(get_x() - originX, get_y() - originY, width, height,
                              e.get_x() - e.originX, e.get_y() - e.originY, e.width, e.height);
}

double Entity::distanceToPoint(double px, double py, bool useHitbox) const {
    if (!useHitbox) return CGR::distance(get_x(), get_y(), px, py);
    return CGR::distanceRectPoint(px, py, get_x() - originX, get_y() - originY, width, height);
}

double Entity::distanceToRect(double rx, double ry, double rwidth, double rheight) const {
    return CGR::distanceRects(rx, ry, rwidth, rheight, get_x() - originX, get_y() - originY,
                              width, height);
}

// ---- Movement ----

void Entity::moveBy(double dx, double dy, const SolidType& solidType, bool sweep) {
    // Fractions carry over between calls. Example: 0.6 rounds to 1 and leaves -0.4; a second 0.6
    // brings it to 0.2, which rounds to 0. The remainder is kept even when a solid stops the move.
    _moveX += dx;
    _moveY += dy;
    int32_t mx = fw::roundInt(_moveX);
    int32_t my = fw::roundInt(_moveY);
    _moveX -= mx;
    _moveY -= my;
    if (solidType.isNone()) {
        x += mx;
        y += my;
        return;
    }
    // X is resolved fully before Y, so the Y tests use the new x.
    if (mx != 0) {
        // A non-collidable entity skips every test and moves the whole distance.
        if (collidable && (sweep || collideTypes(solidType, get_x() + mx, get_y()))) {
            int32_t s = mx > 0 ? 1 : -1;
            while (mx != 0) {
                EntityPtr e = collideTypes(solidType, get_x() + s, get_y());
                // Stops just before the pixel where moveCollideX agrees. When it returns false,
                // the entity steps onto that pixel and keeps going.
                if (e && moveCollideX(*e)) break;
                x += s;
                mx -= s;
            }
        } else {
            x += mx;
        }
    }
    if (my != 0) {
        if (collidable && (sweep || collideTypes(solidType, get_x(), get_y() + my))) {
            int32_t s = my > 0 ? 1 : -1;
            while (my != 0) {
                EntityPtr e = collideTypes(solidType, get_x(), get_y() + s);
                if (e && moveCollideY(*e)) break;
                y += s;
                my -= s;
            }
        } else {
            y += my;
        }
    }
}

void Entity::moveTo(double tx, double ty, const SolidType& solidType, bool sweep) {
    // The target is in get_x/get_y coordinates, with the camera included.
    moveBy(tx - get_x(), ty - get_y(), solidType, sweep);
}

void Entity::moveTowards(double tx, double ty, double amount, const SolidType& solidType,
                         bool sweep) {
    fw::Point& p = CGR::point;
    p.x = tx - get_x();
    p.y = ty - get_y();
    // Scaled down only when the target is farther than `amount`; a nearer target is reached
    // exactly.
    if (p.x * p.x + p.y * p.y > amount * amount) p.normalize(amount);
    double dx = p.x, dy = p.y;
    moveBy(dx, dy, solidType, sweep);
}

void Entity::moveAtAngle(double angle, double amount, const SolidType& solidType, bool sweep) {
    double r = angle * CGR::get_RAD();
    moveBy(std::cos(r) * amount, std::sin(r) * amount, solidType, sweep);
}

bool Entity::moveCollideX(Entity&) { return true; }
bool Entity::moveCollideY(Entity&) { return true; }

// Edges are compared in get_x coordinates, and the camera is subtracted back out when storing x.
// Example: left 0, padding 2, originX 4 with no camera sets x to 6.
void Entity::clampHorizontal(double left, double right, double padding) {
    double cam = followCamera ? cameraX() : 0.0;
    if (get_x() - originX < left + padding) x = left + originX + padding - cam;
    if (get_x() - originX + width > right - padding) x = right - width + originX - padding - cam;
}

void Entity::clampVertical(double top, double bottom, double padding) {
    double cam = followCamera ? cameraY() : 0.0;
    if (get_y() - originY < top + padding) y = top + originY + padding - cam;
    if (get_y() - originY + height > bottom - padding) y = bottom - height + originY - padding - cam;
}

void Entity::centerGraphicInRect() {
    if (!_graphic) return;
    // Half the hit box's size, regardless of its origin.
    _graphic->x = width / 2.0;
    _graphic->y = height / 2.0;
}

// ---- EntityList ----

EntityList::~EntityList() { clear(); }

void EntityList::add(Entity* e) {
    EntityLink& l = e->_links[_kind];
    // Taking the entity out of any list of this kind first, this one included, keeps it in at most
    // one. Adding it again moves it to the end.
    if (l.owner) l.owner->remove(e);
    l.owner = this;
    l.prev = _tail;
    l.next = nullptr;
    if (_tail) _tail->_links[_kind].next = e;
    else _head = e;
    _tail = e;
    ++_length;
    ++_version;
    // self() requires shared ownership; the reference is held until the entity is removed or the
    // list is cleared.
    if (_kind == UPDATE) e->_keepAlive = e->self();
}

void EntityList::push(Entity* e) {
    EntityLink& l = e->_links[_kind];
    if (l.owner) l.owner->remove(e);
    l.owner = this;
    l.prev = nullptr;
    l.next = _head;
    if (_head) _head->_links[_kind].prev = e;
    else _tail = e;
    _head = e;
    ++_length;
    ++_version;
    if (_kind == UPDATE) e->_keepAlive = e->self();
}

void EntityList::unlink(Entity* e) {
    EntityLink& l = e->_links[_kind];
    // Walks whose next entity is e move on to e's successor, so removing during walk() skips
    // nothing.
    for (int i = 0; i < _depth; ++i)
        if (_cursors[i] == e) _cursors[i] = l.next;
    if (l.prev) l.prev->_links[_kind].next = l.next;
    else _head = l.next;
    if (l.next) l.next->_links[_kind].prev = l.prev;
    else _tail = l.prev;
    l = EntityLink();
    --_length;
    ++_version;
}

bool EntityList::remove(Entity* e) {
    // Returns false for a non-member.
    if (!contains(e)) return false;
    unlink(e);
    // Released last: this may be the entity's final owner.
    if (_kind == UPDATE) {
        EntityPtr release = std::move(e->_keepAlive);
    }
    return true;
}

void EntityList::clear() {
    std::vector<EntityPtr> released;
    for (Entity* e = _head; e;) {
        Entity* next = e->_links[_kind].next;
        e->_links[_kind] = EntityLink();
        // The keep-alive references are gathered here and released only when the function returns,
        // after the list is already empty. Any destructor they trigger therefore sees an empty,
        // consistent list.
        if (_kind == UPDATE) released.push_back(std::move(e->_keepAlive));
        e = next;
    }
    _head = _tail = nullptr;
    _length = 0;
    ++_version;
    for (int i = 0; i < _depth; ++i) _cursors[i] = nullptr;
}

} // namespace cg
