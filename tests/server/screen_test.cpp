// The game's leaderboard screen against the real numbrook-server: the boards, the player's
// place, a new name, today's board started from the screen, and a daily game resumed after a
// restart and finished, which reaches that day's board.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/input/Key.hpp"
#include "game/main/LeaderboardScreen.hpp"
#include "game/model/Bot.hpp"
#include "game/ui/Button.hpp"
#include "services/gamecenter/GameCenter.hpp"
#include "services/gamecenter/GameCenterEvent.hpp"
#include "support/TempDir.hpp"
#include "tests/game/GameHarness.hpp"
#include "tests/game/LeaderboardLayout.hpp"
#include "tests/server/ServerProcess.hpp"

namespace {

using gametest::Game;
using nb::LeaderboardScreen;
using servertest::getJson;
using servertest::postJson;
using servertest::ServerProcess;

// Turns the model's moves into the JSON move list that /v1/runs takes. Flips carry no fields and
// clears carry a cell. Every other kind is written as a place, with its orientation given as "v"
// or "h".
fw::Value serverMoves(const std::vector<nb::model::Move>& list) {
    fw::Value moves = fw::Value::array();
    for (const auto& m : list) {
        if (m.kind == nb::model::Move::Kind::Flip) moves.push_back({{"t", "flip"}});
        else if (m.kind == nb::model::Move::Kind::Clear) moves.push_back({{"t", "clear"}, {"col", m.col}, {"row", m.row}});
        else moves.push_back({{"t", "place"}, {"piece", m.vertical ? "v" : "h"}, {"col", m.col}, {"row", m.row}});
    }
    return moves;
}

// Each test gets its own server process, with its database in a temporary folder, and a separate
// temporary home for the game's data. GameCenter is reset before and after each test so that no
// player or configuration carries over.
class LeaderboardScreenOnline : public ::testing::Test {
protected:
    void SetUp() override { cg::GameCenter::reset(); }
    void TearDown() override { cg::GameCenter::reset(); }

    // Writes `save` as the save file when it is given, then points GameCenter at this test's
    // server before the game is built, so the game signs up with that server and reads its boards
    // from it.
    std::unique_ptr<Game> start(const std::string& save) {
        if (!save.empty()) testsupport::spit(home.file(gametest::saveFileName()), save);
        cg::GameCenter::reset();
        cg::GameCenter::configure(server.url());
        auto g = std::make_unique<Game>(gametest::GameOptions{.dataDir = home.path().string(), .startFrames = 2});
        settle(*g);
        return g;
    }
    // Waits until the camera tween has stopped and the fade is fully clear, then runs two more
    // frames so that clicks land on the settled layout.
    static void settle(Game& g) {
        nb::MainScene& s = g.scene();
        g.until([&] { return !s.cameraTween->active && s.fadeRect->get_alpha() == 0; });
        g.frames(2);
    }
    // Frames, polled in real time, until the server's answers have made `done` hold.
    static bool waitFor(Game& g, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            // Returns false after thirty seconds of real time, or as soon as frames(1) reports
            // that the game has stopped.
            if (std::chrono::steady_clock::now() > deadline || !g.frames(1)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Another player with a run of the bot's on `seed`.
    void otherPlayer(uint32_t seed) {
        // The new player's id and secret, joined with a colon, become the credential for the
        // submission below.
        const fw::Value player = postJson(server.url() + "/v1/players", nullptr);
        nb::model::Game game(seed);
        nb::model::Bot(seed).play(game);
        const fw::Value run = postJson(server.url() + "/v1/runs",
                                       {{"seed", std::to_string(seed)}, {"board", "points"}, {"moves", serverMoves(game.moves())}},
                                       player.value("id", "") + ":" + player.value("secret", ""));
        ASSERT_TRUE(run.contains("run")) << run.dump();
        // Names are kept in the order the players were made. Scores decide the order on the board,
        // so the test accepts either name in either top row.
        others.push_back(player.value("name", ""));
    }

    testsupport::TempDir dbFolder{"numbrook-board-db-"};
    testsupport::TempDir home{"numbrook-board-home-"};
    // Members are built in the order they are declared, so dbFolder exists before the server opens
    // its file. The server then outlasts both game sessions of the test.
    ServerProcess server{dbFolder.file("board.db")};
    std::vector<std::string> others;
};

TEST_F(LeaderboardScreenOnline, BoardsNameAndTodaysGameFromTheScreenThenADailyGameResumedAndFinished) {
    otherPlayer(11);
    otherPlayer(12);
    // The day and seed come from the server, so that the screen's daily fields can be checked
    // against them.
    const fw::Value today = getJson(server.url() + "/v1/daily");
    const std::string day = today.value("day", "");
    const uint32_t seed = static_cast<uint32_t>(std::stoul(today.value("seed", "0")));

    double originX = 0, originY = 0, cell = 0;
    {
        auto g = start(R"({"hasSeenTutorial":true})");
        nb::MainScene& s = g->scene();
        const auto& t = *s.titleHighScoreText;
        // Clicking the title's high score text moves the camera to the leaderboard.
        g->click(t.x, t.y);
        settle(*g);
        const LeaderboardScreen& b = *s.leaderboardScreen;
        ASSERT_TRUE(s.cameraIsAtLeaderboard);
        // Two other players exist, so topRows[1] is the last filled row. The screen counts as
        // loaded only once that row, the player's own row and the play button are all in place.
        ASSERT_TRUE(waitFor(*g, [&] {
            return b.status == LeaderboardScreen::Status::Shown && !b.topRows[1].name->get_text().empty() &&
                   !b.aroundRows[0].name->get_text().empty() && b.playButton->visible;
        })) << b.statusLine->get_text();
        EXPECT_EQ(b.heading->get_text(), "all time, 2 players");
        gametest::expectOnScreen(*g);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(b.topRows[i].rank->get_text(), std::to_string(i + 1) + ".");
            EXPECT_TRUE(b.topRows[i].name->get_text() == others[0] || b.topRows[i].name->get_text() == others[1]);
        }
        EXPECT_EQ(b.topRows[2].name->get_text(), "");
        // This player has played nothing yet, but has a name.
        EXPECT_EQ(b.aroundRows[0].name->get_text(), "play a game to get on this board");
        // The name was given when the game signed up with the server in start().
        const std::string name = cg::GameCenter::getPlayerName().value_or("");
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(b.nameLine->get_text(), "you: " + name);
        EXPECT_EQ(b.dailyDay, day);
        EXPECT_EQ(b.dailySeed, seed);

        // A new name by the die (drawn at random: a few draws may give the same one).
        int drawn = 0;
        // Each click waits until NAME_SUCCESS has arrived once more (drawn == i + 1) before the
        // loop checks whether the name changed, for at most five draws.
        cg::GameCenter::addEventListener(cg::GameCenterEvent::NAME_SUCCESS, [&](fw::Event&) { ++drawn; });
        for (int i = 0; i < 5 && cg::GameCenter::getPlayerName() == name; ++i) {
            g->click(b.rerollButton->x, b.rerollButton->y);
            ASSERT_TRUE(waitFor(*g, [&] { return drawn == i + 1; }));
        }
        EXPECT_NE(cg::GameCenter::getPlayerName(), name);
        EXPECT_EQ(b.nameLine->get_text(), "you: " + cg::GameCenter::getPlayerName().value_or(""));

        // Today's board by the keys: to the daily tab, then Enter. It is empty.
        g->backend().keyPress(cg::Key::TAB);
        g->frames(1);
        g->backend().keyPress(cg::Key::TAB);
        g->frames(1);
        EXPECT_TRUE(b.dailyTab->focused);
        g->backend().keyPress(cg::Key::ENTER);
        g->frames(1);
        // rfind with position 0 tests whether the heading starts with "today " followed by the
        // day.
        ASSERT_TRUE(waitFor(*g, [&] { return b.heading->get_text().rfind("today " + day, 0) == 0; }));
        EXPECT_EQ(b.board, LeaderboardScreen::Board::Daily);
        EXPECT_EQ(b.statusLine->get_text(), "no scores yet");

        // Play today's board: a game on the day's seed.
        g->click(b.playButton->x, b.playButton->y);
        settle(*g);
        EXPECT_FALSE(s.cameraIsAtLeaderboard);
        ASSERT_TRUE(s.record.has_value());
        EXPECT_EQ(s.record->seed(), seed);
        EXPECT_EQ(s.dailyDay, day);
        // The grid's origin and cell size are kept so that model cells can be turned into pixel
        // positions in the save below.
        originX = s.gridOriginX, originY = s.gridOriginY, cell = s.cellWidth;
        g->close();
    }

    // The day's game, all but its last move, as the save of a program that stopped then.
    nb::model::Game model(seed);
    std::vector<nb::model::Move> moves;
    // Tries bot seeds 1 to 99 until one finishes the day's game with a place, because the resumed
    // game is finished by dragging a piece. The assertion after the loop stops the test if no seed
    // does.
    for (uint32_t botSeed = 1; botSeed < 100; ++botSeed) {
        nb::model::Game tryGame(seed);
        moves = nb::model::Bot(botSeed).play(tryGame);
        if (tryGame.over() && moves.back().kind == nb::model::Move::Kind::Place) break;
    }
    ASSERT_EQ(moves.back().kind, nb::model::Move::Kind::Place);
    // Every move but the last must be accepted. Applying the last move to a copy gives the final
    // score that the screen and the board should show.
    for (size_t i = 0; i + 1 < moves.size(); ++i) ASSERT_EQ(model.play(moves[i]), nb::model::Refusal::None);
    nb::model::Game finished = model;
    ASSERT_EQ(finished.play(moves.back()), nb::model::Refusal::None);
    ASSERT_TRUE(finished.over());
    const nb::model::State state = model.state();
    // The save mirrors the model just before the last move. Piece positions are in pixels: a piece
    // at column 2, row 1 sits at originX + 2·cell, originY + cell.
    fw::Value save = {{"hasSeenTutorial", true}, {"seed", seed}, {"daily", day}, {"savedScore", state.score},
                      {"numberList", state.pile}, {"flipCountdown", state.flipCountdown}, {"hasFlip", state.hasFlip}};
    fw::Value pieces = fw::Value::array();
    for (const auto& p : state.pieces)
        pieces.push_back({{"x", originX + p.col * cell}, {"y", originY + p.row * cell}, {"vert", p.vertical},
                          {"first", p.first}, {"second", p.second}});
    save["pieces"] = pieces;
    // An empty tray is saved as a null value, a filled one as its two numbers.
    auto tray = [](const nb::model::Tray& t) { return t.empty() ? fw::Value() : fw::Value{{"first", t.first}, {"second", t.second}}; };
    save["currentVPiece"] = tray(state.vertical);
    save["currentHPiece"] = tray(state.horizontal);
    fw::Value moveTexts = fw::Value::array();
    // Only the moves already applied to the saved state are listed.
    for (size_t i = 0; i + 1 < moves.size(); ++i) moveTexts.push_back(moves[i].text());
    save["moves"] = moveTexts;

    // Resumed after the restart and finished: the run goes to the day's board.
    auto g = start(save.dump());
    nb::MainScene& s = g->scene();
    g->click(s.titleResumeGameButton->x, s.titleResumeGameButton->y);
    settle(*g);
    g->settle();
    ASSERT_TRUE(s.record.has_value());
    EXPECT_EQ(s.dailyDay, day);
    const nb::model::Move last = moves.back();
    // The last move is a place, so its orientation picks the vertical or horizontal tray piece to
    // drag to its cell.
    auto piece = last.vertical ? s.vPiece : s.hPiece;
    ASSERT_TRUE(piece);
    g->dragToCell(*piece, last.col, last.row);
    g->settle();
    ASSERT_TRUE(s.gameIsOver);
    EXPECT_EQ(s.score, finished.score());
    // The device keeps the day's best for when no server answers.
    EXPECT_EQ(cg::Data::read("dailyBest"), (fw::Value{{"day", day}, {"score", finished.score()}}));
    fw::Value board;
    // The finished game's submission reaches the server while frames keep running, so the daily
    // board is polled until it holds one entry.
    ASSERT_TRUE(waitFor(*g, [&] {
        board = getJson(server.url() + "/v1/boards/daily/" + day);
        return board.value("total", 0) == 1;
    })) << board.dump();
    EXPECT_EQ(board["entries"][0]["score"], finished.score());
    EXPECT_EQ(board["entries"][0]["player"], cg::GameCenter::getPlayerID().value_or(""));

    // On the screen, the player's own row on today's board.
    g->frames(60);
    g->click(s.menuButtonGameOver->x, s.menuButtonGameOver->y);
    settle(*g);
    const auto& t = *s.titleHighScoreText;
    g->click(t.x, t.y);
    settle(*g);
    const LeaderboardScreen& b = *s.leaderboardScreen;
    // The daily tab is clicked this time. The player's only run must then be both the first top
    // row and the first row around the player, at rank 1.
    g->click(b.dailyTab->x, b.dailyTab->y);
    ASSERT_TRUE(waitFor(*g, [&] { return b.topRows[0].mine && b.aroundRows[0].mine; }));
    EXPECT_EQ(b.topRows[0].score->get_text(), std::to_string(finished.score()));
    gametest::expectOnScreen(*g);
    EXPECT_EQ(b.aroundRows[0].rank->get_text(), "1.");
}

} // namespace
