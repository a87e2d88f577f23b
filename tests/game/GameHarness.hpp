#pragma once
// Runs the real program on the headless backend one frame at a time: the same window, start-up
// and engine as the executable, with a main scene the test can reach, a save folder of its own
// and pointer input fed in stage pixels through the backend, as a player's mouse would.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationMain.hpp"
#include "assets/DefaultAssetLibrary.hpp"
#include "engine/CGR.hpp"
#include "engine/Scene.hpp"
#include "engine/Screen.hpp"
#include "engine/Statics.hpp"
#include "engine/tweens/MultiVarTween.hpp"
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

class Game {
public:
    // Frames are not rasterised unless asked for: the tests look at the game's state.
    static fw::HeadlessBackend::Options quiet() {
        fw::HeadlessBackend::Options o;
        o.renderFrames = false;
        return o;
    }

    explicit Game(fw::HeadlessBackend::Options options = quiet()) {
        cg::initStatics();
        nb::Main::initStatics();
        fw::DataFolder::setOverride(_home.path().string());
        auto backend = std::make_unique<fw::HeadlessBackend>(options);
        _backend = backend.get();
        fw::setBackend(std::move(backend));
        fw::Lib::setUncaughtHandler([](const std::string& text, std::exception_ptr) {
            ADD_FAILURE() << "uncaught: " << text;
            fw::Lib::close();
        });
        nb::Main::firstScene = [this] {
            _scene = std::make_shared<nb::MainScene>();
            return _scene;
        };
        fw::Lib::setPackage("Brackenmoth", "Main", "com.brackenmoth.numbrook", "1.0.0");
        fw::Lib::createWindow(&Game::onWindowCreated, nb::ApplicationMain::WIDTH, nb::ApplicationMain::HEIGHT,
                              nb::ApplicationMain::FRAME_RATE, nb::ApplicationMain::COLOR,
                              nb::ApplicationMain::FLAGS, nb::ApplicationMain::TITLE);
        step(2);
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

    nb::MainScene& scene() { return *_scene; }
    fw::HeadlessBackend& backend() { return *_backend; }
    const testsupport::TempDir& home() const { return _home; }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) ASSERT_TRUE(fw::Lib::runFrame());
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

private:
    static void onWindowCreated() {
        const std::shared_ptr<fw::Stage> stage = fw::Lib::stage();
        stage->set_align(fw::StageAlign::TOP_LEFT);
        stage->set_scaleMode(fw::StageScaleMode::NO_SCALE);
        fw::Lib::current()->set_loaderInfo(fw::LoaderInfo::create(nullptr));
        cg::DefaultAssetLibrary::initialize();
        nb::Main::main();
    }

    testsupport::TempDir _home{"numbrook-game-"};
    fw::HeadlessBackend* _backend = nullptr;
    std::shared_ptr<nb::MainScene> _scene;
};

} // namespace gametest
