#pragma once
// Turns SDL events into the framework's input records. Kept apart from SdlBackend so the
// translation can be tested with synthetic events and no window.
#include <SDL2/SDL.h>

#include <map>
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

    // Appends the records for one event to `out` (none for events the framework has no use for).
    // Mouse events that SDL synthesises from touch, and touch events it synthesises from the
    // mouse, are dropped so one tap never arrives twice. Opens joysticks as they are attached.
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
    int _fingersDown = 0;
    SDL_FingerID _primaryFinger = 0;
    bool _hasPrimary = false;
    std::map<SDL_JoystickID, SDL_Joystick*> _joysticks;
};

} // namespace fw
