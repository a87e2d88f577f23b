// The loop in a browser: the page's animation frames run it, one frame of the Lib each, since a
// loop that never returns would freeze the page. The window opens once the browser's stored data
// is in the data folder, so the program reads its stores as it would on the desktop.
#include <emscripten.h>

#include <cstdio>
#include <exception>

#include "platform/Backend.hpp"
#include "platform/Lib.hpp"
#include "platform/display/Stage.hpp"
#include "platform/storage/DataFolder.hpp"
#include "platform/web/WebPage.hpp"
#include "platform/web/WebStorage.hpp"

namespace fw {

namespace {

struct PendingWindow {
    Lib::OnCreated onCreated;
    int width = 0, height = 0;
    double frameRate = 60;
    uint32_t color = 0;
    int flags = 0;
    std::string title;
    std::shared_ptr<BitmapData> icon;
    Lib::StageFactory stageClass;
};

struct LoopState {
    std::unique_ptr<PendingWindow> pending;  // set until the window opens
    bool started = false;
    double lastFrameMs = -1;
};

LoopState& loop() {
    static LoopState* s = new LoopState;
    return *s;
}

void end() {
    emscripten_cancel_main_loop();
    if (Backend* b = backend()) b->closeWindow();
    web::pageEnded("");
}

// A display faster than the stage's frame rate gets frames at the stage's rate, as on the desktop.
bool tooSoon() {
    auto& s = loop();
    const std::shared_ptr<Stage> stage = Lib::stage();
    const double now = emscripten_get_now();
    const double period = stage && stage->get_frameRate() > 0 ? 1000.0 / stage->get_frameRate() : 0;
    if (s.lastFrameMs >= 0 && now - s.lastFrameMs < period * 0.75) return true;
    s.lastFrameMs = now;
    return false;
}

void frame() {
    auto& s = loop();
    if (s.pending) {
        if (!web::storeReady()) return;
        std::unique_ptr<PendingWindow> w = std::move(s.pending);
        try {
            Lib::createWindow(std::move(w->onCreated), w->width, w->height, w->frameRate, w->color, w->flags,
                              w->title, std::move(w->icon), std::move(w->stageClass));
        } catch (const std::exception& e) {
            // What main() reports on the desktop when no window can be opened.
            std::printf("Error : %s\n", e.what());
            emscripten_cancel_main_loop();
            web::pageEnded(e.what());
            return;
        }
        // The browser builds a shader program when a draw first needs it and waits for it there
        // (a tenth of a second in software WebGL): here, before the first frame, not in the
        // middle of a scene.
        if (Backend* b = backend()) b->prepareDrawing();
    }
    // Fed at every frame the browser gives, before anything of the frame can stall it.
    web::pumpSound();
    if (tooSoon()) return;
    web::traceStoreMessages();
    if (!Lib::runFrame()) {
        end();
        return;
    }
    if (!s.started) {
        s.started = true;
        web::pageStarted();
    }
}

} // namespace

void Lib::create(OnCreated onCreated, int width, int height, double frameRate, uint32_t color, int flags,
                 const std::string& title, std::shared_ptr<BitmapData> icon, StageFactory stageClass) {
    auto w = std::make_unique<PendingWindow>();
    w->onCreated = std::move(onCreated);
    w->width = width;
    w->height = height;
    w->frameRate = frameRate;
    w->color = color;
    w->flags = flags;
    w->title = title;
    w->icon = std::move(icon);
    w->stageClass = std::move(stageClass);
    loop().pending = std::move(w);
    web::openStore(DataFolder::path());
    runLoop();
}

void Lib::runLoop() {
    // Unwinds the caller's stack and returns to the browser; frames come from now on.
    emscripten_set_main_loop(&frame, 0, 1);
}

} // namespace fw
