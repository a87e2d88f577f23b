#include "platform/backend/HeadlessBackend.hpp"

#include <algorithm>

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
    if (_open) throw Error("The window is already open.");
    _config = config;
    _open = true;
}

void HeadlessBackend::pollEvents(std::vector<InputRecord>& out) {
    while (!_pending.empty()) {
        out.push_back(std::move(_pending.front()));
        _pending.pop_front();
    }
}

void HeadlessBackend::render(Stage& stage) {
    ++_frames;
    if (!_options.renderFrames) return;
    const int w = std::clamp(stage.get_stageWidth(), 0, BitmapData::MAX_SIZE);
    const int h = std::clamp(stage.get_stageHeight(), 0, BitmapData::MAX_SIZE);
    // A fresh bitmap per frame, so a frame a test still holds never changes under it.
    auto frame = std::make_shared<BitmapData>(w, h, false, 0xFF000000u | stage.get_color());
    if (stage.get_visible()) {
        for (int i = 0; i < stage.get_numChildren(); ++i) {
            std::shared_ptr<DisplayObject> child = stage.getChildAt(i);
            if (child) Rasterizer::renderDisplayObject(*frame, *child, RenderState{}, true);
        }
    }
    _frame = std::move(frame);
}

void HeadlessBackend::waitUntil(double ms) {
    if (_options.advanceOnWait && ms > _now) _now = ms;
}

void HeadlessBackend::advance(double ms) {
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

void HeadlessBackend::requestQuit() {
    InputRecord r;
    r.kind = InputKind::Quit;
    feed(r);
}

bool HeadlessBackend::saveFrame(const std::string& path, std::string* error) const {
    if (!_frame) {
        if (error != nullptr) *error = "No frame has been rendered yet, so none can be saved to " + path;
        return false;
    }
    return _frame->savePng(path, error);
}

} // namespace fw
