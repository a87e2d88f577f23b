#pragma once
// Recognises gestures from Input's touch points: tap, double tap, long press, move, pinch and
// two-finger tap. Off until enable; while on (and touch is supported) Input::update runs one
// recogniser step at the end of every engine step, after the touches have aged and before the
// lifted ones are dropped, so a gesture is seen by the entity updates of the next step.
// Positions are in touch coordinates (logical pixels), times in game seconds. Main thread only.
//
// A touch that begins and ends between two steps is already aged when the recogniser first sees
// it, so such a quick tap counts as no finger and starts no gesture (unless that step's elapsed
// time was 0).
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/input/GestureMode.hpp"
#include "engine/input/GestureType.hpp"

namespace cg {

class Touch;

class Gesture {
public:
    Gesture() = delete;

    // The kinds of gesture: the argument of check, pressed, released and get.
    static constexpr int TAP = 1;             // one finger lifted within the dead zone, before longPressTime
    static constexpr int DOUBLE_TAP = 2;      // a tap within doubleTapTime of the last one
    static constexpr int LONG_PRESS = 3;      // one finger held still for longPressTime
    static constexpr int MOVE = 4;            // one finger moved past the dead zone (magnitude: how far)
    static constexpr int PINCH = 5;           // two fingers moving (magnitude: start distance / distance now)
    static constexpr int TWO_FINGER_TAP = 6;  // two fingers down and lifted without a pinch

    // Seconds a still touch must last to be a long press.
    static double longPressTime;
    // Seconds after a tap within which the next tap is a double tap.
    static double doubleTapTime;
    // How far a touch may move and still count as still.
    static double deadZone;
    // Whether Input::update runs the recogniser.
    static bool enabled;
    // The recogniser's state; none until enable.
    static std::optional<GestureMode> mode;
    // One record per kind, created on first use.
    static std::map<int, std::shared_ptr<GestureType>> gestures;
    // Double-tap window: 1 after a tap, falling to 0 over doubleTapTime.
    static double _lastTap;

    // Starts the recogniser (Input::update then runs it each step), making its state on the first
    // call.
    static void enable();
    // Stops the recogniser; its mode and records stay.
    static void disable();

    // The touch whose id stands at `index` of `order`; null past the end or when the id has no
    // touch.
    static std::shared_ptr<Touch> getTouch(const std::map<int, std::shared_ptr<Touch>>& touches,
                                           const std::vector<int>& order, int index);

    // The kind's record exists and is active.
    static bool check(int kind);
    // The kind began in the latest step.
    static bool pressed(int kind);
    // The kind ended in the latest step.
    static bool released(int kind);
    // The kind's record while it is active, else null.
    static std::shared_ptr<GestureType> get(int kind);

    // Starts the kind at (x, y) unless it is already active.
    static void start(int kind, double x = 0, double y = 0);
    // Ends the kind, active or not.
    static void finish(int kind);
    // Ends every active kind.
    static void finishAll();

    // One recogniser step.
    static void update();

    // Back to the state at process start (static initialisation and tests).
    static void resetStatics();

private:
    static std::shared_ptr<GestureType> record(int kind);
};

} // namespace cg
