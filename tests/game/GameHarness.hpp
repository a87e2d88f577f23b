#pragma once
// Runs the real program on the headless backend one frame at a time: the same window, start-up
// and engine as the executable, a virtual clock at 60 frames per second, a save folder the test
// owns, and pointer input fed in stage pixels through the backend, as a player's mouse or finger
// would.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationMain.hpp"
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
#include "game/effects/PieceClear.hpp"
#include "game/main/MainScene.hpp"
#include "game/pieces/Chunk.hpp"
#include "game/pieces/Piece.hpp"
#include "platform/Lib.hpp"
#include "platform/LoaderInfo.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Stage.hpp"
#include "platform/storage/DataFolder.hpp"
#include "support/TempDir.hpp"

namespace gametest {

// The file of the game's store "Cindergrid/save" in its data folder: the name is encoded by the
// host's rules (Windows escapes upper case too).
inline std::string saveFileName() { return fw::DataFolder::encodeName("Cindergrid/save") + ".json"; }

// One piece on the board, by cell: the first cell at (col, row), the second below (vertical) or
// to the right (horizontal).
struct Cell {
    int col = 0;
    int row = 0;
};

struct Placed {
    int col = 0;
    int row = 0;
    bool vertical = false;
    int first = 5;
    int second = 5;
};

// How a Game starts.
struct GameOptions {
    // The save folder. Tests that restart the game on one store name their own; empty: a fresh
    // folder of this game's, removed with it.
    std::string dataDir;
    // Start on the splash, as the program does, instead of straight on a main scene.
    bool splash = false;
    // The platform reports a touch device, so fingers reach the game.
    bool touch = false;
    // Frames run before the constructor returns.
    int startFrames = 2;
};

class Game {
public:
    explicit Game(const GameOptions& options = {}) {
        cg::initStatics();
        nb::Main::initStatics();
        if (options.dataDir.empty()) _home.emplace("numbrook-game-");
        fw::DataFolder::setOverride(_home ? _home->path().string() : options.dataDir);
        // Frames are not rasterised: the tests look at the game's state.
        fw::HeadlessBackend::Options backend;
        backend.renderFrames = false;
        backend.touch = options.touch;
        auto owned = std::make_unique<fw::HeadlessBackend>(backend);
        _backend = owned.get();
        fw::setBackend(std::move(owned));
        fw::Lib::setUncaughtHandler([](const std::string& text, std::exception_ptr) {
            ADD_FAILURE() << "uncaught: " << text;
            fw::Lib::close();
        });
        // Main::firstScene left empty starts the game on the splash.
        if (!options.splash)
            nb::Main::firstScene = [this] {
                _scene = std::make_shared<nb::MainScene>();
                return _scene;
            };
        fw::Lib::setPackage("Brackenmoth", "Main", "com.brackenmoth.numbrook", "1.0.0");
        fw::Lib::createWindow(&Game::onWindowCreated, nb::ApplicationMain::WIDTH, nb::ApplicationMain::HEIGHT,
                              nb::ApplicationMain::FRAME_RATE, nb::ApplicationMain::COLOR,
                              nb::ApplicationMain::FLAGS, nb::ApplicationMain::TITLE);
        step(options.startFrames);
    }

    ~Game() {
        nb::Main::firstScene = nullptr;
        _scene.reset();
        fw::Lib::shutdown();
        fw::DataFolder::reset();
        cg::initStatics();
        nb::Main::initStatics();
    }

    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The main scene the game started on (none with `splash`).
    nb::MainScene& scene() { return *_scene; }
    fw::HeadlessBackend& backend() { return *_backend; }

    // Runs n frames; false once the loop has ended.
    bool frames(int n = 1) {
        for (int i = 0; i < n; ++i)
            if (!fw::Lib::runFrame()) return false;
        return true;
    }
    // Runs n frames, which must all run.
    void step(int n = 1) { ASSERT_TRUE(frames(n)); }
    // Runs frames until pred holds or `limit` frames have passed; whether it held.
    bool until(const std::function<bool()>& pred, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            if (!frames()) return false;
        }
        return pred();
    }

    // Closes the window as a player would: the framework sends "deactivate", then the loop ends.
    void close() {
        _backend->requestQuit();
        frames(3);
    }

    // A new game as the title's new-game button starts one, seeded, then frames until the camera
    // has arrived and the tray pieces rest in their slots.
    void newGame(int seed) {
        cg::CGR::set_randomSeed(seed);
        _scene->reset(true);
        _scene->moveToGame();
        step(90);
        settle();
    }

    // Frames until no piece slides and no clear effect plays (at most `limit`).
    void settle(int limit = 600) {
        for (int i = 0; i < limit && busy(); ++i) step();
    }
    bool busy() {
        // A tray piece dealt in the last frame joins the scene in the next one.
        for (const auto& p : {_scene->vPiece, _scene->hPiece})
            if (p && !p->firstChunk && !_scene->gameIsOver) return true;
        for (const auto& p : pieces())
            if (p->posTween->active) return true;
        std::vector<std::shared_ptr<nb::PieceClear>> clears;
        _scene->getClass<nb::PieceClear>(clears);
        return !clears.empty() || _scene->currentCombo > 0 || !_scene->comboList.empty();
    }

    // Every piece in the scene except the two hidden fit probes.
    std::vector<std::shared_ptr<nb::Piece>> pieces() {
        std::vector<std::shared_ptr<nb::Piece>> all, out;
        _scene->getClass<nb::Piece>(all);
        for (const auto& p : all)
            if (p != _scene->testHPiece && p != _scene->testVPiece) out.push_back(p);
        return out;
    }
    std::vector<std::shared_ptr<nb::Piece>> played() {
        std::vector<std::shared_ptr<nb::Piece>> out;
        for (const auto& p : pieces())
            if (p->hasBeenPlayed) out.push_back(p);
        return out;
    }

    // ---- Board geometry, in world pixels ----
    double cellX(int col) const { return _scene->gridOriginX + col * _scene->cellWidth; }
    double cellY(int row) const { return _scene->gridOriginY + row * _scene->cellHeight; }
    // The cell a piece's first cell lies on (-1 when it is not exactly on one).
    Cell cellOf(const nb::Piece& p) const {
        const double cx = (p.x - _scene->gridOriginX) / _scene->cellWidth;
        const double cy = (p.y - _scene->gridOriginY) / _scene->cellHeight;
        if (cx != std::floor(cx) || cy != std::floor(cy)) return {-1, -1};
        return {static_cast<int>(cx), static_cast<int>(cy)};
    }
    std::shared_ptr<nb::Piece> pieceAt(int col, int row) {
        for (const auto& p : played()) {
            const Cell c = cellOf(*p);
            if (c.col == col && c.row == row) return p;
            const Cell s = p->isVertical ? Cell{c.col, c.row + 1} : Cell{c.col + 1, c.row};
            if (s.col == col && s.row == row) return p;
        }
        return nullptr;
    }

    // A played piece put straight onto the board, as a restored one is; played after one frame.
    std::shared_ptr<nb::Piece> place(const Placed& p) {
        auto piece = std::make_shared<nb::Piece>(cellX(p.col), cellY(p.row), p.vertical, p.first, p.second);
        piece->hasBeenPlayed = true;
        _scene->add(piece);
        return piece;
    }
    void placeAll(const std::vector<Placed>& list) {
        for (const auto& p : list) place(p);
        step();
    }
    // Covers every cell except `holes` with pieces of 5 and 5 (which never match), horizontal
    // where the cell to the right is free, else vertical.
    void fillExcept(const std::vector<Cell>& holes) {
        bool used[6][6] = {};
        for (const auto& h : holes) used[h.row][h.col] = true;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                if (used[r][c]) continue;
                if (c + 1 < 6 && !used[r][c + 1]) {
                    used[r][c] = used[r][c + 1] = true;
                    place({c, r, false, 5, 5});
                } else if (r + 1 < 6 && !used[r + 1][c]) {
                    used[r][c] = used[r + 1][c] = true;
                    place({c, r, true, 5, 5});
                } else {
                    ADD_FAILURE() << "cannot cover cell " << c << "," << r;
                }
            }
        step();
    }

    // ---- Pointer, in world pixels (the game view sits at the screen's origin) ----
    // The middle of the stage position that maps onto the whole world pixel.
    static double toStageX(double world) { return (std::floor(world) + 0.5) * cg::CGR::screen->fullScaleX; }
    static double toStageY(double world) { return (std::floor(world) + 0.5) * cg::CGR::screen->fullScaleY; }
    void down(double x, double y) {
        _backend->mouseDown(toStageX(x), toStageY(y));
        step();
    }
    void move(double x, double y) {
        _backend->mouseMove(toStageX(x), toStageY(y));
        step();
    }
    void up(double x, double y) {
        _backend->mouseUp(toStageX(x), toStageY(y));
        step();
    }
    void tap(double x, double y) {
        down(x, y);
        up(x, y);
    }
    void tapCell(int col, int row) {
        tap(cellX(col) + _scene->cellWidth / 2.0, cellY(row) + _scene->cellHeight / 2.0);
    }
    // Press on the piece's middle, move in `steps` steps so that its first cell's corner ends at
    // (toX, toY), release.
    void drag(nb::Piece& p, double toX, double toY, int steps = 4) {
        const double gx = p.x + p.width / 2.0, gy = p.y + p.height / 2.0;
        down(gx, gy);
        const double ox = std::floor(gx) - p.x, oy = std::floor(gy) - p.y;
        for (int i = 1; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            move(std::floor(gx) + (toX + ox - std::floor(gx)) * t, std::floor(gy) + (toY + oy - std::floor(gy)) * t);
        }
        up(toX + ox, toY + oy);
    }
    void dragToCell(nb::Piece& p, int col, int row) { drag(p, cellX(col), cellY(row)); }

    // ---- Pointer where the camera shows a world point, wherever it stands ----
    static double shownX(double world) { return world * cg::CGR::screen->fullScaleX + cg::CGR::screen->get_x(); }
    static double shownY(double world) { return world * cg::CGR::screen->fullScaleY + cg::CGR::screen->get_y(); }
    // A mouse click: the pointer moves there, presses, and releases two frames later.
    void click(double wx, double wy) {
        const double x = shownX(wx), y = shownY(wy);
        _backend->mouseMove(x, y);
        _backend->mouseDown(x, y);
        frames(2);
        _backend->mouseUp(x, y);
        frames(2);
    }
    // Press, move in `steps` steps, release, then let the slide finish.
    void dragAcross(double wx0, double wy0, double wx1, double wy1, int steps = 8) {
        const double x0 = shownX(wx0), y0 = shownY(wy0), x1 = shownX(wx1), y1 = shownY(wy1);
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

private:
    static void onWindowCreated() {
        const std::shared_ptr<fw::Stage> stage = fw::Lib::stage();
        stage->set_align(fw::StageAlign::TOP_LEFT);
        stage->set_scaleMode(fw::StageScaleMode::NO_SCALE);
        fw::Lib::current()->set_loaderInfo(fw::LoaderInfo::create(nullptr));
        cg::DefaultAssetLibrary::initialize();
        nb::Main::main();
    }

    std::optional<testsupport::TempDir> _home;
    fw::HeadlessBackend* _backend = nullptr;
    std::shared_ptr<nb::MainScene> _scene;
};

} // namespace gametest
