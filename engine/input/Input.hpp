#pragma once
// Static input state: which keys and mouse buttons are held, which went down or up since the last
// step, the pointer in logical pixels, typed text, and named inputs (a name for a list of keys).
// The framework's event handlers only record; the next engine step reads what they recorded, and
// Input::update, run by the engine after every step (also while paused), clears the one-step
// edges. Main thread only.
//
// Touches (by touch point id, and their ids in the order they began) and controllers (by device id)
// are kept here too. The framework's touch and controller events reach them through the hooks of
// InputDevices, which start out as Input's own handlers; a test or a port may replace a hook.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace fw {
class Event;
class JoystickEvent;
class KeyboardEvent;
class MouseEvent;
class TouchEvent;
} // namespace fw

namespace cg {

class Joystick;
class Touch;

// Either a named input (Left, case index 0) or a key code (Right, case index 1). Converts
// implicitly from a text or a key code, so check("jump") and check(Key::A) both work.
class InputType {
public:
    InputType(std::string name) : _value(std::move(name)) {}  // a name given to Input::define
    InputType(const char* name) : _value(std::string(name)) {}  // a name given to Input::define
    InputType(int code) : _value(code) {}  // a key code (cg::Key)

    static InputType fromLeft(std::string name) { return InputType(std::move(name)); }  // a name
    static InputType fromRight(int code) { return InputType(code); }  // a key code

    // 0 for a name, 1 for a key code.
    int index() const { return static_cast<int>(_value.index()); }
    bool isName() const { return _value.index() == 0; }  // it holds a name
    // The held name; empty for a key code.
    const std::string& name() const;
    // The held key code; 0 for a name.
    int code() const;

private:
    std::variant<std::string, int> _value;
};

// Seams to the touch, controller and gesture code; Input::resetStatics sets them to Input's own
// handlers. Each hook is optional; a missing one means the feature is absent. Input::enable
// registers the touch listeners only when the framework reports touch support, and the controller
// listeners always; the listeners forward the event to these.
struct InputDevices {
    // Receive the stage's touch events.
    std::function<void(fw::Event&)> onTouchBegin, onTouchMove, onTouchEnd;
    // Receive the stage's controller events.
    std::function<void(fw::Event&)> onJoyAxisMove, onJoyBallMove, onJoyButtonDown, onJoyButtonUp,
        onJoyHatMove;
    // End of step for every controller (run by Input::update each step).
    std::function<void()> updateJoysticks;
    // End of step for touches, run only while touch is supported: update every touch, then the
    // gestures when enabled, then drop the touches that ended.
    std::function<void()> updateTouches;
};

class Input {
public:
    Input() = delete;

    static constexpr int kKeyStringMax = 100;  // keyString drops its first character past this + 1

    // Characters typed since start (digits, letters, space; backspace deletes); at most 101 long.
    static std::string keyString;
    // Corrected code of the latest key-down that was not dropped.
    static int lastKey;

    // Left button. mouseUp is false, not true, until the first left-button event.
    static bool mouseDown, mouseUp, mousePressed, mouseReleased;
    // Right button: held, up, went down this step, went up this step.
    static bool rightMouseDown, rightMouseUp, rightMousePressed, rightMouseReleased;
    // Middle button, the same.
    static bool middleMouseDown, middleMouseUp, middleMousePressed, middleMouseReleased;
    // A wheel event arrived whose delta has not been read yet (see get_mouseWheelDelta).
    static bool mouseWheel;
    // Whether the framework delivers touch events: set by enable, and turned on by the first
    // touch that arrives when the device was not known then (a browser tells of touch only so).
    static bool multiTouchSupported;

    static InputDevices devices;  // the seams to touch, controllers and gestures

    // Registers the handlers on CGR::stage (priority 2) and fills the key-code correction table.
    // Does nothing without a stage (and may then be called again later) or when already enabled.
    static void enable();
    // Ends one input step: clears the pressed/released keys and buttons, lets controllers and (with
    // touch support) touches end their step. Held state, typed text and the wheel flag persist.
    static void update();

    // Names a list of key codes, replacing an earlier list of that name.
    static void define(const std::string& name, std::vector<int> keys);
    // Held / went down this step / went up this step. A negative code means any key. An undefined
    // name answers false.
    static bool check(const InputType& input);
    static bool pressed(const InputType& input);   // went down this step (see check)
    static bool released(const InputType& input);  // went up this step (see check)

    // The event's key code after the correction table; -1 means drop the event.
    static int keyCode(int charCode, int keyCode);
    static int keyCode(const fw::KeyboardEvent& e);

    // Pointer in logical pixels (the screen's mouse position); 0 without a screen.
    static int get_mouseX();
    static int get_mouseY();
    // Pointer in stage pixels relative to the screen's offset, truncated toward zero.
    static int get_mouseFlashX();
    static int get_mouseFlashY();
    // The last wheel delta once per wheel event, else 0.
    static int get_mouseWheelDelta();

    // Event handlers (registered by enable; callable directly).
    static void onKeyDown(const fw::KeyboardEvent& e);
    static void onKeyUp(const fw::KeyboardEvent& e);  // a key went up
    static void onMouseDown();  // the left button went down
    static void onMouseUp();  // the left button went up
    static void onMouseWheel(const fw::MouseEvent& e);  // the wheel turned
    static void onMiddleMouseDown();  // the middle button went down
    static void onMiddleMouseUp();  // the middle button went up
    static void onRightMouseDown();  // the right button went down
    static void onRightMouseUp();  // the right button went up

    static bool get_enabled() { return _enabled; }  // enable has registered the handlers
    // Touch handlers (registered by enable when touch is supported). A touch begins at the event's
    // stage position divided by the screen's full scale (the screen's offset is not subtracted)
    // and replaces any touch stored under its id; moves and ends for ids without a touch are
    // ignored. An end only marks the touch released.
    static void onTouchBegin(const fw::TouchEvent& e);
    static void onTouchMove(const fw::TouchEvent& e);  // a finger moved
    static void onTouchEnd(const fw::TouchEvent& e);  // a finger lifted
    // Controller handlers: each event keeps its controller connected for another 3 seconds.
    static void onJoyAxisMove(const fw::JoystickEvent& e);
    static void onJoyBallMove(const fw::JoystickEvent& e);  // a ball rolled
    static void onJoyButtonDown(const fw::JoystickEvent& e);  // a button went down
    static void onJoyButtonUp(const fw::JoystickEvent& e);  // a button went up
    static void onJoyHatMove(const fw::JoystickEvent& e);  // the hat moved

    // The live touches by touch point id, and their ids in the order the touches began (not
    // copies). A touch stays until the end of the step in which its release was first seen (one
    // with a non-zero elapsed time).
    static std::map<int, std::shared_ptr<Touch>>& get_touches() { return _touches; }
    static std::vector<int>& get_touchOrder() { return _touchOrder; }  // (see get_touches)
    // Calls `callback` for every stored touch, released ones not yet dropped included, in id order
    // (which need not be the order they began). The callback may not be empty.
    static void touchPoints(const std::function<void(Touch&)>& callback);
    // End of step for touches: age every touch, run the gesture recogniser when it is enabled,
    // then drop the released touches that have aged.
    static void updateTouches();

    // The controller with this device id, created (not connected) and stored when there is none.
    static std::shared_ptr<Joystick> joystick(int id);
    // How many stored controllers are connected.
    static int get_joysticks();
    // End of step for every stored controller.
    static void updateJoysticks();

    // Back to the state at process start (used by the static initialisation and by tests).
    // Listeners already on a stage stay there.
    static void resetStatics();

private:
    static void keyDown(int code, bool shift);
    static void keyUp(int code);
    static bool queryCode(int code, int num, const std::vector<int>& list);
    static bool query(const InputType& input, int num, const std::vector<int>& list);

    static bool _enabled;
    static std::unordered_map<int, bool> _key;
    static int _keyNum;
    static std::vector<int> _press;
    static int _pressNum;
    static std::vector<int> _release;
    static int _releaseNum;
    static int _mouseWheelDelta;
    static std::map<int, std::shared_ptr<Touch>> _touches;
    static std::vector<int> _touchOrder;
    static std::map<int, std::shared_ptr<Joystick>> _joysticks;
    static std::map<std::string, std::vector<int>> _control;
    static std::unordered_map<std::string, int> _nativeCorrection;
};

} // namespace cg
