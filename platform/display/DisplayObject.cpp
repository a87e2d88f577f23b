/*
 * Implements the display node's transform and geometry. Position is stored directly in the
 * matrix's tx and ty, while scale and rotation are kept as separate fields and rebuilt into a, b,
 * c and d by recompose after each change; set_matrix works the other way and derives those fields
 * from a given matrix. Concatenated matrices walk the parent chain and feed localToGlobal,
 * globalToLocal, the mouse positions and getBounds, which maps the four corners of getLocalBounds
 * and takes their enclosing box. The file also supplies the event propagation path up the parents
 * and the property table by name.
 */
#include "platform/display/DisplayObject.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Lib.hpp"
#include "platform/display/DisplayObjectContainer.hpp"
#include "platform/display/Stage.hpp"

namespace fw {

namespace {

// Exact values at multiples of 90 degrees, so turned objects stay on whole pixels.
void cosSin(double degrees, double& c, double& s) {
    // A whole, finite q means an exact quarter turn. fmod keeps the sign of q, so negatives are
    // shifted into 0..3: for -90 degrees, q is -1, k becomes 3, and the result is c 0, s -1.
    double q = degrees / 90.0;
    if (q == std::floor(q) && std::isfinite(q)) {
        int k = static_cast<int>(std::fmod(q, 4.0));
        if (k < 0) k += 4;
        static const double C[4] = {1, 0, -1, 0}, S[4] = {0, 1, 0, -1};
        c = C[k];
        s = S[k];
        return;
    }
    // Any other angle goes through radians and the library cos and sin.
    double r = degrees * std::numbers::pi / 180.0;
    c = std::cos(r);
    s = std::sin(r);
}

// Maps all four corners because rotation or skew can make any corner the extreme one. For example,
// (0,0,10,20) turned 90 degrees maps to corners with x in -20..0 and y in 0..10, giving
// (-20,0,20,10).
Rectangle transformRect(const Rectangle& r, const Matrix& m) {
    Point p[4] = {m.transformPoint({r.x, r.y}), m.transformPoint({r.get_right(), r.y}),
                  m.transformPoint({r.x, r.get_bottom()}), m.transformPoint({r.get_right(), r.get_bottom()})};
    double l = p[0].x, t = p[0].y, rr = p[0].x, b = p[0].y;
    for (const auto& q : p) {
        l = std::min(l, q.x);
        t = std::min(t, q.y);
        rr = std::max(rr, q.x);
        b = std::max(b, q.y);
    }
    return Rectangle(l, t, rr - l, b - t);
}

} // namespace

// Each call reads the owner at call time, so the view reflects any later change to the owner.
Matrix Transform::get_matrix() const { return _owner->get_matrix(); }
void Transform::set_matrix(const Matrix& m) { _owner->set_matrix(m); }
Matrix Transform::get_concatenatedMatrix() const { return _owner->get_concatenatedMatrix(); }

DisplayObject::DisplayObject() = default;
DisplayObject::~DisplayObject() = default;

// Only the translation changes, so the stored scale and rotation stay consistent with the matrix.
void DisplayObject::set_x(double v) { _matrix.tx = v; }
void DisplayObject::set_y(double v) { _matrix.ty = v; }

// recompose rebuilds a..d from scale and rotation, so any skew left by an earlier set_matrix is
// replaced.
void DisplayObject::set_scaleX(double v) {
    _scaleX = v;
    recompose();
}

void DisplayObject::set_scaleY(double v) {
    _scaleY = v;
    recompose();
}

void DisplayObject::set_rotation(double degrees) {
    // fmod keeps the sign of its input. For example, 270 becomes -90, -180 becomes 180, and 540
    // becomes 180.
    double r = std::fmod(degrees, 360.0);
    if (r > 180) r -= 360;
    else if (r <= -180) r += 360;
    _rotation = r;
    recompose();
}

// NaN is tested first because std::clamp returns NaN unchanged when given NaN.
void DisplayObject::set_alpha(double v) { _alpha = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

// Applies scale, then rotation, leaving tx and ty alone. For example, scaleX 2 at rotation 90
// gives a 0 and b 2.
void DisplayObject::recompose() {
    double c, s;
    cosSin(_rotation, c, s);
    _matrix.a = _scaleX * c;
    _matrix.b = _scaleX * s;
    _matrix.c = -_scaleY * s;
    _matrix.d = _scaleY * c;
}

void DisplayObject::set_matrix(const Matrix& m) {
    _matrix = m;
    // The scales are the lengths of the columns, and a negative determinant, meaning a flip, is
    // charged to scaleY. _matrix keeps the exact input, including skew. For example, a=0, b=-1,
    // c=1, d=0 gives scales 1 and 1 and rotation -90.
    _scaleX = std::sqrt(m.a * m.a + m.b * m.b);
    _scaleY = std::sqrt(m.c * m.c + m.d * m.d);
    if (m.a * m.d - m.b * m.c < 0) _scaleY = -_scaleY;
    _rotation = (m.a == 0 && m.b == 0) ? 0 : std::atan2(m.b, m.a) * 180.0 / std::numbers::pi;
}

Matrix DisplayObject::get_concatenatedMatrix() const {
    Matrix m = _matrix;
    // Concatenates the nearest ancestor first, so the object's own transform is applied before its
    // parent's.
    for (const DisplayObject* p = _parent; p; p = p->_parent) m.concat(p->_matrix);
    return m;
}

Point DisplayObject::localToGlobal(const Point& p) const { return get_concatenatedMatrix().transformPoint(p); }

Point DisplayObject::globalToLocal(const Point& p) const {
    Matrix m = get_concatenatedMatrix();
    // A singular matrix, such as one with scaleX 0, has no inverse.
    if (!m.invert()) return p;
    return m.transformPoint(p);
}

// Prefers the object's own stage and falls back to the Lib's, held in a shared_ptr for the length
// of the call. With neither stage, the pointer is taken as (0,0).
double DisplayObject::get_mouseX() const {
    Stage* s = _stage;
    std::shared_ptr<Stage> held;
    if (!s) {
        held = Lib::stage();
        s = held.get();
    }
    Point pointer = s ? Point(s->get_pointerX(), s->get_pointerY()) : Point();
    return globalToLocal(pointer).x;
}

double DisplayObject::get_mouseY() const {
    Stage* s = _stage;
    std::shared_ptr<Stage> held;
    if (!s) {
        held = Lib::stage();
        s = held.get();
    }
    Point pointer = s ? Point(s->get_pointerX(), s->get_pointerY()) : Point();
    return globalToLocal(pointer).y;
}

// Empty content gives an empty rectangle rather than a point at the origin. With a target, the
// global matrix is followed by the inverse of the target's; if that inverse does not exist, the
// result stays in global space.
Rectangle DisplayObject::getBounds(const DisplayObject* target) const {
    Rectangle local = getLocalBounds();
    if (local.isEmpty()) return Rectangle();
    Matrix m = get_concatenatedMatrix();
    if (target) {
        Matrix inv = target->get_concatenatedMatrix();
        if (inv.invert()) m.concat(inv);
    }
    return transformRect(local, m);
}

// Uses only the object's own matrix, so the size is in the parent's space.
double DisplayObject::get_width() const {
    Rectangle local = getLocalBounds();
    return local.isEmpty() ? 0 : transformRect(local, _matrix).width;
}

double DisplayObject::get_height() const {
    Rectangle local = getLocalBounds();
    return local.isEmpty() ? 0 : transformRect(local, _matrix).height;
}

// Divides by the unrotated local width, so a rotated object does not end up v wide. For example,
// local 10x20 at 90 degrees with set_width(40) sets scaleX to 4, but get_width stays 20.
void DisplayObject::set_width(double v) {
    Rectangle local = getLocalBounds();
    if (local.width > 0) set_scaleX(v / local.width);
}

void DisplayObject::set_height(double v) {
    Rectangle local = getLocalBounds();
    if (local.height > 0) set_scaleY(v / local.height);
}

// Tests the global bounding box only; the third argument is ignored.
bool DisplayObject::hitTestPoint(double x, double y, bool) const {
    Rectangle r = getBounds(nullptr);
    return r.contains(x, y);
}

std::string DisplayObject::toString() const { return "[object DisplayObject " + _name + "]"; }

// Strong references keep each ancestor alive while listeners run. An ancestor with no owning
// shared_ptr is still added to the path but is not kept alive.
void DisplayObject::propagationPath(std::vector<EventDispatcher*>& path,
                                    std::vector<std::shared_ptr<const void>>& keepAlive) const {
    for (DisplayObjectContainer* p = _parent; p; p = p->_parent) {
        if (auto strong = p->weak_from_this().lock()) keepAlive.push_back(strong);
        path.push_back(p);
    }
}

// Built once, on the first call, and chained to Reflective's table. mouseX and mouseY have only
// getters, so they are read only.
const PropertyTable& DisplayObject::staticTable() {
    static const PropertyTable table = [] {
        using D = DisplayObject;
        PropertyTable t("DisplayObject", &Reflective::staticTable());
        t.declare<D>("x", &D::get_x, &D::set_x);
        t.declare<D>("y", &D::get_y, &D::set_y);
        t.declare<D>("scaleX", &D::get_scaleX, &D::set_scaleX);
        t.declare<D>("scaleY", &D::get_scaleY, &D::set_scaleY);
        t.declare<D>("rotation", &D::get_rotation, &D::set_rotation);
        t.declare<D>("alpha", &D::get_alpha, &D::set_alpha);
        t.declare<D>("visible", &D::get_visible, &D::set_visible);
        t.declare<D>("name", [](const D& d) { return d.get_name(); }, &D::set_name);
        t.declare<D>("width", &D::get_width, &D::set_width);
        t.declare<D>("height", &D::get_height, &D::set_height);
        t.declare<D>("mouseX", &D::get_mouseX);
        t.declare<D>("mouseY", &D::get_mouseY);
        return t;
    }();
    return table;
}

} // namespace fw
