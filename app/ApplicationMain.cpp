#include "app/ApplicationMain.hpp"

#include <filesystem>
#include <system_error>

#include "assets/DefaultAssetLibrary.hpp"
#include "game/Main.hpp"
#include "platform/Assets.hpp"
#include "platform/Error.hpp"
#include "platform/Host.hpp"
#include "platform/Lib.hpp"
#include "platform/LoaderInfo.hpp"
#include "platform/Trace.hpp"
#include "platform/Utf8Path.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"

namespace nb {

static_assert(ApplicationMain::FLAGS == (fw::Lib::HARDWARE | fw::Lib::VSYNC | fw::Lib::ALLOW_SHADERS));

void ApplicationMain::main() {
    fw::Lib::setPackage("Brackenmoth", "Main", "com.brackenmoth.numbrook", "1.0.0");
    fw::host::openLog(LOG_FILE);
    fw::Lib::create(&ApplicationMain::onWindowCreated, WIDTH, HEIGHT, FRAME_RATE, COLOR, FLAGS, TITLE,
                    nullptr, nullptr);
}

void ApplicationMain::onWindowCreated() {
    const std::shared_ptr<fw::Stage> stage = fw::Lib::stage();
    stage->set_align(fw::StageAlign::TOP_LEFT);
    stage->set_scaleMode(fw::StageScaleMode::NO_SCALE);
    fw::Lib::current()->set_loaderInfo(fw::LoaderInfo::create(nullptr));
    // Without its content the game would stop at the first picture it loads, naming that file:
    // the player is told what is wrong and what to do, and the log says where it looked.
    const std::string manifest = fw::Assets::resolvePath(cg::DefaultAssetLibrary::MANIFEST);
    std::error_code error;
    if (!std::filesystem::is_regular_file(fw::utf8Path(manifest), error)) {
        FW_TRACE("No content at " + manifest);
        fw::throwResourceError(CONTENT_MISSING);
    }
    cg::DefaultAssetLibrary::initialize();
    Main::main();
}

} // namespace nb
