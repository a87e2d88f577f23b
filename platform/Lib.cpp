/*
 * Runs the program's window and main loop from one process-wide LibState. createWindow opens the
 * backend's window and makes the stage with a root MovieClip on it. Each runFrame polls input,
 * fires due timers, broadcasts ENTER_FRAME and renders, then waits for the next frame. Input
 * records become keyboard, mouse, touch, joystick and focus events. Each dispatch and callback
 * runs under guard, which sends any exception to the uncaught handler or to defaultUncaught.
 * Because a handler may close or shut down the Lib, runFrame checks the quit flag and the stage's
 * identity after every step.
 */
#include "platform/Lib.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "platform/Assets.hpp"
#include "platform/Backend.hpp"
#include "platform/Error.hpp"
#include "platform/FrameLog.hpp"
#include "platform/Host.hpp"
#include "platform/Multitouch.hpp"
#include "platform/Num.hpp"
#include "platform/Timer.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/JoystickEvent.hpp"
#include "platform/events/KeyboardEvent.hpp"
#include "platform/events/ScratchStack.hpp"
#include "platform/events/MouseEvent.hpp"
#include "platform/events/TouchEvent.hpp"

namespace fw {

namespace {

struct LibState {
    std::string company, file, packageName, version;
    std::unique_ptr<Backend> backend;
    std::shared_ptr<Stage> stage;
    std::shared_ptr<MovieClip> root;
    bool quit = false;
    // Backend clock reading taken when the window opened; getTimer and getTimeStamp count from it.
    double originMs = 0;
    // Deadline of the next frame on the backend clock, advanced by one period each frame.
    double nextFrameMs = 0;
    // Press state per button: 0 left, 1 middle, 2 right, following the order of the DOWN, UP and
    // CLICK tables. The targets are weak, so an object removed while pressed is not kept alive.
    bool pressed[3] = {false, false, false};
    std::weak_ptr<DisplayObject> pressTarget[3];
    // Empty means guard falls back to defaultUncaught.
    Lib::UncaughtHandler uncaught;
};

// Never destroyed: the backend is torn down by Lib::shutdown on the normal path. A static
// destructor would run from any exit(), including a display library's on a dead connection, and
// close the window on it.
LibState& state() {
    static LibState* s = new LibState;
    return *s;
}

// Zero is the first call, so this clock is only comparable with itself; Lib::clockMs uses it only
// when there is no backend.
double steadyMs() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// True only for an fw::Error of Kind::Resource; a null pointer or any other thrown type gives
// false.
bool isResourceError(std::exception_ptr error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.kind() == Error::Kind::Resource;
    } catch (...) {
        return false;
    }
}

// Runs under guard so that a listener that throws does not stop the loop over the frame's
// remaining input records.
void dispatchTo(EventDispatcher& target, Event& event) {
    Lib::guard([&] { target.dispatchEvent(event); });
}

// Pointer events go to the object under the pointer (or the stage) and bubble up to the stage.
std::shared_ptr<DisplayObject> pointerTarget(const std::shared_ptr<Stage>& stage, double x, double y) {
    std::shared_ptr<DisplayObject> target = stage->getPointerTarget(x, y);
    return target ? target : std::static_pointer_cast<DisplayObject>(stage);
}

void handleMouse(const std::shared_ptr<Stage>& stage, const InputRecord& r) {
    auto& s = state();
    // Out-of-range buttons are folded into the table range: button 7 becomes 2 (right), and -1
    // becomes 0 (left).
    int button = std::clamp(r.button, 0, 2);
    static const char* DOWN[3] = {MouseEvent::MOUSE_DOWN, MouseEvent::MIDDLE_MOUSE_DOWN, MouseEvent::RIGHT_MOUSE_DOWN};
    static const char* UP[3] = {MouseEvent::MOUSE_UP, MouseEvent::MIDDLE_MOUSE_UP, MouseEvent::RIGHT_MOUSE_UP};
    static const char* CLICK[3] = {MouseEvent::CLICK, MouseEvent::MIDDLE_CLICK, MouseEvent::RIGHT_CLICK};

    double x = r.x, y = r.y;
    // Wheel records take the last known pointer position instead of their own coordinates. Every
    // other kind moves the pointer first, so the hit test and the stage's pointer getters agree.
    if (r.kind == InputKind::MouseWheel) {
        x = stage->get_pointerX();
        y = stage->get_pointerY();
    } else {
        stage->setPointer(x, y);
    }
    std::shared_ptr<DisplayObject> target = pointerTarget(stage, x, y);
    // Local coordinates are computed against the target for each event sent. Only a wheel event
    // carries a nonzero delta.
    auto send = [&](const char* type, bool down) {
        Point local = target->globalToLocal(Point(x, y));
        MouseEvent e(type, true, false, local.x, local.y, r.ctrl, r.alt, r.shift, down,
                     r.kind == InputKind::MouseWheel ? r.delta : 0);
        e.stageX = x;
        e.stageY = y;
        dispatchTo(*target, e);
    };
    switch (r.kind) {
    case InputKind::MouseDown:
        s.pressed[button] = true;
        s.pressTarget[button] = target;
        send(DOWN[button], true);
        break;
    case InputKind::MouseUp: {
        // The press state is read before it is cleared. The button-down flag passed afterwards is
        // s.pressed[0] as it is after clearing: releasing the left button gives false, while
        // releasing the right one with the left still held gives true.
        bool wasPressed = s.pressed[button];
        std::shared_ptr<DisplayObject> pressTarget = s.pressTarget[button].lock();
        s.pressed[button] = false;
        s.pressTarget[button].reset();
        send(UP[button], s.pressed[0]);
        // A click needs the press and the release on the same object.
        if (wasPressed && pressTarget == target) send(CLICK[button], s.pressed[0]);
        break;
    }
    case InputKind::MouseMove:
        send(MouseEvent::MOUSE_MOVE, s.pressed[0]);
        break;
    default:
        send(MouseEvent::MOUSE_WHEEL, s.pressed[0]);
        break;
    }
}

void handleTouch(const std::shared_ptr<Stage>& stage, const InputRecord& r) {
    // Touch points are delivered only in touch-point mode.
    if (Multitouch::get_inputMode() != MultitouchInputMode::TOUCH_POINT) return;
    // Any touch kind other than TouchBegin or TouchMove is sent as TOUCH_END.
    const char* type = r.kind == InputKind::TouchBegin  ? TouchEvent::TOUCH_BEGIN
                       : r.kind == InputKind::TouchMove ? TouchEvent::TOUCH_MOVE
                                                        : TouchEvent::TOUCH_END;
    std::shared_ptr<DisplayObject> target = pointerTarget(stage, r.x, r.y);
    Point local = target->globalToLocal(Point(r.x, r.y));
    TouchEvent e(type, true, false, r.touchId, r.primary, local.x, local.y, r.sizeX, r.sizeY, r.pressure);
    e.stageX = r.x;
    e.stageY = r.y;
    e.ctrlKey = r.ctrl;
    e.altKey = r.alt;
    e.shiftKey = r.shift;
    dispatchTo(*target, e);
}

void handleInput(const InputRecord& r) {
    auto& s = state();
    std::shared_ptr<Stage> stage = s.stage;  // a handler may shut the Lib down
    if (!stage) return;
    switch (r.kind) {
    case InputKind::KeyDown:
    case InputKind::KeyUp: {
        KeyboardEvent e(r.kind == InputKind::KeyDown ? KeyboardEvent::KEY_DOWN : KeyboardEvent::KEY_UP,
                        true, false, r.charCode, r.keyCode, 0, r.ctrl, r.alt, r.shift);
        std::shared_ptr<DisplayObject> focus = stage->get_focus();
        // The focused object receives the key only while it is still on this stage; otherwise the
        // stage receives it.
        if (focus && focus->get_stage() == stage.get()) dispatchTo(*focus, e);
        else dispatchTo(*stage, e);
        break;
    }
    case InputKind::MouseDown:
    case InputKind::MouseUp:
    case InputKind::MouseMove:
    case InputKind::MouseWheel:
        handleMouse(stage, r);
        break;
    case InputKind::TouchBegin:
    case InputKind::TouchMove:
    case InputKind::TouchEnd: {
        // A browser, or a touch screen plugged in later, shows its touch device only with its
        // first touch: that touch is the proof.
        if (!Multitouch::get_supportsTouchEvents()) Multitouch::set_supportsTouchEvents(true);
        handleTouch(stage, r);
        // The primary touch also drives the pointer, so code written for the mouse works by
        // touch. Backends drop their own mouse copies of touches, so nothing arrives twice.
        if (r.primary && s.stage == stage && !s.quit) {
            InputRecord pointer = r;
            pointer.kind = r.kind == InputKind::TouchBegin ? InputKind::MouseDown
                           : r.kind == InputKind::TouchMove ? InputKind::MouseMove
                                                            : InputKind::MouseUp;
            pointer.button = 0;
            handleMouse(stage, pointer);
        }
        break;
    }
    case InputKind::JoyAxisMove:
    case InputKind::JoyBallMove:
    case InputKind::JoyButtonDown:
    case InputKind::JoyButtonUp:
    case InputKind::JoyHatMove: {
        const char* type = r.kind == InputKind::JoyAxisMove     ? JoystickEvent::AXIS_MOVE
                           : r.kind == InputKind::JoyBallMove   ? JoystickEvent::BALL_MOVE
                           : r.kind == InputKind::JoyButtonDown ? JoystickEvent::BUTTON_DOWN
                           : r.kind == InputKind::JoyButtonUp   ? JoystickEvent::BUTTON_UP
                                                                : JoystickEvent::HAT_MOVE;
        // Joystick events do not bubble and always go to the stage itself.
        JoystickEvent e(type, false, false, r.device, r.id, r.x, r.y, r.z);
        // A non-empty axes list replaces the record's x, y and z. For example, axes {0.5} gives x
        // 0.5, y 0 and z 0.
        if (r.kind == InputKind::JoyAxisMove && !r.axes.empty()) {
            e.axis = r.axes;
            e.x = r.axes[0];
            e.y = r.axes.size() > 1 ? r.axes[1] : 0;
            e.z = r.axes.size() > 2 ? r.axes[2] : 0;
        }
        dispatchTo(*stage, e);
        break;
    }
    case InputKind::FocusGained: {
        Event e(Event::ACTIVATE);
        dispatchTo(*stage, e);
        break;
    }
    case InputKind::FocusLost: {
        Event e(Event::DEACTIVATE);
        dispatchTo(*stage, e);
        break;
    }
    case InputKind::Resize:
        Lib::guard([&] { stage->resize(r.width, r.height); });
        break;
    // DEACTIVATE is sent before the flag is set, so listeners still run. runFrame then stops at
    // its next check.
    case InputKind::Quit: {
        Event e(Event::DEACTIVATE);
        dispatchTo(*stage, e);
        s.quit = true;
        break;
    }
    }
}

} // namespace

void setBackend(std::unique_ptr<Backend> b) { state().backend = std::move(b); }
Backend* backend() { return state().backend.get(); }

void Lib::setPackage(const std::string& company, const std::string& file, const std::string& packageName,
                     const std::string& version) {
    auto& s = state();
    s.company = company;
    s.file = file;
    s.packageName = packageName;
    s.version = version;
}

const std::string& Lib::company() { return state().company; }
const std::string& Lib::file() { return state().file; }
const std::string& Lib::packageName() { return state().packageName; }
const std::string& Lib::version() { return state().version; }

void Lib::createWindow(OnCreated onCreated, int width, int height, double frameRate, uint32_t color, int flags,
                       const std::string& title, std::shared_ptr<BitmapData> icon, StageFactory stageClass) {
    auto& s = state();
    // Only one window per run; shutdown clears the stage, and only then can another be made.
    if (s.stage) throwError("The window already exists.");
    FrameLog::open();
    if (!s.backend) s.backend = makeSdlBackend();
    if (!s.backend) throwError("No display backend is available.");

    WindowConfig config;
    config.width = width;
    config.height = height;
    config.frameRate = frameRate;
    // Only the low 24 bits are used, so 0xFF336699 becomes 0x336699.
    config.color = color & 0xFFFFFF;
    config.flags = flags;
    config.title = title;
    s.backend->openWindow(config);

    std::shared_ptr<Stage> stage = stageClass ? stageClass(width, height, color & 0xFFFFFF)
                                              : std::make_shared<Stage>(width, height, color & 0xFFFFFF);
    if (!stage) throwError("The stage factory returned no stage.");
    stage->set_frameRate(frameRate);
    s.stage = stage;
    s.quit = false;
    s.originMs = s.backend->clockMs();
    // The first frame's deadline is now, so the first wait begins one period later.
    s.nextFrameMs = s.originMs;
    // The starting value comes from the backend; a first touch can still turn support on later in
    // handleInput.
    Multitouch::set_supportsTouchEvents(s.backend->supportsTouch());

    s.root = std::make_shared<MovieClip>();
    stage->addChild(s.root);

    // Runs after the root is on the stage, so the callback can add children to Lib::current().
    if (onCreated) guard(onCreated);
}

bool Lib::runFrame() {
    auto& s = state();
    // False without a window or backend, or once quit is set; the caller's loop ends on false.
    if (!s.stage || !s.backend || s.quit) return false;
    std::shared_ptr<Stage> stage = s.stage;
    Backend* b = s.backend.get();

    // Reused from frame to frame: a moving pointer would otherwise allocate every frame.
    ScratchStack<std::vector<InputRecord>>::Use scratch;
    std::vector<InputRecord>& input = *scratch;
    FrameLog::begin();
    b->pollEvents(input);
    for (const auto& r : input) {
        // Records left after a quit or a stage replacement are dropped with the frame's scratch
        // vector.
        if (s.quit || s.stage != stage) break;
        handleInput(r);
    }
    FrameLog::mark(FrameLog::Input);
    if (s.quit || s.stage != stage) return false;

    // Timers compare against the backend clock, which may be virtual.
    guard([&] { Timer::fireDue(b->clockMs()); });
    FrameLog::mark(FrameLog::Timers);
    if (s.quit || s.stage != stage) return false;

    guard([&] {
        Event e(Event::ENTER_FRAME);
        stage->broadcast(e);
    });
    FrameLog::mark(FrameLog::Update);
    if (s.quit || s.stage != stage) return false;

    // The backend marks the end of its drawing, before it presents.
    guard([&] { b->render(*stage); });
    FrameLog::mark(FrameLog::Present);
    if (s.quit || s.stage != stage) return false;

    // Pace to the frame rate, waking for timers in between. A backend whose clock does not reach
    // the deadline (a paused virtual clock) ends the wait instead of spinning.
    double period = 1000.0 / stage->get_frameRate();
    double now = b->clockMs();
    s.nextFrameMs += period;
    // For example, with now = 100 and a period of 16.667, a deadline that has only reached 50 is
    // below 83.3. It is reset to 100, so the next frame waits a full period instead of running
    // several frames back to back.
    if (s.nextFrameMs < now - period) s.nextFrameMs = now;  // far behind: do not race to catch up
    while (!s.quit && s.stage == stage) {
        now = b->clockMs();
        if (now >= s.nextFrameMs) break;
        // The wait ends at whichever comes first, the frame deadline or the next timer, so timers
        // keep firing between frames.
        double until = std::min(s.nextFrameMs, Timer::nextDue());
        if (until > now) b->waitUntil(until);
        double after = b->clockMs();
        FrameLog::betweenStart();
        guard([&] { Timer::fireDue(after); });
        FrameLog::betweenEnd();
        if (after < until) break;
    }
    // True only when the next runFrame can go on with the same stage.
    return !s.quit && s.stage == stage;
}

// Delivers one record outside runFrame; it is ignored before the window exists or after quit.
void Lib::dispatchInput(const InputRecord& record) {
    auto& s = state();
    if (!s.stage || s.quit) return;
    handleInput(record);
}

// Only sets the flag. runFrame sees it and returns false, and teardown is left to shutdown.
void Lib::close() { state().quit = true; }

void Lib::shutdown() {
    auto& s = state();
    // Loader threads end first: they read statics that the end of the program destroys.
    Assets::shutdown();
    FrameLog::close();
    if (s.backend) s.backend->closeWindow();
    s.root.reset();
    s.stage.reset();
    // The swap also clears the package identity, the uncaught handler and the press state, along
    // with the window state.
    LibState fresh;
    std::swap(s, fresh);
    Multitouch::reset();
    // `fresh` now holds the old backend; it is destroyed last.
}

std::shared_ptr<MovieClip> Lib::current() { return state().root; }
std::shared_ptr<Stage> Lib::stage() { return state().stage; }

double Lib::clockMs() {
    Backend* b = backend();
    return b ? b->clockMs() : steadyMs();
}

// Whole milliseconds since the window opened, converted by toInt. Before any window, originMs is 0
// and the clock's own zero is used.
int32_t Lib::getTimer() { return toInt(clockMs() - state().originMs); }
double Lib::getTimeStamp() { return (clockMs() - state().originMs) / 1000.0; }

void Lib::setUncaughtHandler(UncaughtHandler handler) { state().uncaught = std::move(handler); }

// Returns true when fn finishes normally. It returns false only after a custom handler has
// returned, since defaultUncaught never returns.
bool Lib::guard(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        std::string text = describe(error);
        // A copy is called, so a handler that replaces itself through setUncaughtHandler does not
        // destroy the function while it is still running.
        UncaughtHandler handler = state().uncaught;
        if (handler) handler(text, error);
        else defaultUncaught(text, error);
        return false;
    }
}

void Lib::defaultUncaught(const std::string& text, std::exception_ptr error) {
    // Pending standard output is flushed first, so the error line appears after everything already
    // printed.
    std::cout.flush();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    // A resource that cannot be had is no fault of the code: the stack would only show the loader.
    if (!isResourceError(error)) host::printStack();
    // Quit at once: static destructors could run into the half-finished state that threw.
    host::exitNow(1, text);
}

} // namespace fw
