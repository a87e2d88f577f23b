// The program's start-up on the headless backend: the application shell opens the window through
// cg::App::run and hands over to the game class, whose engine takes its first scene at the first update and runs
// the loop at the requested frame rate in both step modes.
//
// The application shell lives in the executable, which this test binary does not link; its source
// is compiled in here so the path is the real one.
#include "app/ApplicationMain.cpp"


#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/DefaultAssetLibrary.hpp"
#include "engine/CGR.hpp"
#include "engine/Scene.hpp"
#include "engine/Statics.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/display/BitmapData.hpp"
#include "support/TempDir.hpp"

namespace {

using cg::CGR;

// Counts the engines on the display root.
int countEngines() {
    int n = 0;
    auto root = fw::Lib::current();
    for (int i = 0; root && i < root->get_numChildren(); ++i)
        if (std::dynamic_pointer_cast<cg::Engine>(root->getChildAt(i))) ++n;
    return n;
}

// The first scene the game switches to; it watches the loop and closes the window after a while.
class ProbeScene : public cg::Scene {
public:
    explicit ProbeScene(int steps) : _steps(steps) {}
    void begin() override {
        began = true;
        updatesBeforeBegin = updates;
    }
    void update() override {
        ++updates;
        if (updates == 1) {
            currentAtFirstUpdate = CGR::get_scene().get() == this;
            enginesAtFirstUpdate = countEngines();
        }
        if (updates == _steps) {
            frameRate = CGR::frameRate;
            auto* backend = dynamic_cast<fw::HeadlessBackend*>(fw::backend());
            framesRendered = backend ? backend->framesRendered() : 0;
            frame = backend ? backend->frame() : nullptr;
            screenHeight = nb::Main::screenHeight;
            screenScale = nb::Main::screenScale;
            bgColor = nb::Main::bgColor;
            hadSounds = nb::Main::sfxSetPiece != nullptr;
            fw::Lib::close();
        }
        cg::Scene::update();
    }
    void render() override {
        ++renders;
        cg::Scene::render();
    }

    bool began = false;
    int updatesBeforeBegin = -1;
    int updates = 0;
    int renders = 0;
    bool currentAtFirstUpdate = false;
    int enginesAtFirstUpdate = 0;
    double frameRate = 0;
    int framesRendered = 0;
    std::shared_ptr<fw::BitmapData> frame;
    int screenHeight = 0;
    double screenScale = 0;
    int bgColor = 0;
    bool hadSounds = false;

private:
    int _steps;
};

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        cg::initStatics();
        nb::Main::initStatics();
        fw::setBackend(std::make_unique<fw::HeadlessBackend>());
        fw::Lib::setUncaughtHandler([](const std::string& text, std::exception_ptr) {
            ADD_FAILURE() << "uncaught: " << text;
            fw::Lib::close();
        });
        probe = std::make_shared<ProbeScene>(120);
        nb::Main::firstScene = [this] { return probe; };
    }
    void TearDown() override {
        nb::Main::firstScene = nullptr;
        fw::Lib::shutdown();
        cg::initStatics();
    }
    void expectRan() {
        EXPECT_TRUE(probe->began);
        EXPECT_EQ(probe->updatesBeforeBegin, 0);
        EXPECT_TRUE(probe->currentAtFirstUpdate);
        EXPECT_EQ(probe->enginesAtFirstUpdate, 1);
        EXPECT_EQ(probe->updates, 120);
        EXPECT_GE(probe->renders, 100);
        EXPECT_GT(probe->framesRendered, 0);
        ASSERT_TRUE(probe->frame);
        // The empty scene leaves the window's background colour.
        EXPECT_EQ(probe->frame->getPixel(160, 284), 0x333333u);
        EXPECT_NEAR(probe->frameRate, 60, 2);
    }
    std::shared_ptr<ProbeScene> probe;
};

TEST_F(StartUpTest, VariableStepThroughTheApplicationShell) {
    EXPECT_EQ(nb::ApplicationMain::main(), 0);
    expectRan();
    // The game's init took the screen metrics from the 320 x 568 window.
    EXPECT_EQ(probe->screenHeight, 2208);
    EXPECT_EQ(probe->screenScale, 2);
    EXPECT_EQ(probe->bgColor, 0x371536);
    // The game's statics, its sounds among them, were released before the framework shut down.
    EXPECT_TRUE(probe->hadSounds);
    EXPECT_EQ(nb::Main::sfxSetPiece, nullptr);
    EXPECT_EQ(nb::Main::screenHeight, 0);
    EXPECT_FALSE(fw::Lib::stage());
}

TEST_F(StartUpTest, FixedStepOnTheSameWindow) {
    fw::Lib::create(
        [] {
            auto stage = fw::Lib::stage();
            stage->set_align(fw::StageAlign::TOP_LEFT);
            stage->set_scaleMode(fw::StageScaleMode::NO_SCALE);
            // The game's start-up loads images (the sparkles): the assets must be there even when
            // this test runs alone.
            cg::DefaultAssetLibrary::initialize();
            cg::Engine::start(std::make_shared<nb::Main>(1242, 2208, 60, true));
        },
        nb::ApplicationMain::WIDTH, nb::ApplicationMain::HEIGHT, nb::ApplicationMain::FRAME_RATE,
        nb::ApplicationMain::COLOR, nb::ApplicationMain::FLAGS, nb::ApplicationMain::TITLE);
    expectRan();
}

// Without its content folder the game stops with one line that says so, not at the first
// picture it could not load.
TEST_F(StartUpTest, AMissingContentFolderSaysSoInOneLine) {
    testsupport::TempDir empty("numbrook-no-content-");
    fw::Assets::setDataRoot(empty.path().string());
    std::vector<std::string> errors;
    fw::Lib::setUncaughtHandler([&](const std::string& text, std::exception_ptr error) {
        // A resource's error: printed without a stack.
        try {
            std::rethrow_exception(error);
        } catch (const fw::Error& e) {
            errors.push_back(text + (e.kind() == fw::Error::Kind::Resource ? " (resource)" : ""));
        } catch (...) {
            errors.push_back(text);
        }
        fw::Lib::close();
    });
    nb::ApplicationMain::main();
    fw::Assets::setDataRoot("");
    EXPECT_EQ(errors, std::vector<std::string>{"the game's content folder is missing: reinstall (resource)"});
    EXPECT_FALSE(probe->began);
}

} // namespace
