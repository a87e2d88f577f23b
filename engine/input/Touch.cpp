/*
 * Positions, ageing and property table of one touch. Scene coordinates add the current camera's
 * offset, or nothing when no camera is set. update adds the step's elapsed time, which is what
 * ends the pressed state.
 */
#include "engine/input/Touch.hpp"

#include "engine/CGR.hpp"
#include "platform/geom/Point.hpp"

namespace cg {

Touch::Touch(double x, double y, int id) : id(id), x(x), y(y), startX(x), startY(y) {}

double Touch::get_sceneX() const { return x + (CGR::camera ? CGR::camera->x : 0); }

double Touch::get_sceneY() const { return y + (CGR::camera ? CGR::camera->y : 0); }

void Touch::update() { time += CGR::elapsed; }

const fw::PropertyTable& Touch::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Touch", &fw::Reflective::staticTable());
        t.declare<Touch>("id", [](const Touch& o) { return o.id; }, [](Touch& o, int v) { o.id = v; });
        // Declares a read-write double property bound to a member pointer; it captures t by
        // reference, so it is used only while the table is being built.
        auto number = [&t](const char* name, double Touch::*field) {
            t.declare<Touch>(
                name, [field](const Touch& o) { return o.*field; },
                [field](Touch& o, double v) { o.*field = v; });
        };
        number("x", &Touch::x);
        number("y", &Touch::y);
        number("startX", &Touch::startX);
        number("startY", &Touch::startY);
        number("time", &Touch::time);
        t.declare<Touch>(
            "released", [](const Touch& o) { return o.released; },
            [](Touch& o, bool v) { o.released = v; });
        // sceneX, sceneY and pressed are declared with a getter only, since they are derived
        // values.
        t.declare<Touch>("sceneX", [](const Touch& o) { return o.get_sceneX(); });
        t.declare<Touch>("sceneY", [](const Touch& o) { return o.get_sceneY(); });
        t.declare<Touch>("pressed", [](const Touch& o) { return o.get_pressed(); });
        return t;
    }();
    return table;
}

} // namespace cg
