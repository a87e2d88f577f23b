/*
 * Turns SDL events into the framework's InputRecords, one event per translate call. Free functions
 * map SDL key symbols to key codes and typed characters. SdlInput keeps the state that spans
 * events: the window-to-stage scale, the last pointer position used by wheel records, the held
 * mouse buttons that drive mouse capture, finger-to-touch-id assignments and the opened joysticks.
 * endFrame must follow each frame's events so touch ids freed in that frame are handed out again
 * only later. closeDevices releases the joysticks and is also run by the destructor.
 */
#include "platform/backend/SdlInput.hpp"

#include <algorithm>
#include <cctype>

#include "platform/System.hpp"

namespace fw {

// Ranges come first, each contiguous in SDL's key symbols: letters map to upper case, so SDLK_c
// gives 'A' + 2 = 67; F3 gives 112 + 2 = 114; F13..F15 continue at 124; keypad 1..9 give 97..105,
// and keypad 0 is handled in the switch as 96.
int keyCodeFromSdl(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return 112 + (sym - SDLK_F1);
    if (sym >= SDLK_F13 && sym <= SDLK_F15) return 124 + (sym - SDLK_F13);
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return 97 + (sym - SDLK_KP_1);
    switch (sym) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: case SDLK_RETURN2: case SDLK_KP_ENTER: return 13;
    case SDLK_LGUI: case SDLK_RGUI: return 15;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL: case SDLK_RCTRL: return 17;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 96;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: case SDLK_KP_DECIMAL: return 110;
    case SDLK_KP_DIVIDE: return 111;
    case SDLK_NUMLOCKCLEAR: return 144;
    case SDLK_SCROLLLOCK: return 145;
    case SDLK_SEMICOLON: return 186;
    case SDLK_EQUALS: return 187;
    case SDLK_COMMA: return 188;
    case SDLK_MINUS: return 189;
    case SDLK_PERIOD: return 190;
    case SDLK_SLASH: return 191;
    case SDLK_BACKQUOTE: return 192;
    case SDLK_LEFTBRACKET: return 219;
    case SDLK_BACKSLASH: return 220;
    case SDLK_RIGHTBRACKET: return 221;
    case SDLK_QUOTE: return 222;
    default: return 0;
    }
}

// For letters, Caps Lock inverts Shift: upper case when exactly one of the two is on, so Shift
// with Caps Lock types 'a'. Keypad keys give their digit or operator whatever the modifiers.
int charCodeFromSdl(SDL_Keycode sym, Uint16 mod) {
    const bool shift = (mod & KMOD_SHIFT) != 0;
    if (sym >= SDLK_a && sym <= SDLK_z) {
        const bool upper = shift != ((mod & KMOD_CAPS) != 0);
        return upper ? 'A' + (sym - SDLK_a) : 'a' + (sym - SDLK_a);
    }
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return '1' + (sym - SDLK_KP_1);
    switch (sym) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: case SDLK_RETURN2: case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_DELETE: return 127;
    case SDLK_KP_0: return '0';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PERIOD: case SDLK_KP_DECIMAL: return '.';
    case SDLK_KP_DIVIDE: return '/';
    default: break;
    }
    // Symbols of printable keys equal their unshifted ASCII character, so anything outside 32..126
    // types nothing.
    if (sym < 32 || sym > 126) return 0;
    if (!shift) return sym;
    // plain[i] and shifted[i] sit on the same US key: '2' at index 1 becomes '@'. A shifted key
    // missing from the table, such as space, keeps its own character.
    static const char* const plain = "1234567890-=[]\\;',./`";
    static const char* const shifted = "!@#$%^&*()_+{}|:\"<>?~";
    for (int i = 0; plain[i] != 0; ++i) {
        if (plain[i] == sym) return shifted[i];
    }
    return sym;
}

SdlInput::~SdlInput() { closeDevices(); }

// The window size is kept even when the scale falls back to 1, because finger positions are scaled
// from it. A 1600x1200 window showing an 800x600 stage gives 0.5, so window point (400, 300) maps
// to stage (200, 150).
void SdlInput::setWindowToStage(int windowWidth, int windowHeight, int stageWidth, int stageHeight) {
    _windowWidth = windowWidth;
    _windowHeight = windowHeight;
    if (windowWidth > 0 && windowHeight > 0 && stageWidth > 0 && stageHeight > 0) {
        _scaleX = double(stageWidth) / windowWidth;
        _scaleY = double(stageHeight) / windowHeight;
    } else {
        _scaleX = _scaleY = 1;
    }
}

void SdlInput::stagePoint(double wx, double wy, double& sx, double& sy) const {
    sx = wx * _scaleX;
    sy = wy * _scaleY;
}

// The environment switch is read first and forces touch on with no device; any value other than
// "1" falls through to SDL's device count.
bool SdlInput::touchAvailable() {
    const char* forced = System::environment("CINDERGRID_TOUCH", "NUMBROOK_TOUCH");
    if (forced != nullptr && SDL_strcmp(forced, "1") == 0) return true;
    return SDL_GetNumTouchDevices() > 0;
}

// Until this runs, ids of lifted fingers stay reserved, so a finger that lands in the same frame
// never reuses an id the game has just seen end.
void SdlInput::endFrame() { _freedThisFrame.clear(); }

// Clearing the map afterwards is what makes a second call do nothing.
void SdlInput::closeDevices() {
    for (auto& entry : _joysticks) SDL_JoystickClose(entry.second);
    _joysticks.clear();
}

namespace {

void setModifiers(InputRecord& r, Uint16 mod) {
    r.ctrl = (mod & KMOD_CTRL) != 0;
    r.alt = (mod & KMOD_ALT) != 0;
    r.shift = (mod & KMOD_SHIFT) != 0;
}

int buttonIndex(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_MIDDLE: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    default: return -1;
    }
}

// SDL axes span -32768..32767; dividing by 32767 puts -32768 just below -1, so it is clamped and
// the result stays in [-1, 1].
double axisValue(Sint16 v) { return std::max(-1.0, double(v) / 32767.0); }

} // namespace

void SdlInput::translate(const SDL_Event& e, std::vector<InputRecord>& out) {
    InputRecord r;
    switch (e.type) {
    case SDL_QUIT:
        // SDL_QUIT and a window close both produce Quit; _quitSent lets only the first through for
        // the object's lifetime.
        if (_quitSent) return;
        _quitSent = true;
        r.kind = InputKind::Quit;
        out.push_back(std::move(r));
        return;

    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: r.kind = InputKind::FocusGained; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: r.kind = InputKind::FocusLost; break;
        case SDL_WINDOWEVENT_CLOSE:
            if (_quitSent) return;
            _quitSent = true;
            r.kind = InputKind::Quit;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            r.kind = InputKind::Resize;
            // The new window size is converted with the current scale and rounded: 1000 points at
            // scale 0.5 gives 500. The scale itself is unchanged here; only the stored window
            // size, used for finger positions, follows the event.
            r.width = int(e.window.data1 * _scaleX + 0.5);
            r.height = int(e.window.data2 * _scaleY + 0.5);
            _windowWidth = e.window.data1;
            _windowHeight = e.window.data2;
            break;
        default: return;
        }
        out.push_back(std::move(r));
        return;

    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Auto-repeat presses are delivered as further key-downs, as players expect.
        r.kind = e.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
        r.keyCode = keyCodeFromSdl(e.key.keysym.sym);
        r.charCode = charCodeFromSdl(e.key.keysym.sym, e.key.keysym.mod);
        setModifiers(r, e.key.keysym.mod);
        out.push_back(std::move(r));
        return;

    case SDL_MOUSEMOTION:
        // Mouse events SDL synthesises from touch are dropped, so a tap arrives only as touch.
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;
        r.kind = InputKind::MouseMove;
        stagePoint(e.motion.x, e.motion.y, r.x, r.y);
        _lastX = r.x;
        _lastY = r.y;
        out.push_back(std::move(r));
        return;

    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return;
        const int button = buttonIndex(e.button.button);
        if (button < 0) return;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // _buttonsDown has one bit per button index; capture begins with the first button pressed
        // and ends with the last released, so pressing left then right and releasing left keeps
        // capture on.
        if (down) {
            // Capture so the release still arrives when it happens outside the window.
            if (_buttonsDown == 0) SDL_CaptureMouse(SDL_TRUE);
            _buttonsDown |= 1u << button;
        } else {
            _buttonsDown &= ~(1u << button);
            if (_buttonsDown == 0) SDL_CaptureMouse(SDL_FALSE);
        }
        r.kind = down ? InputKind::MouseDown : InputKind::MouseUp;
        r.button = button;
        stagePoint(e.button.x, e.button.y, r.x, r.y);
        _lastX = r.x;
        _lastY = r.y;
        out.push_back(std::move(r));
        return;
    }

    case SDL_MOUSEWHEEL: {
        // Scrolls with no vertical part give no record. The position is the last one seen from
        // motion or a button, as the wheel event is not mapped. On flipped devices the sign is
        // negated so delta means the same direction everywhere.
        if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) return;
        r.kind = InputKind::MouseWheel;
        r.delta = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        r.x = _lastX;
        r.y = _lastY;
        out.push_back(std::move(r));
        return;
    }

    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Touch events SDL synthesises from the mouse are dropped.
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
        // A browser adds its touch device with the first touch, a screen plugged in may come in
        // the same batch of events as its first finger: either counts at once.
        if (!_touchEnabled) _touchEnabled = touchAvailable();
        if (!_touchEnabled) return;
        const Finger finger{e.tfinger.touchId, e.tfinger.fingerId};
        auto it = _fingerIds.find(finger);
        if (e.type == SDL_FINGERDOWN) {
            if (it == _fingerIds.end()) {
                // Searches upward for the lowest id neither held nor freed this frame: with
                // fingers 0 and 2 down and 1 lifted this frame, a new finger gets 3. A finger
                // already known keeps its id.
                int id = 0;
                for (;;) {
                    bool taken = _freedThisFrame.count(id) != 0;
                    for (const auto& entry : _fingerIds) taken = taken || entry.second == id;
                    if (!taken) break;
                    ++id;
                }
                // Primary is set only when no finger is down, so after the primary lifts no finger
                // is primary until all are up.
                if (_fingerIds.empty()) _primaryId = id;
                it = _fingerIds.emplace(finger, id).first;
            }
        } else if (it == _fingerIds.end()) {
            return;
        }
        r.kind = e.type == SDL_FINGERDOWN   ? InputKind::TouchBegin
                 : e.type == SDL_FINGERUP ? InputKind::TouchEnd
                                          : InputKind::TouchMove;
        // Finger positions are normalised to the window.
        stagePoint(double(e.tfinger.x) * _windowWidth, double(e.tfinger.y) * _windowHeight, r.x, r.y);
        r.touchId = it->second;
        r.pressure = e.tfinger.pressure;
        r.primary = r.touchId == _primaryId;
        if (e.type == SDL_FINGERUP) {
            _freedThisFrame.insert(r.touchId);
            _fingerIds.erase(it);
            if (r.primary) _primaryId = -1;
        }
        out.push_back(std::move(r));
        return;
    }

    case SDL_JOYDEVICEADDED: {
        // For additions, which is a device index; the instance id read back becomes the key,
        // matching the ids that later joystick events and removals carry.
        SDL_Joystick* joy = SDL_JoystickOpen(e.jdevice.which);
        if (joy != nullptr) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(joy);
            // A second open of an already opened id is closed again, so the map holds one open per
            // id.
            if (_joysticks.count(id) != 0) SDL_JoystickClose(joy);
            else _joysticks[id] = joy;
        }
        return;
    }
    case SDL_JOYDEVICEREMOVED: {
        auto it = _joysticks.find(e.jdevice.which);
        if (it != _joysticks.end()) {
            SDL_JoystickClose(it->second);
            _joysticks.erase(it);
        }
        return;
    }
    case SDL_JOYAXISMOTION: {
        r.kind = InputKind::JoyAxisMove;
        r.device = e.jaxis.which;
        r.id = e.jaxis.axis;
        auto it = _joysticks.find(e.jaxis.which);
        const int count = it != _joysticks.end() ? SDL_JoystickNumAxes(it->second) : 0;
        // Sized to hold the moved axis even when the device is not in the map (count 0), leaving
        // other axes at 0. Every axis is read from SDL's current state, then the event's own value
        // is written last so it wins.
        r.axes.resize(std::max(count, int(e.jaxis.axis) + 1), 0.0);
        for (int i = 0; i < count; ++i) r.axes[i] = axisValue(SDL_JoystickGetAxis(it->second, i));
        r.axes[e.jaxis.axis] = axisValue(e.jaxis.value);
        r.x = r.axes.size() > 0 ? r.axes[0] : 0;
        r.y = r.axes.size() > 1 ? r.axes[1] : 0;
        r.z = r.axes.size() > 2 ? r.axes[2] : 0;
        out.push_back(std::move(r));
        return;
    }
    case SDL_JOYBALLMOTION:
        r.kind = InputKind::JoyBallMove;
        r.device = e.jball.which;
        r.id = e.jball.ball;
        r.x = e.jball.xrel;
        r.y = e.jball.yrel;
        out.push_back(std::move(r));
        return;
    case SDL_JOYHATMOTION:
        r.kind = InputKind::JoyHatMove;
        r.device = e.jhat.which;
        r.id = e.jhat.hat;
        // Hat bits become -1, 0 or 1 per axis, right and down positive; if both opposite bits are
        // set, right and down take precedence.
        r.x = (e.jhat.value & SDL_HAT_RIGHT) ? 1 : (e.jhat.value & SDL_HAT_LEFT) ? -1 : 0;
        r.y = (e.jhat.value & SDL_HAT_DOWN) ? 1 : (e.jhat.value & SDL_HAT_UP) ? -1 : 0;
        out.push_back(std::move(r));
        return;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        r.kind = e.type == SDL_JOYBUTTONDOWN ? InputKind::JoyButtonDown : InputKind::JoyButtonUp;
        r.device = e.jbutton.which;
        r.id = e.jbutton.button;
        out.push_back(std::move(r));
        return;
    default:
        return;
    }
}

} // namespace fw
