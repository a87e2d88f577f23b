// The game-centre facade's leaderboard client against the real numbrook-server program, with
// the game's real rules: a game the model recorded reaches the board with the server's score.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Trace.hpp"
#include "platform/storage/DataFolder.hpp"
#include "services/gamecenter/GameCenter.hpp"
#include "services/gamecenter/GameCenterEvent.hpp"
#include "services/gamecenter/LeaderboardClient.hpp"
#include "support/TempDir.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// numbrook-server on 127.0.0.1, on a port the system picks, over a SQLite file.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& db) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {NUMBROOK_SERVER_BINARY, "--listen", "127.0.0.1:0", "--db", "sqlite:" + db};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("the server did not start");
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        _err = fdopen(out[0], "r");
        char line[4096];
        const std::string mark = "listening on 127.0.0.1:";
        while (fgets(line, sizeof line, _err)) {
            const std::string text = line;
            if (auto at = text.find(mark); at != std::string::npos) {
                port = std::stoi(text.substr(at + mark.size()));
                break;
            }
        }
        if (port == 0) throw std::runtime_error("the server printed no port");
        // Its request log goes on being read, so that it never blocks on a full pipe.
        _drain = std::thread([this] {
            char rest[4096];
            while (fgets(rest, sizeof rest, _err)) {}
        });
    }
    ~ServerProcess() { stop(); }
    void stop() {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        _drain.join();
        fclose(_err);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

    int port = 0;

private:
    pid_t _pid = -1;
    FILE* _err = nullptr;
    std::thread _drain;
};

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

fw::Value getJson(const std::string& url) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return fw::Value::parse(body, nullptr, false);
}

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

class LeaderboardClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::DataFolder::setOverride(store.path().string());
        oldTrace = fw::setTraceHook([this](const std::string&, int, const std::string& m) { traces.push_back(m); });
        for (const char* type : {cg::GameCenterEvent::AUTH_SUCCESS, cg::GameCenterEvent::AUTH_FAILURE,
                                 cg::GameCenterEvent::SCORE_SUCCESS, cg::GameCenterEvent::SCORE_FAILURE})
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

TEST_F(LeaderboardClientTest, ARunQueuedWhileTheServerIsDownIsSentOnceItIsUp) {
    const RecordedGame game = recordedGame();
    const std::string db = dbFolder.file("board.db");
    std::string downUrl;
    {
        ServerProcess gone(db);
        downUrl = gone.url();
    }
    {
        cg::LeaderboardClient offline(downUrl);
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

TEST_F(LeaderboardClientTest, ARunTheServerRefusesIsDropped) {
    ServerProcess server(dbFolder.file("board.db"));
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
    EXPECT_EQ(getJson(server.url() + "/v1/boards/points").value("total", -1), 0);
}

TEST_F(LeaderboardClientTest, WithoutAServerTheFacadeAnswersNothing) {
    cg::GameCenter::configure("");
    cg::GameCenter::addEventListener(cg::GameCenterEvent::SCORE_SUCCESS, [this](fw::Event&) { seen.emplace_back("x"); });
    cg::GameCenter::authenticate();
    cg::GameCenter::reportRun("Points", recordedGame().seed, recordedGame().moves);
    cg::GameCenter::update();
    EXPECT_FALSE(cg::GameCenter::get_available());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(cg::LeaderboardClient("http://127.0.0.1:1").pending(), 0u);
}

} // namespace
