/*
 * Holds the engine's static input state and the framework event handlers that fill it. Key events
 * pass through the correction table into _key, _keyNum and the _press/_release lists, and mouse
 * events set button flags. Touch and controller events reach _touches and _joysticks through the
 * InputDevices hooks. check, pressed and released read this state between steps. update clears the
 * one-step lists and flags, then runs the controller and touch end-of-step hooks.
 */
#include "engine/input/Input.hpp"

#include <algorithm>
#include <cctype>

#include "engine/CGR.hpp"
#include "engine/Screen.hpp"
#include "engine/input/Gesture.hpp"
#include "engine/input/Joystick.hpp"
#include "engine/input/Touch.hpp"
#include "platform/Multitouch.hpp"
#include "platform/Num.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/JoystickEvent.hpp"
#include "platform/events/KeyboardEvent.hpp"
#include "platform/events/MouseEvent.hpp"
#include "platform/events/TouchEvent.hpp"

namespace cg {

namespace {
constexpr int BACKSPACE = 8;
constexpr int CAPS_LOCK = 20;
constexpr int SPACE = 32;
// Passed with every keyboard and mouse listener; the touch and controller listeners are registered
// without a priority argument.
constexpr int LISTENER_PRIORITY = 2;

// InputType::name returns a reference, so a key-code InputType needs an empty string that outlives
// the call.
const std::string EMPTY_NAME;

// Some platforms report keys by odd char/key code pairs; these map them to the engine's codes.
// -1 drops the event.
void fillCorrection(std::unordered_map<std::string, int>& table) {
    static const std::pair<const char*, int> entries[] = {
        {"0_64", 45},    {"0_65", 35},    {"0_66", 40},    {"0_67", 34},    {"0_68", 37},
        {"0_69", -1},    {"0_70", 39},    {"0_71", 36},    {"0_72", 38},    {"0_73", 33},
        {"0_266", 46},   {"123_222", 219}, {"125_187", 221}, {"126_233", 192},
        {"0_80", 112},   {"0_81", 113},   {"0_82", 114},   {"0_83", 115},   {"0_84", 116},
        {"0_85", 117},   {"0_86", 118},   {"0_87", 119},   {"0_88", 120},   {"0_89", 121},
        {"0_90", 122},   {"48_224", 48},  {"49_38", 49},   {"50_233", 50},  {"51_34", 51},
        {"52_222", 52},  {"53_40", 53},   {"54_189", 54},  {"55_232", 55},  {"56_95", 56},
        {"57_231", 57},  {"48_64", 96},   {"49_65", 97},   {"50_66", 98},   {"51_67", 99},
        {"52_68", 100},  {"53_69", 101},  {"54_70", 102},  {"55_71", 103},  {"56_72", 104},
        {"57_73", 105},  {"42_268", 106}, {"43_270", 107}, {"45_269", 109}, {"46_266", 110},
        {"44_266", 110}, {"47_267", 111},
    };
    // Keys are "charCode_keyCode", the same text keyCode builds for its lookup.
    for (const auto& [key, code] : entries) table[key] = code;
}

// Marks `code` in the per-step list at index `num`, growing the list only when needed.
void record(std::vector<int>& list, int& num, int code) {
    // The list never shrinks, because clearStep only resets the used slots, so every slot from num
    // on is -1. For example, a fourth key in one step with size 3 grows the list to 4.
    if (static_cast<int>(list.size()) <= num) list.resize(num + 1, -1);
    list[num] = code;
    ++num;
}

void clearStep(std::vector<int>& list, int& num) {
    // Only the first num slots were written since the last clear, so walking just those restores
    // all -1 and keeps the size.
    for (int i = num - 1; i >= 0; --i) list[i] = -1;
    num = 0;
}
} // namespace

const std::string& InputType::name() const {
    if (const auto* s = std::get_if<std::string>(&_value)) return *s;
    return EMPTY_NAME;
}

int InputType::code() const {
    if (const auto* c = std::get_if<int>(&_value)) return *c;
    return 0;
}

std::string Input::keyString;
int Input::lastKey = 0;
bool Input::mouseDown = false;
bool Input::mouseUp = false;
bool Input::mousePressed = false;
bool Input::mouseReleased = false;
bool Input::rightMouseDown = false;
bool Input::rightMouseUp = false;
bool Input::rightMousePressed = false;
bool Input::rightMouseReleased = false;
bool Input::middleMouseDown = false;
bool Input::middleMouseUp = false;
bool Input::middleMousePressed = false;
bool Input::middleMouseReleased = false;
bool Input::mouseWheel = false;
bool Input::multiTouchSupported = false;
InputDevices Input::devices;
bool Input::_enabled = false;
std::unordered_map<int, bool> Input::_key;
int Input::_keyNum = 0;
std::vector<int> Input::_press;
int Input::_pressNum = 0;
std::vector<int> Input::_release;
int Input::_releaseNum = 0;
int Input::_mouseWheelDelta = 0;
std::map<int, std::shared_ptr<Touch>> Input::_touches;
std::vector<int> Input::_touchOrder;
std::map<int, std::shared_ptr<Joystick>> Input::_joysticks;
std::map<std::string, std::vector<int>> Input::_control;
std::unordered_map<std::string, int> Input::_nativeCorrection;

// Clears every field, then points each InputDevices hook back at Input's own handlers, dropping
// any replacement.
void Input::resetStatics() {
    keyString.clear();
    lastKey = 0;
    mouseDown = mouseUp = mousePressed = mouseReleased = false;
    rightMouseDown = rightMouseUp = rightMousePressed = rightMouseReleased = false;
    middleMouseDown = middleMouseUp = middleMousePressed = middleMouseReleased = false;
    mouseWheel = false;
    multiTouchSupported = false;
    _enabled = false;
    _key.clear();
    _keyNum = 0;
    _press.clear();
    _pressNum = 0;
    _release.clear();
    _releaseNum = 0;
    _mouseWheelDelta = 0;
    _touches.clear();
    _touchOrder.clear();
    _joysticks.clear();
    _control.clear();
    _nativeCorrection.clear();

    // Adapts a typed handler to the generic event signature the hooks use; an event of another
    // type is ignored rather than miscast.
    auto touch = [](void (*handler)(const fw::TouchEvent&)) {
        return [handler](fw::Event& e) {
            if (auto* t = dynamic_cast<fw::TouchEvent*>(&e)) handler(*t);
        };
    };
    auto joy = [](void (*handler)(const fw::JoystickEvent&)) {
        return [handler](fw::Event& e) {
            if (auto* j = dynamic_cast<fw::JoystickEvent*>(&e)) handler(*j);
        };
    };
    devices.onTouchBegin = touch(&Input::onTouchBegin);
    devices.onTouchMove = touch(&Input::onTouchMove);
    devices.onTouchEnd = touch(&Input::onTouchEnd);
    devices.onJoyAxisMove = joy(&Input::onJoyAxisMove);
    devices.onJoyBallMove = joy(&Input::onJoyBallMove);
    devices.onJoyButtonDown = joy(&Input::onJoyButtonDown);
    devices.onJoyButtonUp = joy(&Input::onJoyButtonUp);
    devices.onJoyHatMove = joy(&Input::onJoyHatMove);
    devices.updateJoysticks = &Input::updateJoysticks;
    devices.updateTouches = &Input::updateTouches;
}

void Input::enable() {
    auto stage = CGR::stage;
    // Without a stage there is nothing to listen on; _enabled stays false, so a later call can
    // still register.
    if (_enabled || !stage) return;

    auto key = [](void (*handler)(const fw::KeyboardEvent&)) {
        return [handler](fw::Event& e) {
            if (auto* k = dynamic_cast<fw::KeyboardEvent*>(&e)) handler(*k);
        };
    };
    auto button = [](void (*handler)()) { return [handler](fw::Event&) { handler(); }; };
    stage->addEventListener("keyDown", key(&Input::onKeyDown), false, LISTENER_PRIORITY);
    stage->addEventListener("keyUp", key(&Input::onKeyUp), false, LISTENER_PRIORITY);
    stage->addEventListener("mouseDown", button(&Input::onMouseDown), false, LISTENER_PRIORITY);
    stage->addEventListener("mouseUp", button(&Input::onMouseUp), false, LISTENER_PRIORITY);
    stage->addEventListener(
        "mouseWheel",
        [](fw::Event& e) {
            if (auto* m = dynamic_cast<fw::MouseEvent*>(&e)) onMouseWheel(*m);
        },
        false, LISTENER_PRIORITY);
    stage->addEventListener("middleMouseDown", button(&Input::onMiddleMouseDown), false,
                            LISTENER_PRIORITY);
    stage->addEventListener("middleMouseUp", button(&Input::onMiddleMouseUp), false,
                            LISTENER_PRIORITY);
    stage->addEventListener("rightMouseDown", button(&Input::onRightMouseDown), false,
                            LISTENER_PRIORITY);
    stage->addEventListener("rightMouseUp", button(&Input::onRightMouseUp), false,
                            LISTENER_PRIORITY);

    // Forwarders read the hook at event time, so devices connected later still get events.
    auto forward = [](std::function<void(fw::Event&)> InputDevices::*hook) {
        // An empty hook drops the event instead of calling an empty std::function, which would
        // throw.
        return [hook](fw::Event& e) {
            if (devices.*hook) (devices.*hook)(e);
        };
    };
    // Touch is known at start-up, or from the first touch that arrives: a browser, or a touch
    // screen plugged in later, shows its device only then. The framework delivers no touch
    // before it knows of one.
    multiTouchSupported = fw::Multitouch::get_supportsTouchEvents();
    // The input mode is set only when touch is known here; support found later through the touch
    // listeners sets the flag alone.
    if (multiTouchSupported) fw::Multitouch::set_inputMode(fw::MultitouchInputMode::TOUCH_POINT);
    auto touch = [](std::function<void(fw::Event&)> InputDevices::*hook) {
        return [hook](fw::Event& e) {
            // Support is asked again only while it is still unknown; once true it stays true, and
            // Input::update then runs the touch end-of-step hook.
            if (!multiTouchSupported) multiTouchSupported = fw::Multitouch::get_supportsTouchEvents();
            if (multiTouchSupported && devices.*hook) (devices.*hook)(e);
        };
    };
    stage->addEventListener("touchBegin", touch(&InputDevices::onTouchBegin));
    stage->addEventListener("touchMove", touch(&InputDevices::onTouchMove));
    stage->addEventListener("touchEnd", touch(&InputDevices::onTouchEnd));
    stage->addEventListener("axisMove", forward(&InputDevices::onJoyAxisMove));
    stage->addEventListener("ballMove", forward(&InputDevices::onJoyBallMove));
    stage->addEventListener("buttonDown", forward(&InputDevices::onJoyButtonDown));
    stage->addEventListener("buttonUp", forward(&InputDevices::onJoyButtonUp));
    stage->addEventListener("hatMove", forward(&InputDevices::onJoyHatMove));

    // Filled only by the first enable that has a stage, since _enabled blocks later calls.
    fillCorrection(_nativeCorrection);
    _enabled = true;
}

void Input::update() {
    // Clears only this step's edges; _key and _keyNum persist, so check still sees keys that are
    // held.
    clearStep(_press, _pressNum);
    clearStep(_release, _releaseNum);
    mousePressed = mouseReleased = false;
    middleMousePressed = middleMouseReleased = false;
    rightMousePressed = rightMouseReleased = false;
    if (devices.updateJoysticks) devices.updateJoysticks();
    // Skipped until touch support is known; the touch listeners deliver nothing before then, so
    // there are no touches to age.
    if (multiTouchSupported && devices.updateTouches) devices.updateTouches();
}

void Input::define(const std::string& name, std::vector<int> keys) {
    // Replaces rather than merges: define("jump", {32}) then define("jump", {38}) leaves only 38.
    _control[name] = std::move(keys);
}

bool Input::queryCode(int code, int num, const std::vector<int>& list) {
    // A negative code means any key, so it answers whether anything was recorded in the list this
    // step.
    if (code < 0) return num > 0;
    for (int i = 0; i < num; ++i)
        if (list[i] == code) return true;
    return false;
}

bool Input::query(const InputType& input, int num, const std::vector<int>& list) {
    // A key code is tested directly. A name is true when any code in its defined list matches, so
    // a name listing -1 matches any key.
    if (!input.isName()) return queryCode(input.code(), num, list);
    auto it = _control.find(input.name());
    if (it == _control.end()) return false;
    for (int code : it->second)
        if (queryCode(code, num, list)) return true;
    return false;
}

bool Input::check(const InputType& input) {
    auto held = [](int code) {
        // Negative means any key here too, answered by the held-key count rather than a lookup.
        if (code < 0) return _keyNum > 0;
        auto it = _key.find(code);
        // find, unlike operator[], adds no entry; a code never seen counts as not held.
        return it != _key.end() && it->second;
    };
    if (!input.isName()) return held(input.code());
    auto it = _control.find(input.name());
    if (it == _control.end()) return false;
    for (int code : it->second)
        if (held(code)) return true;
    return false;
}

bool Input::pressed(const InputType& input) { return query(input, _pressNum, _press); }

bool Input::released(const InputType& input) { return query(input, _releaseNum, _release); }

int Input::keyCode(int charCode, int keyCode) {
    // A pair not in the table returns keyCode unchanged. An entry of -1 makes keyDown and keyUp
    // ignore the event.
    auto it = _nativeCorrection.find(std::to_string(charCode) + "_" + std::to_string(keyCode));
    return it == _nativeCorrection.end() ? keyCode : it->second;
}

int Input::keyCode(const fw::KeyboardEvent& e) { return keyCode(e.charCode, e.keyCode); }

int Input::get_mouseX() { return CGR::screen ? CGR::screen->get_mouseX() : 0; }

int Input::get_mouseY() { return CGR::screen ? CGR::screen->get_mouseY() : 0; }

int Input::get_mouseFlashX() {
    if (!CGR::stage) return 0;
    // Without a screen the offset is 0, and the result is the stage pointer converted by
    // fw::toInt.
    int offset = CGR::screen ? CGR::screen->get_x() : 0;
    return fw::toInt(CGR::stage->get_pointerX() - offset);
}

int Input::get_mouseFlashY() {
    if (!CGR::stage) return 0;
    int offset = CGR::screen ? CGR::screen->get_y() : 0;
    return fw::toInt(CGR::stage->get_pointerY() - offset);
}

int Input::get_mouseWheelDelta() {
    if (!mouseWheel) return 0;
    // Reading consumes the event: a second call returns 0 until another wheel event arrives. Only
    // the latest delta is kept, so two events before a read report just the second.
    mouseWheel = false;
    return _mouseWheelDelta;
}

void Input::keyDown(int code, bool shift) {
    // -1 is the correction table's drop marker; such an event changes nothing, not even lastKey.
    if (code == -1) return;
    lastKey = code;
    if (code == BACKSPACE) {
        if (!keyString.empty()) keyString.pop_back();
    } else if (code == SPACE || (code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
        // Trims before appending. At 100 characters nothing is trimmed and the text reaches 101;
        // at 101 one is dropped and the append makes 101 again.
        if (static_cast<int>(keyString.size()) > kKeyStringMax) keyString.erase(0, 1);
        char c = static_cast<char>(code);
        // Exactly one of Shift and a held Caps Lock key gives a capital.
        keyString += shift == check(CAPS_LOCK) ? static_cast<char>(std::tolower(c)) : c;
    }
    // operator[] creates a false entry for a new code. The held test makes repeated key-downs add
    // only text and lastKey, not another press, so _keyNum equals the number of true entries.
    auto& held = _key[code];
    if (!held) {
        held = true;
        ++_keyNum;
        record(_press, _pressNum, code);
    }
}

void Input::keyUp(int code) {
    if (code == -1) return;
    auto it = _key.find(code);
    // A key-up for a key that is not held, never seen or already up, is ignored, so _keyNum is
    // never decremented for it.
    if (it == _key.end() || !it->second) return;
    it->second = false;
    --_keyNum;
    record(_release, _releaseNum, code);
}

void Input::onKeyDown(const fw::KeyboardEvent& e) { keyDown(keyCode(e), e.shiftKey); }

void Input::onKeyUp(const fw::KeyboardEvent& e) { keyUp(keyCode(e)); }

void Input::onMouseDown() {
    // A repeated down while the button is held is ignored, so mousePressed marks only the first
    // down. Up has no such test and sets its edge on every event.
    if (mouseDown) return;
    mouseDown = true;
    mouseUp = false;
    mousePressed = true;
}

void Input::onMouseUp() {
    mouseDown = false;
    mouseUp = true;
    mouseReleased = true;
}

void Input::onMouseWheel(const fw::MouseEvent& e) {
    mouseWheel = true;
    _mouseWheelDelta = e.delta;
}

void Input::onMiddleMouseDown() {
    if (middleMouseDown) return;
    middleMouseDown = true;
    middleMouseUp = false;
    middleMousePressed = true;
}

void Input::onMiddleMouseUp() {
    middleMouseDown = false;
    middleMouseUp = true;
    middleMouseReleased = true;
}

void Input::onRightMouseDown() {
    if (rightMouseDown) return;
    rightMouseDown = true;
    rightMouseUp = false;
    rightMousePressed = true;
}

void Input::onRightMouseUp() {
    rightMouseDown = false;
    rightMouseUp = true;
    rightMouseReleased = true;
}

namespace {
// Without a screen the scale is 1 and touches stay in stage pixels.
double touchScaleX() { return CGR::screen ? CGR::screen->fullScaleX : 1; }
double touchScaleY() { return CGR::screen ? CGR::screen->fullScaleY : 1; }
} // namespace

void Input::onTouchBegin(const fw::TouchEvent& e) {
    // A touch point id reused before its old touch is dropped replaces the stored touch.
    _touches[e.touchPointID] =
        std::make_shared<Touch>(e.stageX / touchScaleX(), e.stageY / touchScaleY(), e.touchPointID);
    _touchOrder.push_back(e.touchPointID);
}

void Input::onTouchMove(const fw::TouchEvent& e) {
    auto it = _touches.find(e.touchPointID);
    if (it == _touches.end()) return;
    it->second->x = e.stageX / touchScaleX();
    it->second->y = e.stageY / touchScaleY();
}

void Input::onTouchEnd(const fw::TouchEvent& e) {
    auto it = _touches.find(e.touchPointID);
    // The touch is not removed here; updateTouches drops it after the recogniser's step has seen
    // the release.
    if (it != _touches.end()) it->second->released = true;
}

void Input::touchPoints(const std::function<void(Touch&)>& callback) {
    // A snapshot, so a callback that changes the touches does not upset the walk.
    std::vector<std::shared_ptr<Touch>> touches;
    for (const auto& entry : _touches) touches.push_back(entry.second);
    for (const auto& t : touches) callback(*t);
}

void Input::updateTouches() {
    // The order matters: touches age first, the recogniser then reads them, and released ones go
    // last, so a gesture can see a finger lift in the step it is dropped.
    for (const auto& entry : _touches) entry.second->update();
    if (Gesture::enabled) Gesture::update();
    // Erasing from _touches while walking it would invalidate the iterator, so the walk goes over
    // a copy.
    std::vector<std::pair<int, std::shared_ptr<Touch>>> snapshot(_touches.begin(), _touches.end());
    for (const auto& [id, touch] : snapshot) {
        // A released touch whose time is still 0 after aging is kept one more step. Each aged
        // released touch leaves both _touches and _touchOrder.
        if (!touch->released || touch->time == 0) continue;
        _touches.erase(id);
        auto listed = std::find(_touchOrder.begin(), _touchOrder.end(), id);
        if (listed != _touchOrder.end()) _touchOrder.erase(listed);
    }
}

std::shared_ptr<Joystick> Input::joystick(int id) {
    // operator[] makes an empty slot for a new id, which is filled at once, so no stored
    // controller is null. Looking up an unknown id stores a controller that is not connected.
    auto& joy = _joysticks[id];
    if (!joy) joy = std::make_shared<Joystick>();
    return joy;
}

int Input::get_joysticks() {
    int connected = 0;
    // joystick() also stores controllers that were only looked up, so only the connected ones are
    // counted.
    for (const auto& entry : _joysticks)
        if (entry.second->get_connected()) ++connected;
    return connected;
}

void Input::updateJoysticks() {
    // Every stored controller gets its end-of-step update, connected or not.
    for (const auto& entry : _joysticks) entry.second->update();
}

namespace {
std::shared_ptr<Joystick> heardFrom(int device) {
    auto joy = Input::joystick(device);
    // Any event from a device marks it connected, and the first one creates its controller.
    joy->set_connected(true);
    return joy;
}
} // namespace

void Input::onJoyAxisMove(const fw::JoystickEvent& e) { heardFrom(e.device)->axis = e.axis; }

void Input::onJoyBallMove(const fw::JoystickEvent& e) {
    auto joy = heardFrom(e.device);
    // Ball and hat values pass through Joystick::deadZoned; an axis event's value is stored as
    // given.
    joy->ball.x = Joystick::deadZoned(e.x);
    joy->ball.y = Joystick::deadZoned(e.y);
}

void Input::onJoyButtonDown(const fw::JoystickEvent& e) {
    heardFrom(e.device)->buttons[e.id] = JoyButtonState::BUTTON_PRESSED;
}

void Input::onJoyButtonUp(const fw::JoystickEvent& e) {
    heardFrom(e.device)->buttons[e.id] = JoyButtonState::BUTTON_RELEASED;
}

void Input::onJoyHatMove(const fw::JoystickEvent& e) {
    auto joy = heardFrom(e.device);
    joy->hat.x = Joystick::deadZoned(e.x);
    joy->hat.y = Joystick::deadZoned(e.y);
}

} // namespace cg
