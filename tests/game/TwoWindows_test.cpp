// Two windows of the game on one store, each its own process, as a player opens them: a window
// that is only shown and hidden again, or closed, writes nothing, so another window's later game
// stays in the store; a real move still wins.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "game/ui/Button.hpp"
#include "platform/storage/DataFolder.hpp"
#include "platform/storage/StoreFormat.hpp"
#include "platform/storage/StoreWriter.hpp"
#include "support/Child.hpp"
#include "support/TempDir.hpp"
#include "tests/game/GameHarness.hpp"

namespace {

using gametest::Game;
using nb::MainScene;

// The game's store, named as the host names it (Windows escapes upper-case letters too).
const std::string SAVE_FILE = fw::DataFolder::encodeName("Cindergrid/save") + ".json";

// What a window is told to do.
enum Command : char {
    PLAY_VERTICAL = 'v',    // a new game, the tray's vertical piece onto a cell, then a pause
    PLAY_HORIZONTAL = 'h',  // the same with the horizontal piece, on another cell
    RESUME_MOVE = 'r',      // resume from the title and place one more piece, then a pause
    SHOW = 's',             // the window comes to the front
    HIDE = 'b',             // another window comes to the front
    CLOSE = 'x',
};

void placeAndPause(Game& g, std::shared_ptr<nb::Piece> MainScene::*slot, int col, int row) {
    MainScene& s = g.scene();
    const auto piece = s.*slot;
    g.dragAcross(piece->x + 30, piece->y + 30, g.cellX(col) + 30, g.cellY(row) + 30);
    g.until([&] { return s.*slot != piece; }, 60);
    g.frames(40);
    g.click(s.pauseButton->x, s.pauseButton->y);
    g.until([&] { return !s.cameraTween->active; });
}

void openGame(Game& g, bool fresh) {
    MainScene& s = g.scene();
    if (fresh) s.nullCurrentSave();
    s.reset(true);
    s.moveToGame();
    g.until([&] { return !s.cameraTween->active && s.vPiece && !s.vPiece->posTween->active; });
    g.frames(40);
}

// Failures so far of the running test, or of the child's run outside any test (a child of fork
// starts with its parent's).
int failures() {
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    const ::testing::TestResult& r =
        tests.current_test_info() ? *tests.current_test_info()->result() : tests.ad_hoc_test_result();
    int n = 0;
    for (int i = 0; i < r.total_part_count(); ++i) n += r.GetTestPartResult(i).failed() ? 1 : 0;
    return n;
}

// A window's part: the game in a process of its own on the store in the folder, doing what it
// reads from the channel and answering each command with one byte (0 when it went well).
// arg: "<channel ends> <folder>".
int runWindow(const std::string& arg) {
    const int inherited = failures();
    std::istringstream in(arg);
    std::string ends[4], dir;
    in >> ends[0] >> ends[1] >> ends[2] >> ends[3];
    std::getline(in >> std::ws, dir);
    testsupport::Channel channel =
        testsupport::Channel::inChild(ends[0] + " " + ends[1] + " " + ends[2] + " " + ends[3]);
    {
        Game g({.dataDir = dir, .startFrames = 0});
        g.frames(3);
        for (char c = 0; channel.receive(c);) {
            switch (c) {
            case PLAY_VERTICAL: openGame(g, true); placeAndPause(g, &MainScene::vPiece, 0, 0); break;
            case PLAY_HORIZONTAL: openGame(g, true); placeAndPause(g, &MainScene::hPiece, 3, 4); break;
            case RESUME_MOVE: openGame(g, false); placeAndPause(g, &MainScene::vPiece, 5, 1); break;
            case SHOW: g.backend().gainFocus(); g.frames(30); break;
            case HIDE: g.backend().loseFocus(); g.frames(30); break;
            case CLOSE: g.close(); break;
            default: break;
            }
            // A pause saves on the store's thread: its file is written before the answer.
            if (!fw::StoreWriter::drain()) ADD_FAILURE() << "the store's writes did not end";
            const char ok = failures() > inherited ? 1 : 0;
            if (!channel.send(ok) || c == CLOSE) break;
        }
    }
    return 0;
}
[[maybe_unused]] const bool windowRegistered = testsupport::childPartAfterStart("window", runWindow);

// A window: another process running the game.
class Window {
public:
    Window(const std::string& name, const std::string& dir)
        : _name(name), _child("window", _channel.childEnds() + " " + dir) {
        _channel.childStarted();
    }
    ~Window() {
        if (!_closed) _child.kill();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Runs the command in the window and waits until it is done.
    void operator()(Command c) {
        ASSERT_TRUE(_child.started() && _channel.ok());
        ASSERT_TRUE(_channel.send(c));
        char ok = 1;
        ASSERT_TRUE(_channel.receive(ok)) << _name << " ended during '" << c << "'";
        EXPECT_EQ(ok, 0) << _name << " failed during '" << c << "' (its output says why)";
        if (c == CLOSE) _closed = true;
    }

private:
    std::string _name;
    testsupport::Channel _channel;
    testsupport::Child _child;
    bool _closed = false;
};

class TwoWindowsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"numbrook-windows-"};

    void SetUp() override { testsupport::spit(dir.file(SAVE_FILE), R"({"hasSeenTutorial":true})"); }

    // The running game's pieces as the store holds them.
    fw::Value storedPieces() {
        return fw::StoreFormat::parse(testsupport::slurp(dir.file(SAVE_FILE))).value("pieces", fw::Value());
    }

    // What a new window resumes: its played pieces as "col,row,v|h".
    std::vector<std::string> resumedBoard() {
        Game g({.dataDir = testsupport::utf8Text(dir.path()), .startFrames = 0});
        g.frames(3);
        openGame(g, false);
        std::vector<std::string> board;
        for (const auto& p : g.played()) {
            const gametest::Cell c = g.cellOf(*p);
            board.push_back(std::to_string(c.col) + "," + std::to_string(c.row) + (p->isVertical ? ",v" : ",h"));
        }
        std::sort(board.begin(), board.end());
        return board;
    }
};

// B plays and pauses; C, opened later, plays another game and pauses. B is then only shown:
// whatever the windows do after that without a move, the store keeps C's game. In one case C
// is closed first and then B; in the other C comes back to the front before both close.
TEST_F(TwoWindowsTest, AWindowOnlyLookedAtNeverPutsBackItsOlderGame) {
    for (const bool cComesBack : {false, true}) {
        SCOPED_TRACE(cComesBack ? "C comes back to the front" : "C closes first");
        testsupport::spit(dir.file(SAVE_FILE), R"({"hasSeenTutorial":true})");
        fw::Value later;
        {
            Window b("B", testsupport::utf8Text(dir.path()));
            b(PLAY_VERTICAL);
            const fw::Value earlier = storedPieces();
            ASSERT_EQ(earlier.size(), 1u);

            b(HIDE);
            Window c("C", testsupport::utf8Text(dir.path()));
            c(PLAY_HORIZONTAL);
            later = storedPieces();
            ASSERT_EQ(later.size(), 1u);
            ASSERT_NE(later, earlier);

            c(HIDE);
            b(SHOW);
            EXPECT_EQ(storedPieces(), later) << "after B was shown";
            if (cComesBack) {
                b(HIDE);
                c(SHOW);
                EXPECT_EQ(storedPieces(), later) << "after C came back";
                b(CLOSE);
                EXPECT_EQ(storedPieces(), later) << "after B closed";
                c(CLOSE);
            } else {
                c(CLOSE);
                EXPECT_EQ(storedPieces(), later) << "after C closed";
                b(CLOSE);
            }
            EXPECT_EQ(storedPieces(), later) << "after both closed";
        }
        EXPECT_EQ(resumedBoard(), (std::vector<std::string>{"3,4,h"}));
    }
}

// The same two windows, but B, shown again, makes a move: the last real move wins, whole.
TEST_F(TwoWindowsTest, AMoveInTheOlderWindowStillWins) {
    {
        Window b("B", testsupport::utf8Text(dir.path()));
        b(PLAY_VERTICAL);
        b(HIDE);
        Window c("C", testsupport::utf8Text(dir.path()));
        c(PLAY_HORIZONTAL);
        c(HIDE);
        b(SHOW);
        b(RESUME_MOVE);
        c(CLOSE);
        b(CLOSE);
    }
    EXPECT_EQ(storedPieces().size(), 2u);
    EXPECT_EQ(resumedBoard(), (std::vector<std::string>{"0,0,v", "5,1,v"}));
}

} // namespace
