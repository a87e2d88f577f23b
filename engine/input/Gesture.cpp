/*
 * Recognises touch gestures from Input's touches with a state machine held entirely in static
 * state. Each update ages every recorded gesture, counts the fingers still down, then moves mode
 * between READY, SINGLE_TOUCH, SINGLE_MOVE, MULTI_TOUCH and FINISHED, starting and releasing
 * gestures along the way. Gestures are kept per kind in the gestures map, created on first start
 * and reused after that; check, pressed, released and get read them. While mode is unset, update
 * recognises nothing, so enable must first set it to READY.
 */
#include "engine/input/Gesture.hpp"

#include <algorithm>
#include <cmath>

#include "engine/CGR.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Touch.hpp"

namespace cg {

double Gesture::longPressTime = 0.5;
double Gesture::doubleTapTime = 0.5;
double Gesture::deadZone = 5;
bool Gesture::enabled = false;
std::optional<GestureMode> Gesture::mode;
std::map<int, std::shared_ptr<GestureType>> Gesture::gestures;
double Gesture::_lastTap = 0;

namespace {
double distance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}
double moved(const Touch& t) { return distance(t.startX, t.startY, t.x, t.y); }
} // namespace

// Restores every static to its initial value and drops all gesture records.
void Gesture::resetStatics() {
    longPressTime = 0.5;
    doubleTapTime = 0.5;
    deadZone = 5;
    enabled = false;
    mode.reset();
    gestures.clear();
    _lastTap = 0;
}

void Gesture::enable() {
    enabled = true;
    mode = GestureMode::READY;
}

void Gesture::disable() { enabled = false; }

std::shared_ptr<Touch> Gesture::getTouch(const std::map<int, std::shared_ptr<Touch>>& touches,
                                         const std::vector<int>& order, int index) {
    // An index out of range, or an id whose touch is gone, gives null.
    if (index < 0 || index >= static_cast<int>(order.size())) return nullptr;
    auto it = touches.find(order[index]);
    return it == touches.end() ? nullptr : it->second;
}

bool Gesture::check(int kind) {
    auto it = gestures.find(kind);
    return it != gestures.end() && it->second->active;
}

bool Gesture::pressed(int kind) {
    auto it = gestures.find(kind);
    return it != gestures.end() && it->second->pressed;
}

bool Gesture::released(int kind) {
    auto it = gestures.find(kind);
    return it != gestures.end() && it->second->released;
}

std::shared_ptr<GestureType> Gesture::get(int kind) {
    auto it = gestures.find(kind);
    // Only an active gesture is returned; an inactive record gives null.
    return it != gestures.end() && it->second->active ? it->second : nullptr;
}

std::shared_ptr<GestureType> Gesture::record(int kind) {
    // operator[] inserts an empty entry for a new kind, and it is filled once, so each kind has a
    // single record that is reused.
    auto& r = gestures[kind];
    if (!r) r = std::make_shared<GestureType>();
    return r;
}

void Gesture::start(int kind, double x, double y) {
    auto r = record(kind);
    // An active gesture is not restarted, so its start point stays where it first began.
    if (!r->active) r->start(x, y);
}

void Gesture::finish(int kind) { record(kind)->release(); }

void Gesture::finishAll() {
    for (auto& entry : gestures)
        if (entry.second->active) entry.second->release();
}

void Gesture::update() {
    for (auto& entry : gestures) entry.second->update();

    // Count the fingers down, forgetting listed ids whose touch is gone. A touch aged by this
    // step and already lifted is not down.
    auto& touches = Input::get_touches();
    auto& order = Input::get_touchOrder();
    int n = 0;
    for (size_t i = 0; i < order.size();) {
        auto it = touches.find(order[i]);
        if (it == touches.end()) {
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A touch with time 0 counts even when already released, so a touch that begins and lifts
        // within one step is still seen as down.
        if (it->second->time == 0 || !it->second->released) ++n;
        ++i;
    }
    const std::shared_ptr<Touch> first = getTouch(touches, order, 0);
    const std::shared_ptr<Touch> second = getTouch(touches, order, 1);

    // _lastTap falls from 1 to 0 over doubleTapTime seconds: with doubleTapTime 0.5 and an elapsed
    // time of 0.1 it drops by 0.2 per step.
    if (_lastTap > 0) _lastTap = std::max(0.0, _lastTap - CGR::elapsed / doubleTapTime);

    switch (mode.value_or(GestureMode::FINISHED)) {
    case GestureMode::READY:
        if (n == 1) mode = GestureMode::SINGLE_TOUCH;
        else if (n >= 2) mode = GestureMode::MULTI_TOUCH;
        break;
    case GestureMode::SINGLE_TOUCH:
        if (n == 1) {
            if (!first) break;
            // Moving past deadZone turns the touch into a move; holding still for longPressTime
            // starts LONG_PRESS while the finger is still down.
            if (moved(*first) > deadZone) mode = GestureMode::SINGLE_MOVE;
            else if (first->time >= longPressTime) start(LONG_PRESS, first->x, first->y);
        } else if (n == 0) {
            mode = GestureMode::READY;
            if (!first) break;
            // On lift, a hold of at least longPressTime gives LONG_PRESS, a lift while the
            // double-tap window is open gives DOUBLE_TAP, and anything else gives TAP, which opens
            // the window by setting _lastTap to 1.
            const int kind = first->time >= longPressTime ? LONG_PRESS : _lastTap > 0 ? DOUBLE_TAP : TAP;
            if (!check(kind)) {
                start(kind, first->x, first->y);
                if (kind == TAP) _lastTap = 1;
            }
        } else {
            mode = GestureMode::MULTI_TOUCH;
        }
        break;
    case GestureMode::SINGLE_MOVE:
        if (n >= 1) {
            if (first) {
                // MOVE keeps the touch's start point; its end point and magnitude follow the
                // finger on each step.
                start(MOVE, first->startX, first->startY);
                auto& move = *gestures[MOVE];
                move.x2 = first->x;
                move.y2 = first->y;
                move.magnitude = moved(*first);
            }
            if (n >= 2) {
                // A second finger during a move starts TWO_FINGER_TAP at that finger, which is
                // finished once the finger lifts.
                if (second) start(TWO_FINGER_TAP, second->x, second->y);
            } else if (check(TWO_FINGER_TAP)) {
                finish(TWO_FINGER_TAP);
            }
        } else {
            mode = GestureMode::READY;
            if (check(TWO_FINGER_TAP)) finish(TWO_FINGER_TAP);
        }
        break;
    case GestureMode::MULTI_TOUCH:
        if (n >= 2) {
            // A pinch starts only after both fingers have moved past deadZone. Its magnitude is
            // the starting spacing over the current spacing, e.g. fingers that began 100 apart and
            // are now 50 apart give 2.
            if (!first || !second || moved(*first) <= deadZone || moved(*second) <= deadZone) break;
            start(PINCH, (first->startX + second->startX) / 2, (first->startY + second->startY) / 2);
            gestures[PINCH]->magnitude = distance(first->startX, first->startY, second->startX, second->startY) /
                                         distance(first->x, first->y, second->x, second->y);
        } else {
            // With one finger left, FINISHED waits for it to lift before returning to READY. A
            // two-finger touch that never pinched starts TWO_FINGER_TAP at the midpoint of the
            // start points, and finishAll then releases it together with everything else.
            mode = n == 1 ? GestureMode::FINISHED : GestureMode::READY;
            if (!check(PINCH) && first && second)
                start(TWO_FINGER_TAP, (first->startX + second->startX) / 2, (first->startY + second->startY) / 2);
            finishAll();
        }
        break;
    case GestureMode::FINISHED:
    case GestureMode::MULTI_MOVE:
        if (n == 0 && mode) mode = GestureMode::READY;
        break;
    }

    // Once no finger is down, every active gesture is released.
    if (n == 0) finishAll();
}

} // namespace cg
