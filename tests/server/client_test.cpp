// The game-centre facade's leaderboard client against the real numbrook-server program, with
// the game's real rules: a game the model recorded reaches the board with the server's score.
// On Windows (under Wine) the server is the Linux program, started for each suite by
// with-server.sh, its address in NUMBROOK_TEST_SERVER: those tests count what they changed on
// it, never what it held before.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/model/Bot.hpp"
#include "platform/Http.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/DataFolder.hpp"
#include "platform/storage/SharedObject.hpp"
#include "services/gamecenter/GameCenter.hpp"
#include "services/gamecenter/GameCenterEvent.hpp"
#include "services/gamecenter/LeaderboardClient.hpp"
#include "support/TempDir.hpp"
#include "tests/server/ServerProcess.hpp"

namespace {

using Clock = std::chrono::steady_clock;

using servertest::getJson;
using servertest::metric;
using servertest::ServerProcess;

// Under Wine the suite shares the one server its script started: a test that counts the players
// and ranks of a server of its own runs on Linux only (the requests themselves run in the others).
#ifdef _WIN32
#define SKIP_ON_A_SHARED_SERVER() GTEST_SKIP() << "counts a fresh server's players; the suite shares one here"
#else
#define SKIP_ON_A_SHARED_SERVER() (void)0
#endif

struct RecordedGame {
    std::string seed;
    int score = 0;
    fw::Value moves = fw::Value::array();
};

// The first finished game of the model's recorded games, its moves in the server's form
// ("v0231": a vertical piece on column 0, row 2; "c35"; "f").
RecordedGame recordedGame() {
    std::ifstream in(NUMBROOK_RECORDED_GAMES);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        RecordedGame g;
        std::string over, hash, m;
        words >> g.seed >> g.score >> over >> hash;
        if (over != "1") continue;
        while (words >> m) {
            if (m == "f") g.moves.push_back({{"t", "flip"}});
            else if (m[0] == 'c') g.moves.push_back({{"t", "clear"}, {"col", m[1] - '0'}, {"row", m[2] - '0'}});
            else g.moves.push_back({{"t", "place"}, {"piece", std::string(1, m[0])}, {"col", m[1] - '0'}, {"row", m[2] - '0'}});
        }
        return g;
    }
    throw std::runtime_error("no finished recorded game");
}

using E = cg::GameCenterEvent;
constexpr const char* allEvents[] = {E::AUTH_SUCCESS, E::AUTH_FAILURE, E::SCORE_SUCCESS, E::SCORE_FAILURE,
                                     E::LEADERBOARD_SUCCESS, E::LEADERBOARD_FAILURE, E::ON_GET_PLAYER_SCORE_SUCESS,
                                     E::ON_GET_PLAYER_SCORE_FAILURE, E::DAILY_SUCCESS, E::DAILY_FAILURE,
                                     E::NAME_SUCCESS, E::NAME_FAILURE};

// A whole game of the model's bot, as the game reports it.
RecordedGame botGame(uint32_t seed) {
    nb::model::Game game(seed);
    nb::model::Bot(seed).play(game);
    if (!game.over()) throw std::runtime_error("the bot did not finish game " + std::to_string(seed));
    RecordedGame g;
    g.seed = std::to_string(seed);
    g.score = game.score();
    for (const nb::model::Move& m : game.moves()) {
        switch (m.kind) {
        case nb::model::Move::Kind::Place:
            g.moves.push_back({{"t", "place"}, {"piece", m.vertical ? "v" : "h"}, {"col", m.col}, {"row", m.row}});
            break;
        case nb::model::Move::Kind::Clear: g.moves.push_back({{"t", "clear"}, {"col", m.col}, {"row", m.row}}); break;
        case nb::model::Move::Kind::Flip: g.moves.push_back({{"t", "flip"}}); break;
        }
    }
    return g;
}

// The seeds of the runs waiting in the client's store, oldest first.
std::vector<std::string> queuedSeeds() {
    std::vector<std::string> seeds;
    const auto store = fw::SharedObject::getLocal("CindergridLeaderboard");
    for (const auto& run : store->get_data()["runs"])
        seeds.push_back(run.value("seed", ""));
    return seeds;
}

// Nothing listens there: a request is refused at once.
const std::string nowhere = "http://127.0.0.1:1";

class LeaderboardClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::DataFolder::setOverride(store.path().string());
        oldTrace = fw::setTraceHook([this](const std::string&, int, const std::string& m) { traces.push_back(m); });
        for (const char* type : allEvents)
            events.addEventListener(type, [this](fw::Event& e) {
                EXPECT_EQ(std::this_thread::get_id(), mainThread) << "an event off the main thread";
                seen.push_back(static_cast<cg::GameCenterEvent&>(e));
            });
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& t : traces) std::fprintf(stderr, "trace: %s\n", t.c_str());
        cg::GameCenter::reset();
        fw::setTraceHook(oldTrace);
        fw::DataFolder::reset();
    }

    // Updates, as a frame would, until `done` holds (or a generous time has passed).
    template <class F>
    bool pump(F done, const std::function<void()>& update) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (Clock::now() > deadline) return false;
            update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool pump(cg::LeaderboardClient& client, const std::function<bool()>& done) {
        return pump(done, [&] { client.update(events); });
    }
    int count(const std::string& type) const {
        int n = 0;
        for (const auto& e : seen) n += e.get_type() == type;
        return n;
    }
    // The last event of one of `types`, once it has come.
    cg::GameCenterEvent await(cg::LeaderboardClient& client, std::initializer_list<std::string> types) {
        const size_t from = seen.size();
        auto found = [&]() -> const cg::GameCenterEvent* {
            for (size_t i = seen.size(); i > from; --i)
                for (const auto& t : types)
                    if (seen[i - 1].get_type() == t) return &seen[i - 1];
            return nullptr;
        };
        EXPECT_TRUE(pump(client, [&] { return found() != nullptr; }));
        return found() ? *found() : cg::GameCenterEvent("none");
    }

    testsupport::TempDir store;
    testsupport::TempDir dbFolder;
    fw::EventDispatcher events;
    std::vector<cg::GameCenterEvent> seen;
    std::vector<std::string> traces;
    fw::TraceHook oldTrace;
    std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(LeaderboardClientTest, AReportedRunReachesTheBoardWithTheServersScore) {
    ServerProcess server(dbFolder.file("board.db"));
    const RecordedGame game = recordedGame();

    cg::GameCenter::configure(server.url());
    EXPECT_TRUE(cg::GameCenter::get_available());
    for (const char* type : {cg::GameCenterEvent::AUTH_SUCCESS, cg::GameCenterEvent::SCORE_SUCCESS,
                             cg::GameCenterEvent::SCORE_FAILURE})
        cg::GameCenter::addEventListener(type, [this](fw::Event& e) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            seen.push_back(static_cast<cg::GameCenterEvent&>(e));
        });
    cg::GameCenter::authenticate();
    cg::GameCenter::reportRun("Points", game.seed, game.moves);
    ASSERT_TRUE(pump([&] { return count("scoreSuccess") + count("scoreFailure") > 0; }, [] { cg::GameCenter::update(); }));

    ASSERT_EQ(count("authSuccess"), 1);
    ASSERT_EQ(count("scoreSuccess"), 1);
    const auto& auth = *std::find_if(seen.begin(), seen.end(), [](auto& e) { return e.get_type() == "authSuccess"; });
    const auto& score = *std::find_if(seen.begin(), seen.end(), [](auto& e) { return e.get_type() == "scoreSuccess"; });
    EXPECT_EQ(score.data1, "points");
    EXPECT_EQ(score.data2, std::to_string(game.score));
    EXPECT_EQ(score.data3, "1");

    const fw::Value board = getJson(server.url() + "/v1/boards/points");
    ASSERT_EQ(board.value("total", -1), 1) << board.dump();
    EXPECT_EQ(board["entries"][0]["score"], game.score);
    EXPECT_EQ(board["entries"][0]["player"], auth.data1.value_or(""));
    EXPECT_EQ(board["entries"][0]["name"], auth.data2.value_or(""));
}

#ifndef _WIN32
TEST_F(LeaderboardClientTest, ARunQueuedWhileTheServerIsDownIsSentOnceItIsUp) {
    const RecordedGame game = recordedGame();
    const std::string db = dbFolder.file("board.db");
    // Not a stopped server's port: under load another program may take that one meanwhile.
    {
        cg::LeaderboardClient offline(nowhere);
        offline.submit("points", game.seed, game.moves);
        ASSERT_TRUE(pump(offline, [&] { return offline.unreachable() >= 1; }));
        EXPECT_EQ(offline.pending(), 1u);
        offline.retryNow();
        ASSERT_TRUE(pump(offline, [&] { return offline.unreachable() >= 2; }));
        EXPECT_EQ(offline.pending(), 1u);
    }  // the program stops; the run stays in the store

    ServerProcess server(db);
    {
        cg::LeaderboardClient online(server.url());
        EXPECT_EQ(online.pending(), 1u);
        ASSERT_TRUE(pump(online, [&] { return online.pending() == 0; }));
        ASSERT_EQ(count("scoreSuccess"), 1);
        EXPECT_EQ(seen.back().data2, std::to_string(game.score));

        // Killed after the send, before the removal: the run goes again, and the server's
        // "already recorded" counts as sent.
        online.submit("points", game.seed, game.moves);
        ASSERT_TRUE(pump(online, [&] { return online.pending() == 0; }));
        ASSERT_EQ(count("scoreSuccess"), 2);
        EXPECT_FALSE(seen.back().data2.has_value());
    }
    EXPECT_EQ(count("scoreFailure"), 0);
    const fw::Value board = getJson(server.url() + "/v1/boards/points");
    EXPECT_EQ(board.value("total", -1), 1) << board.dump();
    EXPECT_EQ(board["entries"][0]["score"], game.score);
}
#endif

TEST_F(LeaderboardClientTest, ARunTheServerRefusesIsDropped) {
    ServerProcess server(dbFolder.file("board.db"));
    const long recordedBefore = metric(server.url(), "numbrook_runs_recorded_total");
    RecordedGame unfinished = recordedGame();
    unfinished.moves.erase(unfinished.moves.end() - 1);
    const std::string wrongSeed = "0";

    cg::LeaderboardClient client(server.url());
    client.submit("points", unfinished.seed, unfinished.moves);
    client.submit("points", wrongSeed, recordedGame().moves);
    ASSERT_TRUE(pump(client, [&] { return client.pending() == 0; }));
    ASSERT_EQ(count("scoreFailure"), 2);
    for (const auto& e : seen) {
        if (e.get_type() == "scoreFailure") {
            EXPECT_EQ(e.data2, "illegal_run");
        }
    }
    EXPECT_EQ(count("scoreSuccess"), 0);
    EXPECT_EQ(metric(server.url(), "numbrook_runs_recorded_total"), recordedBefore);
}

TEST_F(LeaderboardClientTest, QuestionsAnswerWithTheBoardsTheRankTheDailySeedAndANewName) {
    SKIP_ON_A_SHARED_SERVER();
    ServerProcess server(dbFolder.file("board.db"));
    const RecordedGame game = recordedGame();
    cg::LeaderboardClient client(server.url());

    // Before any run: an empty board, and a player (made on the way) with no rank.
    client.top("Points", "points", "", 10);
    const auto empty = await(client, {E::LEADERBOARD_SUCCESS, E::LEADERBOARD_FAILURE});
    ASSERT_EQ(empty.get_type(), E::LEADERBOARD_SUCCESS);
    EXPECT_EQ(fw::Value::parse(empty.data3.value_or("")).value("total", -1), 0);
    client.standing("Points", "points", "", 2);
    const auto unranked = await(client, {E::ON_GET_PLAYER_SCORE_SUCESS, E::ON_GET_PLAYER_SCORE_FAILURE});
    EXPECT_EQ(unranked.get_type(), E::ON_GET_PLAYER_SCORE_FAILURE);
    EXPECT_EQ(unranked.data1, "Points");
    EXPECT_EQ(unranked.data2, "not_ranked");
    ASSERT_TRUE(client.playerId().has_value());
    const std::string firstName = client.playerName().value_or("");
    EXPECT_FALSE(firstName.empty());

    // A run recorded, then the questions asked together: each answered once, in order.
    client.submit("points", game.seed, game.moves);
    client.top("Points", "points", "", 10);
    client.standing("Points", "points", "", 2);
    client.standing("Points", "points", "", 2);  // asked again before the answer: one answer
    client.daily();
    ASSERT_TRUE(pump(client, [&] { return count(E::DAILY_SUCCESS) + count(E::DAILY_FAILURE) > 0; }));
    ASSERT_EQ(count(E::SCORE_SUCCESS), 1);
    EXPECT_EQ(count(E::ON_GET_PLAYER_SCORE_SUCESS), 1);
    const auto last = [&](const std::string& type) {
        return *std::find_if(seen.rbegin(), seen.rend(), [&](auto& e) { return e.get_type() == type; });
    };
    const fw::Value top = fw::Value::parse(last(E::LEADERBOARD_SUCCESS).data3.value_or(""));
    ASSERT_EQ(top.value("total", -1), 1) << top.dump();
    EXPECT_EQ(top["entries"][0]["player"], *client.playerId());
    EXPECT_EQ(top["entries"][0]["score"], game.score);
    const auto standing = last(E::ON_GET_PLAYER_SCORE_SUCESS);
    EXPECT_EQ(standing.data2, std::to_string(game.score));
    EXPECT_EQ(standing.data3, "1");
    EXPECT_EQ(fw::Value::parse(standing.data4.value_or("")).value("entries", fw::Value()).size(), 1u);
    const auto daily = last(E::DAILY_SUCCESS);
    EXPECT_EQ(daily.data1.value_or("").size(), 10u);
    EXPECT_EQ(getJson(server.url() + "/v1/daily").value("seed", ""), daily.data2.value_or("x"));

    // A new name, kept in the store and on the board; names are drawn, so a few draws may repeat.
    std::string name = firstName;
    for (int i = 0; i < 5 && name == firstName; ++i) {
        client.rename();
        const auto renamed = await(client, {E::NAME_SUCCESS, E::NAME_FAILURE});
        ASSERT_EQ(renamed.get_type(), E::NAME_SUCCESS);
        EXPECT_EQ(renamed.data1, client.playerId());
        name = renamed.data2.value_or("");
    }
    EXPECT_NE(name, firstName);
    EXPECT_EQ(client.playerName(), name);
    EXPECT_EQ(getJson(server.url() + "/v1/boards/points")["entries"][0]["name"], name);
    EXPECT_EQ(count(E::SCORE_FAILURE) + count(E::LEADERBOARD_FAILURE) + count(E::DAILY_FAILURE), 0);
}

TEST_F(LeaderboardClientTest, ADailyRunReachesItsDaysBoardAndALateOneThePointsBoard) {
    SKIP_ON_A_SHARED_SERVER();
    ServerProcess server(dbFolder.file("board.db"));
    const fw::Value today = getJson(server.url() + "/v1/daily");
    const std::string day = today.value("day", ""), seed = today.value("seed", "");
    ASSERT_FALSE(seed.empty()) << today.dump();
    const fw::Value moves = botGame(static_cast<uint32_t>(std::stoul(seed))).moves;

    cg::GameCenter::configure(server.url());
    for (const char* type : allEvents)
        cg::GameCenter::addEventListener(type, [this](fw::Event& e) { seen.push_back(static_cast<cg::GameCenterEvent&>(e)); });
    cg::GameCenter::reportRun("daily/" + day, seed, moves);
    // A game of a day long closed (resumed much later): too late for that board, kept on "points".
    const RecordedGame old = recordedGame();
    cg::GameCenter::reportRun("daily/2001-02-03", old.seed, old.moves);
    const auto update = [] { cg::GameCenter::update(); };
    ASSERT_TRUE(pump([&] { return count(E::SCORE_SUCCESS) + count(E::SCORE_FAILURE) >= 2; }, update));
    EXPECT_EQ(count(E::SCORE_FAILURE), 0);
    ASSERT_EQ(count(E::SCORE_SUCCESS), 2);
    EXPECT_EQ(seen[0].data1, "daily");
    EXPECT_EQ(seen[0].data3, "1");
    EXPECT_EQ(seen[1].data1, "points");
    EXPECT_EQ(seen[1].data2, std::to_string(old.score));

    // The day's board, asked as "daily" (today) and by its day, has the run; "points" has both.
    cg::GameCenter::showLeaderboard("daily");
    cg::GameCenter::getPlayerScore("daily/" + day);
    cg::GameCenter::showLeaderboard("Points");
    ASSERT_TRUE(pump([&] { return count(E::LEADERBOARD_SUCCESS) + count(E::LEADERBOARD_FAILURE) >= 2 &&
                                  count(E::ON_GET_PLAYER_SCORE_SUCESS) + count(E::ON_GET_PLAYER_SCORE_FAILURE) >= 1; },
                     update));
    ASSERT_EQ(count(E::LEADERBOARD_SUCCESS), 2);
    ASSERT_EQ(count(E::ON_GET_PLAYER_SCORE_SUCESS), 1);
    for (const auto& e : seen) {
        if (e.get_type() == E::LEADERBOARD_SUCCESS && e.data1 == "daily") {
            EXPECT_EQ(e.data2, day);
            const fw::Value board = fw::Value::parse(e.data3.value_or(""));
            EXPECT_EQ(board.value("total", -1), 1) << board.dump();
            EXPECT_EQ(board["entries"][0]["player"], cg::GameCenter::getPlayerID().value_or(""));
        } else if (e.get_type() == E::LEADERBOARD_SUCCESS) {
            EXPECT_EQ(e.data1, "Points");
            EXPECT_EQ(fw::Value::parse(e.data3.value_or("")).value("total", -1), 1);
        } else if (e.get_type() == E::ON_GET_PLAYER_SCORE_SUCESS) {
            EXPECT_EQ(e.data1, "daily/" + day);
            EXPECT_EQ(e.data3, "1");
        }
    }
    EXPECT_EQ(getJson(server.url() + "/v1/boards/daily/2001-02-03").value("total", -1), 0);
}

TEST_F(LeaderboardClientTest, QuestionsToAServerThatIsDownFailAtOnceAndAreNotAskedAgain) {
    cg::LeaderboardClient client(nowhere);
    // Without a player the standing and the name wait for one, which cannot be made.
    client.top("Points", "points", "", 10);
    client.standing("Points", "points", "", 2);
    client.daily();
    client.rename();
    ASSERT_TRUE(pump(client, [&] { return seen.size() >= 4; }));
    for (int i = 0; i < 30; ++i) client.update(events);
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [type, code] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {E::LEADERBOARD_FAILURE, seen[0].data2}, {E::ON_GET_PLAYER_SCORE_FAILURE, seen[1].data2},
             {E::DAILY_FAILURE, seen[2].data1}, {E::NAME_FAILURE, seen[3].data1}}) {
        EXPECT_EQ(code, "unreachable") << type;
        EXPECT_EQ(count(type), 1) << type;
    }
    EXPECT_EQ(client.pending(), 0u);
}

TEST_F(LeaderboardClientTest, WithoutAServerTheFacadeAnswersNothing) {
    cg::GameCenter::configure("");
    cg::GameCenter::addEventListener(cg::GameCenterEvent::SCORE_SUCCESS, [this](fw::Event&) { seen.emplace_back("x"); });
    cg::GameCenter::authenticate();
    cg::GameCenter::reportRun("Points", recordedGame().seed, recordedGame().moves);
    cg::GameCenter::showLeaderboard("Points");
    cg::GameCenter::getPlayerScore("daily");
    cg::GameCenter::getDailySeed();
    cg::GameCenter::rerollPlayerName();
    cg::GameCenter::update();
    EXPECT_FALSE(cg::GameCenter::get_available());
    EXPECT_FALSE(cg::GameCenter::getPlayerName().has_value());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(cg::LeaderboardClient(nowhere).pending(), 0u);
}

// ---- The guide's recipe ("Leaderboards" in docs/guide.md copies its lines from here) ----

// A move of the game, as it keeps them.
struct Move {
    fw::Value server;
    fw::Value json() const { return server; }
};

class LeaderboardGuideTest : public LeaderboardClientTest {
protected:
    void showRank(const std::string& rank) { shownRank = rank; }
    std::optional<std::string> shownRank;
};

TEST_F(LeaderboardGuideTest, TheRecipeReportsARunAndHearsItsRank) {
    ServerProcess server(dbFolder.file("board.db"));
    const std::string serverAddress = server.url();
    const RecordedGame game = recordedGame();
    const std::string seed = game.seed;
    std::vector<Move> played;
    for (const auto& m : game.moves) played.push_back({m});

    // Once, at start-up, before the facade is first used ("https://scores.example.org").
    cg::GameCenter::configure(serverAddress);
    cg::GameCenter::addEventListener(cg::GameCenterEvent::SCORE_SUCCESS, [&](fw::Event& e) {
        auto& answer = static_cast<cg::GameCenterEvent&>(e);
        // data1 the board, data2 the score the server computed, data3 the rank on it.
        showRank(answer.data3.value_or("?"));
    });
    cg::GameCenter::authenticate();  // "authSuccess": data1 the player's id, data2 their name

    // At game over: the seed as a decimal text, each move as the server's replay reads it.
    fw::Value moves = fw::Value::array();
    for (const Move& m : played) moves.push_back(m.json());
    cg::GameCenter::reportRun("Points", seed, moves);

    ASSERT_TRUE(pump([&] { return shownRank.has_value(); }, [] { cg::GameCenter::update(); }));
    EXPECT_EQ(shownRank, "1");
}

// The queue's own tests; under Wine a suite of their own, so that the runs they record stay off
// the board the suite above counts on.
class LeaderboardQueueTest : public LeaderboardClientTest {};

// Not under Wine, where it takes a quarter of a minute.
#ifndef _WIN32
TEST_F(LeaderboardQueueTest, AWeekOfRunsPlayedOfflineIsSentWholeAndOnceWhenTheServerIsBack) {
    // A keen player's week: each day one run of the program, every game finished offline.
    constexpr int days = 7, gamesADay = 10;
    std::vector<RecordedGame> games;
    int best = 0;
    for (uint32_t seed = 1; seed <= days * gamesADay; ++seed) {
        games.push_back(botGame(9000 + seed));
        best = std::max(best, games.back().score);
    }
    size_t played = 0;
    for (int day = 0; day < days; ++day) {
        cg::LeaderboardClient offline(nowhere);
        for (int i = 0; i < gamesADay; ++i, ++played)
            offline.submit("points", games[played].seed, games[played].moves);
        ASSERT_TRUE(pump(offline, [&] { return offline.unreachable() >= 1; }));
        ASSERT_EQ(offline.pending(), played);
    }

    ServerProcess server(dbFolder.file("board.db"));
    const long recordedBefore = metric(server.url(), "numbrook_runs_recorded_total");
    cg::LeaderboardClient online(server.url());
    online.authenticate();
    ASSERT_TRUE(pump(online, [&] { return online.pending() == 0; }));
    EXPECT_EQ(count("scoreSuccess"), days * gamesADay);
    EXPECT_EQ(count("scoreFailure"), 0);
    EXPECT_EQ(online.dropped(), 0);
    // Each run recorded, and none sent a second time (the server would have answered "already
    // recorded", which also counts as a success above).
    EXPECT_EQ(metric(server.url(), "numbrook_runs_recorded_total") - recordedBefore, days * gamesADay);
    const auto auth = std::find_if(seen.begin(), seen.end(), [](auto& e) { return e.get_type() == "authSuccess"; });
    ASSERT_NE(auth, seen.end());
    const fw::Value mine = getJson(server.url() + "/v1/boards/points/players/" + auth->data1.value_or("") + "?around=0");
    EXPECT_EQ(mine["player"].value("score", -1), best) << mine.dump();
}
#endif

TEST_F(LeaderboardQueueTest, AFullQueueDropsItsOldestRunsTracesThemAndCountsThemAcrossRestarts) {
    {
        cg::LeaderboardClient client(nowhere);
        client.setQueueLimit(3);
        for (int seed = 1; seed <= 5; ++seed) client.submit("points", std::to_string(seed), fw::Value::array());
        EXPECT_EQ(client.pending(), 3u);
        EXPECT_EQ(client.dropped(), 2);
    }
    cg::LeaderboardClient again(nowhere);
    again.setQueueLimit(3);
    EXPECT_EQ(again.dropped(), 2);
    again.submit("points", "6", fw::Value::array());
    EXPECT_EQ(queuedSeeds(), (std::vector<std::string>{"4", "5", "6"}));
    EXPECT_EQ(again.dropped(), 3);
    EXPECT_EQ(std::count_if(traces.begin(), traces.end(),
                            [](const std::string& t) { return t.find("dropped unsent") != std::string::npos; }),
              3);
    cg::GameCenter::configure(nowhere);
    EXPECT_EQ(cg::GameCenter::droppedRuns(), 3);
}

TEST_F(LeaderboardQueueTest, ARunPushedOutWhileItIsSentTakesNoOtherRunWithIt) {
    ServerProcess server(dbFolder.file("board.db"));
    const long recordedBefore = metric(server.url(), "numbrook_runs_recorded_total");
    cg::LeaderboardClient client(server.url());
    client.setQueueLimit(2);
    client.authenticate();
    ASSERT_TRUE(pump(client, [&] { return count("authSuccess") == 1; }));
    const RecordedGame first = botGame(501), second = botGame(502), third = botGame(503);
    client.submit("points", first.seed, first.moves);
    client.update(events);  // the first run is under way
    client.submit("points", second.seed, second.moves);
    client.submit("points", third.seed, third.moves);
    EXPECT_EQ(queuedSeeds(), (std::vector<std::string>{second.seed, third.seed}));
    ASSERT_TRUE(pump(client, [&] { return client.pending() == 0; }));
    EXPECT_EQ(count("scoreSuccess"), 3);
    EXPECT_EQ(metric(server.url(), "numbrook_runs_recorded_total") - recordedBefore, 3);
}

} // namespace
