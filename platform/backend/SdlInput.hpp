#pragma once
// Turns SDL events into the framework's input records. Kept apart from SdlBackend so the
// translation can be tested with synthetic events and no window.
#include <SDL2/SDL.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/Backend.hpp"

namespace fw {

// The framework's key code for an SDL key symbol: letters as upper-case ASCII (A = 65), digits as
// ASCII, 13 enter (main and keypad), 37..40 arrows, 112.. F1..F15, 96..111 keypad, punctuation as
// the usual 186..222 codes. Unknown keys give 0.
int keyCodeFromSdl(SDL_Keycode sym);

// The character a key press types, or 0: letters follow Shift and Caps Lock, other printable keys
// use the US layout. Letters always carry their character, even with Control or Alt held.
int charCodeFromSdl(SDL_Keycode sym, Uint16 mod);

class SdlInput {
public:
    // Maps window coordinates (SDL's logical window points) to stage pixels. Both sizes must be
    // positive; the default is the identity.
    void setWindowToStage(int windowWidth, int windowHeight, int stageWidth, int stageHeight);

    // Touch records are produced only while this is true (a touch device exists).
    void setTouchEnabled(bool enabled) { _touchEnabled = enabled; }
    bool touchEnabled() const { return _touchEnabled; }

    // Whether touch input is there: SDL knows a touch device, or the environment variable
    // CINDERGRID_TOUCH (or the older NUMBROOK_TOUCH) is "1" (SDL's dummy and X11 drivers without
    // a touch screen report none; the switch lets tests and touch-less machines reach the touch
    // path).
    static bool touchAvailable();

    // Ends one frame of events: touch point ids freed by lifts during this frame may be handed
    // out again from the next frame on, never within the same frame.
    void endFrame();

    // Appends the records for one event to `out` (none for events the framework has no use for).
    // Mouse events that SDL synthesises from touch, and touch events it synthesises from the
    // mouse, are dropped so one tap never arrives twice. Opens joysticks as they are attached.
    //
    // Fingers get small touch point ids (0, 1, 2, ...): the lowest id that is neither held by a
    // finger nor freed during the current frame (see endFrame). The primary touch is the finger
    // that went down while no other was down. A move or lift of a finger without an id (it went
    // down before touch was enabled) is dropped.
    void translate(const SDL_Event& event, std::vector<InputRecord>& out);

    // Closes every opened joystick. Safe to call more than once.
    void closeDevices();

    ~SdlInput();

private:
    void stagePoint(double wx, double wy, double& sx, double& sy) const;

    double _scaleX = 1;
    double _scaleY = 1;
    int _windowWidth = 0;
    int _windowHeight = 0;
    bool _touchEnabled = false;
    bool _quitSent = false;
    Uint32 _buttonsDown = 0;
    double _lastX = 0;
    double _lastY = 0;
    using Finger = std::pair<SDL_TouchID, SDL_FingerID>;
    std::map<Finger, int> _fingerIds;   // fingers down -> touch point id
    std::set<int> _freedThisFrame;
    int _primaryId = -1;                 // touch point id of the primary finger, -1 for none
    std::map<SDL_JoystickID, SDL_Joystick*> _joysticks;
};

} // namespace fw
