#pragma once
// The real game on the headless backend, one frame at a time: the same start-up as the program
// (stage set-up, asset library, Main), a virtual clock at 60 frames per second, and pointer input
// in stage pixels of the 320 x 568 window.
#include <cmath>
#include <functional>
#include <memory>

#include "assets/DefaultAssetLibrary.hpp"
#include "engine/CGR.hpp"
#include "engine/Scene.hpp"
#include "engine/Screen.hpp"
#include "engine/Statics.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/graphics/Text.hpp"
#include "engine/storage/Data.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "engine/tweens/NumTween.hpp"
#include "game/Main.hpp"
#include "game/main/MainScene.hpp"
#include "platform/Lib.hpp"
#include "platform/LoaderInfo.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"
#include "platform/storage/DataFolder.hpp"

namespace gametest {

class GameSession {
public:
    // Starts the program's start-up. `first` replaces the splash as the first scene when set.
    // Saves go to `dataDir` (a test's own folder) so that tests running side by side never share
    // a store.
    // With `touch` the platform reports a touch device, so fingers reach the game.
    explicit GameSession(const std::string& dataDir, std::function<cg::ScenePtr()> first = nullptr,
                         bool renderFrames = false, bool touch = false) {
        fw::DataFolder::setOverride(dataDir);
        cg::initStatics();
        nb::Main::initStatics();
        nb::Main::firstScene = std::move(first);
        fw::HeadlessBackend::Options options;
        options.renderFrames = renderFrames;
        options.touch = touch;
        auto backend = std::make_unique<fw::HeadlessBackend>(options);
        _backend = backend.get();
        fw::setBackend(std::move(backend));
        fw::Lib::setPackage("Brackenmoth", "Main", "com.brackenmoth.numbrook", "1.0.0");
        fw::Lib::createWindow(
            [] {
                auto stage = fw::Lib::stage();
                stage->set_align(fw::StageAlign::TOP_LEFT);
                stage->set_scaleMode(fw::StageScaleMode::NO_SCALE);
                fw::Lib::current()->set_loaderInfo(fw::LoaderInfo::create(nullptr));
                cg::DefaultAssetLibrary::initialize();
                nb::Main::main();
            },
            320, 568, 60, 0x333333, 152, "Numbrook");
    }
    ~GameSession() {
        nb::Main::firstScene = nullptr;
        fw::Lib::shutdown();
        cg::initStatics();
        nb::Main::initStatics();
        fw::DataFolder::setOverride("");
    }
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Runs n frames; false once the loop has ended.
    bool frames(int n = 1) {
        for (int i = 0; i < n; ++i)
            if (!fw::Lib::runFrame()) return false;
        return true;
    }
    // Runs frames until pred holds or `limit` frames have passed; whether it held.
    bool until(const std::function<bool()>& pred, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            if (!frames()) return false;
        }
        return pred();
    }

    nb::MainScene* main() const { return dynamic_cast<nb::MainScene*>(cg::CGR::get_scene().get()); }
    fw::HeadlessBackend& backend() const { return *_backend; }

    // Stage pixels of a logical world point, as the current camera shows it.
    static double stageX(double worldX) {
        return worldX * cg::CGR::screen->fullScaleX + cg::CGR::screen->get_x();
    }
    static double stageY(double worldY) {
        return worldY * cg::CGR::screen->fullScaleY + cg::CGR::screen->get_y();
    }

    // A press and a release at one stage point, a few frames apart.
    void tap(double x, double y) {
        _backend->mouseMove(x, y);
        _backend->mouseDown(x, y);
        frames(2);
        _backend->mouseUp(x, y);
        frames(2);
    }
    void tapWorld(double wx, double wy) { tap(stageX(wx), stageY(wy)); }

    // Press, move in steps, release, then let the slide finish.
    void drag(double x0, double y0, double x1, double y1, int steps = 8) {
        _backend->mouseMove(x0, y0);
        _backend->mouseDown(x0, y0);
        frames(1);
        for (int s = 1; s <= steps; ++s) {
            _backend->mouseMove(x0 + (x1 - x0) * s / steps, y0 + (y1 - y0) * s / steps);
            frames(1);
        }
        _backend->mouseUp(x1, y1);
        frames(12);
    }
    void dragWorld(double wx0, double wy0, double wx1, double wy1) {
        drag(stageX(wx0), stageY(wy0), stageX(wx1), stageY(wy1));
    }

    // Closes the window as a player would: the framework sends "deactivate", then the loop ends.
    void close() {
        _backend->requestQuit();
        frames(3);
    }

private:
    fw::HeadlessBackend* _backend = nullptr;
};

} // namespace gametest
