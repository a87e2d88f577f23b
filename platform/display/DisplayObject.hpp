#pragma once
// A node of the retained display tree.
//
// Ownership: a container holds its children by shared_ptr; `parent` and `stage` are raw back
// pointers that the container clears when it removes the child. Create display objects with
// std::make_shared: adding to a container and event propagation need shared_from_this.
//
// Units: x, y, width, height and mouse positions in pixels of the parent's (or own, for mouseX)
// space; rotation in degrees, clockwise on the y-down screen; alpha 0..1.
#include <memory>
#include <string>
#include <vector>

#include "platform/Properties.hpp"
#include "platform/Value.hpp"
#include "platform/events/EventDispatcher.hpp"
#include "platform/geom/Matrix.hpp"
#include "platform/geom/Point.hpp"
#include "platform/geom/Rectangle.hpp"

namespace fw {

class DisplayObject;
class DisplayObjectContainer;
class LoaderInfo;
class Stage;

// The `transform` view of a display object: reading gives a copy of the matrix, writing it sets
// the object's position, scale and rotation from it (keeping any skew exactly).
class Transform {
public:
    explicit Transform(DisplayObject& owner) : _owner(&owner) {}  // the view of owner
    // The owner's local matrix (a copy); setting it is the owner's set_matrix.
    Matrix get_matrix() const;
    void set_matrix(const Matrix& m);
    // The product of this object's matrix and every ancestor's, mapping local to stage pixels.
    Matrix get_concatenatedMatrix() const;

private:
    DisplayObject* _owner;
};

class DisplayObject : public EventDispatcher,
                      public Reflective,
                      public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject();
    ~DisplayObject() override;
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    // The position in the parent's space, in pixels.
    double get_x() const { return _matrix.tx; }
    void set_x(double v);
    double get_y() const { return _matrix.ty; }
    void set_y(double v);
    // The scale along each axis (1: none).
    double get_scaleX() const { return _scaleX; }
    void set_scaleX(double v);
    double get_scaleY() const { return _scaleY; }
    void set_scaleY(double v);
    // The rotation in degrees, clockwise on the y-down screen.
    double get_rotation() const { return _rotation; }
    // Normalised into (-180, 180].
    void set_rotation(double degrees);
    // The opacity, clamped to [0, 1] (NaN gives 0); multiplies the ancestors'.
    double get_alpha() const { return _alpha; }
    void set_alpha(double v);
    // Whether it and its children are drawn and hit.
    bool get_visible() const { return _visible; }
    void set_visible(bool v) { _visible = v; }
    // A name for the program's own use.
    const std::string& get_name() const { return _name; }
    void set_name(const std::string& v) { _name = v; }

    // Size of the content bounds in the parent's space; 0 when there is no content. Setting scales
    // the object so that the size matches (no effect while the content is empty).
    double get_width() const;
    void set_width(double v);
    double get_height() const;
    void set_height(double v);

    // The local matrix (x, y, scale and rotation, or exactly what set_matrix gave).
    const Matrix& get_matrix() const { return _matrix; }
    void set_matrix(const Matrix& m);
    // The transform view (see Transform); setting one copies its matrix.
    Transform get_transform() { return Transform(*this); }
    void set_transform(const Transform& t) { set_matrix(t.get_matrix()); }
    // The product of this object's matrix and every ancestor's, mapping local to stage pixels.
    Matrix get_concatenatedMatrix() const;

    // Stored only; the renderer does not apply filters.
    const std::vector<Value>& get_filters() const { return _filters; }
    void set_filters(std::vector<Value> filters) { _filters = std::move(filters); }

    DisplayObjectContainer* get_parent() const { return _parent; }  // the container, or null
    // The stage this object is on, or null.
    Stage* get_stage() const { return _stage; }
    // Null except on the display root, which the start-up gives one.
    std::shared_ptr<LoaderInfo> get_loaderInfo() const { return _loaderInfo; }
    void set_loaderInfo(std::shared_ptr<LoaderInfo> info) { _loaderInfo = std::move(info); }

    // The pointer position in this object's own space: the stage's pointer (this object's stage,
    // else the Lib's) mapped through the inverse of the concatenated matrix. An object off the
    // stage uses its own chain of matrices up to its topmost ancestor.
    double get_mouseX() const;
    double get_mouseY() const;
    Point localToGlobal(const Point& p) const;  // a local point in stage pixels
    // Returns p unchanged when the concatenated matrix cannot be inverted.
    Point globalToLocal(const Point& p) const;

    // Content bounds in this object's own space (empty when it has none): bitmap size, graphics
    // extent, children's bounds.
    virtual Rectangle getLocalBounds() const { return Rectangle(); }

    // Pointer hits. An object whose own content (not its children) covers the local point is hit;
    // the default tests getLocalBounds(). Invisible objects are never hit.
    virtual bool hitTestLocal(const Point& local) const { return getLocalBounds().contains(local.x, local.y); }
    // Whether the stage point (stage pixels) lies inside this object's bounds (shapeFlag is
    // treated as false: bounding boxes only).
    bool hitTestPoint(double x, double y, bool shapeFlag = false) const;
    // Whether the object can be the target of mouse and touch events. When it is hit but cannot,
    // the nearest ancestor that can becomes the target. Bitmaps start with false.
    bool get_mouseEnabled() const { return _mouseEnabled; }
    void set_mouseEnabled(bool v) { _mouseEnabled = v; }
    // The bounds in the space of targetCoordinateSpace (null = the stage/global space).
    Rectangle getBounds(const DisplayObject* targetCoordinateSpace) const;

    std::string toString() const;  // "[object DisplayObject <name>]"

    // The properties by name: x, y, scaleX, scaleY, rotation, alpha, visible, name, width, height,
    // and read only mouseX, mouseY.
    static const PropertyTable& staticTable();
    const PropertyTable& propertyTable() const override { return staticTable(); }

protected:
    void propagationPath(std::vector<EventDispatcher*>& path,
                         std::vector<std::shared_ptr<const void>>& keepAlive) const override;

private:
    friend class DisplayObjectContainer;
    friend class Stage;
    void recompose();

    Matrix _matrix;
    double _scaleX = 1;
    double _scaleY = 1;
    double _rotation = 0;
    double _alpha = 1;
    bool _visible = true;
    bool _mouseEnabled = true;
    std::string _name;
    std::vector<Value> _filters;
    DisplayObjectContainer* _parent = nullptr;
    Stage* _stage = nullptr;
    std::shared_ptr<LoaderInfo> _loaderInfo;
};

} // namespace fw
