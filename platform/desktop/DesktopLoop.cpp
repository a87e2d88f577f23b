// The desktop main loop (Linux and Windows): frames run back to back, each paced by the
// backend's wait.
#include "platform/Backend.hpp"
#include "platform/Lib.hpp"
#include "platform/backend/SdlBackend.hpp"
#include "platform/storage/StoreWriter.hpp"

namespace fw {

std::unique_ptr<Backend> makeSdlBackend() { return std::make_unique<SdlBackend>(); }

void Lib::create(OnCreated onCreated, int width, int height, double frameRate, uint32_t color, int flags,
                 const std::string& title, std::shared_ptr<BitmapData> icon, StageFactory stageClass) {
    createWindow(std::move(onCreated), width, height, frameRate, color, flags, title, std::move(icon),
                 std::move(stageClass));
    runLoop();
    StoreWriter::drain();
    if (Backend* b = backend()) b->closeWindow();
}

void Lib::runLoop() {
    while (runFrame()) {
    }
}

} // namespace fw
