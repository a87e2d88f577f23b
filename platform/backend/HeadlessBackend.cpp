/*
 * Implements the backend without a window for tests. Time is a counter that only waitUntil and
 * advance move. The feed helpers queue input records, and pollEvents drains them in order. Each
 * render either just counts or rasterises the stage into a new shared bitmap, which frame() and
 * saveFrame read. The keyboard helpers translate characters to key codes and back through one
 * table, so a fed key carries the char code the engine expects.
 */
#include "platform/backend/HeadlessBackend.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Error.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Stage.hpp"
#include "platform/media/SilentAudio.hpp"
#include "platform/render/Rasterizer.hpp"

namespace fw {

std::unique_ptr<AudioDevice> HeadlessBackend::openAudioDevice(std::string*) { return std::make_unique<SilentAudio>(); }

HeadlessBackend::HeadlessBackend() : HeadlessBackend(Options{}) {}

HeadlessBackend::HeadlessBackend(Options options) : _options(options) {}

HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::openWindow(const WindowConfig& config) {
    // A second openWindow throws even after closeWindow, because _open is the only state checked.
    if (_open) throw Error("The window is already open.");
    _config = config;
    _open = true;
}

void HeadlessBackend::pollEvents(std::vector<InputRecord>& out) {
    // Moves every queued record out in feed order, leaving the queue empty until the next feed.
    while (!_pending.empty()) {
        out.push_back(std::move(_pending.front()));
        _pending.pop_front();
    }
}

void HeadlessBackend::render(Stage& stage) {
    ++_frames;
    if (!_options.renderFrames) return;
    // Clamping keeps a negative or oversized stage size from reaching the bitmap, for example a
    // width of -5 becomes 0.
    const int w = std::clamp(stage.get_stageWidth(), 0, BitmapData::MAX_SIZE);
    const int h = std::clamp(stage.get_stageHeight(), 0, BitmapData::MAX_SIZE);
    // A fresh bitmap per frame, so a frame a test still holds never changes under it.
    auto frame = std::make_shared<BitmapData>(w, h, false, 0xFF000000u | stage.get_color());
    // An invisible stage still yields a frame, filled only with the stage colour.
    if (stage.get_visible()) {
        for (int i = 0; i < stage.get_numChildren(); ++i) {
            std::shared_ptr<DisplayObject> child = stage.getChildAt(i);
            if (child) Rasterizer::renderDisplayObject(*frame, *child, RenderState{}, true);
        }
    }
    _frame = std::move(frame);
}

void HeadlessBackend::waitUntil(double ms) {
    // Only moves forward: a deadline at or before the current time leaves the clock unchanged.
    if (_options.advanceOnWait && ms > _now) _now = ms;
}

void HeadlessBackend::advance(double ms) {
    // Zero and negative steps are ignored, so the virtual clock never runs backwards.
    if (ms > 0) _now += ms;
}

void HeadlessBackend::feed(const InputRecord& record) { _pending.push_back(record); }

void HeadlessBackend::mouseDown(double x, double y, int button) {
    InputRecord r;
    r.kind = InputKind::MouseDown;
    r.x = x;
    r.y = y;
    r.button = button;
    feed(r);
}

void HeadlessBackend::mouseMove(double x, double y) {
    InputRecord r;
    r.kind = InputKind::MouseMove;
    r.x = x;
    r.y = y;
    feed(r);
}

void HeadlessBackend::mouseUp(double x, double y, int button) {
    InputRecord r;
    r.kind = InputKind::MouseUp;
    r.x = x;
    r.y = y;
    r.button = button;
    feed(r);
}

namespace {
InputRecord touchRecord(InputKind kind, double x, double y, int id, bool primary) {
    InputRecord r;
    r.kind = kind;
    r.x = x;
    r.y = y;
    r.touchId = id;
    r.primary = primary;
    return r;
}
} // namespace

void HeadlessBackend::touchBegin(double x, double y, int id, bool primary) {
    feed(touchRecord(InputKind::TouchBegin, x, y, id, primary));
}

void HeadlessBackend::touchMove(double x, double y, int id, bool primary) {
    feed(touchRecord(InputKind::TouchMove, x, y, id, primary));
}

void HeadlessBackend::touchEnd(double x, double y, int id, bool primary) {
    feed(touchRecord(InputKind::TouchEnd, x, y, id, primary));
}

namespace {

// The characters of the keys that type one, as the SDL backend reports them: {key code, plain,
// shifted}. Letters are added in charCodeOf. The keypad comes last, so that a character found on
// the main keys is typed there.
struct KeyChar {
    // Key code as fed in records, and the character it types without and with Shift.
    int keyCode;
    int plain, shifted;
};
constexpr KeyChar KEY_CHARS[] = {
    {8, 8, 8}, {9, 9, 9}, {13, 13, 13}, {27, 27, 27}, {32, ' ', ' '}, {46, 127, 127},
    {48, '0', ')'}, {49, '1', '!'}, {50, '2', '@'}, {51, '3', '#'}, {52, '4', '$'},
    {53, '5', '%'}, {54, '6', '^'}, {55, '7', '&'}, {56, '8', '*'}, {57, '9', '('},
    {186, ';', ':'}, {187, '=', '+'}, {188, ',', '<'}, {189, '-', '_'}, {190, '.', '>'},
    {191, '/', '?'}, {192, '`', '~'}, {219, '[', '{'}, {220, '\\', '|'}, {221, ']', '}'},
    {222, '\'', '"'},
    {96, '0', '0'}, {97, '1', '1'}, {98, '2', '2'}, {99, '3', '3'}, {100, '4', '4'},
    {101, '5', '5'}, {102, '6', '6'}, {103, '7', '7'}, {104, '8', '8'}, {105, '9', '9'},
    {106, '*', '*'}, {107, '+', '+'}, {108, 13, 13}, {109, '-', '-'}, {110, '.', '.'},
    {111, '/', '/'},
};

InputRecord keyRecord(InputKind kind, int keyCode, bool shift) {
    InputRecord r;
    r.kind = kind;
    r.keyCode = keyCode;
    r.charCode = HeadlessBackend::charCodeOf(keyCode, shift);
    r.shift = shift;
    return r;
}

// The key that types c, and whether it needs Shift.
std::pair<int, bool> keyOfChar(char c) {
    // Lower-case letters map to the upper-case key code without Shift, so 'd' gives the D key and
    // 'D' gives Shift+D.
    if (c >= 'a' && c <= 'z') return {c - 'a' + 'A', false};
    if (c >= 'A' && c <= 'Z') return {c, true};
    const int code = c == '\n' ? 13 : static_cast<unsigned char>(c);
    // Scans in table order and, for each entry, checks plain before shifted, so '*' resolves to
    // Shift with the main key that types '8', not to the keypad key.
    for (const KeyChar& k : KEY_CHARS) {
        if (k.plain == code) return {k.keyCode, false};
        if (k.shifted == code) return {k.keyCode, true};
    }
    // Bytes outside ASCII are shown as 0 to 255, since the code was read as unsigned.
    throw Error("HeadlessBackend: no key types the character " + std::to_string(code) + ".");
}

} // namespace

int HeadlessBackend::charCodeOf(int keyCode, bool shift) {
    // Letters need no table: without Shift the code is moved to lower case, so keyCode 'D' gives
    // 'd', and with Shift 'D'.
    if (keyCode >= 'A' && keyCode <= 'Z') return shift ? keyCode : keyCode + ('a' - 'A');
    for (const KeyChar& k : KEY_CHARS) {
        if (k.keyCode == keyCode) return shift ? k.shifted : k.plain;
    }
    // Keys absent from the table and outside A to Z type nothing, so their records carry char code
    // 0.
    return 0;
}

void HeadlessBackend::keyDown(int keyCode, bool shift) { feed(keyRecord(InputKind::KeyDown, keyCode, shift)); }

void HeadlessBackend::keyUp(int keyCode, bool shift) { feed(keyRecord(InputKind::KeyUp, keyCode, shift)); }

void HeadlessBackend::keyPress(int keyCode, bool shift) {
    // Both records are queued at once, so the next pollEvents hands over the down and the up
    // together.
    keyDown(keyCode, shift);
    keyUp(keyCode, shift);
}

void HeadlessBackend::keyDown(char c) {
    const auto [keyCode, shift] = keyOfChar(c);
    keyDown(keyCode, shift);
}

void HeadlessBackend::keyUp(char c) {
    const auto [keyCode, shift] = keyOfChar(c);
    keyUp(keyCode, shift);
}

void HeadlessBackend::keyPress(char c) {
    const auto [keyCode, shift] = keyOfChar(c);
    keyPress(keyCode, shift);
}

void HeadlessBackend::typeText(const std::string& text) {
    // Every character is checked before any is fed, so a refused text feeds nothing.
    std::vector<std::pair<int, bool>> keys;
    // Every character is converted up front, because keyOfChar throws, and a throw here leaves the
    // queue untouched.
    for (char c : text) keys.push_back(keyOfChar(c));
    for (const auto& [keyCode, shift] : keys) keyPress(keyCode, shift);
}

namespace {
InputRecord recordOf(InputKind kind) {
    InputRecord r;
    r.kind = kind;
    return r;
}
} // namespace

void HeadlessBackend::loseFocus() { feed(recordOf(InputKind::FocusLost)); }

void HeadlessBackend::gainFocus() { feed(recordOf(InputKind::FocusGained)); }

void HeadlessBackend::requestQuit() { feed(recordOf(InputKind::Quit)); }

bool HeadlessBackend::saveFrame(const std::string& path, std::string* error) const {
    if (!_frame) {
        if (error != nullptr) *error = "No frame has been rendered yet, so none can be saved to " + path;
        return false;
    }
    // Saves the most recent frame only; with renderFrames off _frame stays null and the branch
    // above reports it.
    return _frame->savePng(path, error);
}

} // namespace fw
