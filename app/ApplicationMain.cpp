#include "app/ApplicationMain.hpp"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "assets/DefaultAssetLibrary.hpp"
#include "game/Main.hpp"
#include "platform/Assets.hpp"
#include "platform/Error.hpp"
#include "platform/Lib.hpp"
#include "platform/LoaderInfo.hpp"
#include "platform/Trace.hpp"
#include "platform/Utf8Path.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"

namespace nb {

static_assert(ApplicationMain::FLAGS == (fw::Lib::HARDWARE | fw::Lib::VSYNC | fw::Lib::ALLOW_SHADERS));

cg::App::Settings ApplicationMain::settings(std::vector<std::string> arguments) {
    return {.width = WIDTH,
            .height = HEIGHT,
            .frameRate = FRAME_RATE,
            .color = COLOR,
            .title = TITLE,
            .company = "Brackenmoth",
            .application = "Main",
            .flags = FLAGS,
            .packageName = "com.brackenmoth.numbrook",
            .version = "1.0.0",
            .logFile = LOG_FILE,
            .arguments = std::move(arguments),
            // The game's sounds stop while the audio device still exists.
            .onExit = [] { Main::initStatics(); }};
}

std::shared_ptr<cg::Engine> ApplicationMain::makeGame() {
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
    return std::make_shared<Main>(1242, 2208);
}

int ApplicationMain::main(std::vector<std::string> arguments) {
    return cg::App::run(settings(std::move(arguments)), &ApplicationMain::makeGame);
}

} // namespace nb
