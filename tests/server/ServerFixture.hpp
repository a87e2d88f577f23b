/*
 * Runs the server under test on its own thread, over SQLite in a per-test temporary folder or over
 * the PostgreSQL database named by NUMBROOK_TEST_POSTGRES, with fakeReplay as the default replay.
 * A test calls start() once; the server's clock reads the atomic now, so a test moves time by
 * storing to it, and log lines are collected under a mutex. Each request uses a fresh client on
 * the bound port, and answer() turns the response into status, headers and parsed JSON. TearDown
 * stops the server and then joins its thread.
 */
#pragma once
// A real server on 127.0.0.1, on a port the system picks, over a database in a temporary
// folder, with the made-up game and a clock the test sets.

#include "FakeGame.hpp"
#include "Server.hpp"
#include "Storage.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#ifdef NUMBROOK_SERVER_POSTGRES
#include <pqxx/pqxx>
#endif

namespace numbrook::server::test {

using nlohmann::json;
using namespace std::chrono;

// Milliseconds since the epoch at an hour of a day, noon by default, which is the unit the Config
// clock returns.
inline int64_t millisAt(sys_days day, hours h = hours(12)) {
  return duration_cast<milliseconds>((day + h).time_since_epoch()).count();
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "numbrook-server-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the buffer in place, so it needs the writable copy in t.
    path = mkdtemp(t.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// The database under test: SQLite at the path, or the PostgreSQL database named by
// NUMBROOK_TEST_POSTGRES (postgres_test.sh starts one). fresh: emptied first.
inline std::unique_ptr<Storage> testStore(const std::string& sqlitePath, bool fresh = true) {
  const char* pg = std::getenv("NUMBROOK_TEST_POSTGRES");
  if (!pg || !*pg) return openSqlite(sqlitePath);
#ifdef NUMBROOK_SERVER_POSTGRES
  if (fresh) {
    pqxx::connection c(pg);
    pqxx::nontransaction w(c);
    // Dropping and recreating the public schema empties whatever an earlier test stored.
    w.exec("DROP SCHEMA public CASCADE");
    w.exec("CREATE SCHEMA public");
  }
#endif
  return openStorage(pg);
}

struct Player {
  std::string id, secret, name;
  httplib::Headers auth() const { return {{"Authorization", "Bearer " + id + ":" + secret}}; }
};

struct Answer {
  int status = 0;
  json body;
  httplib::Headers headers;
  std::string error() const { return body.is_object() ? body.value("error", "") : ""; }
};

// A place at each of n cells in turn, one flip in the middle.
inline json placements(int n) {
  json moves = json::array();
  for (int i = 0; i < n; ++i) {
    moves.push_back({{"t", "place"}, {"piece", i % 2 ? "h" : "v"}, {"col", i % 6}, {"row", i / 6}});
    if (i == n / 2) moves.push_back({{"t", "flip"}});
  }
  return moves;
}

inline json pointsRun(uint64_t seed, json moves) {
  return {{"seed", std::to_string(seed)}, {"board", "points"}, {"moves", std::move(moves)}};
}

class ServerTest : public ::testing::Test {
 protected:
  static constexpr sys_days today = sys_days(year(2026) / 12 / 16);
  TempDir dir;
  std::atomic<int64_t> now{millisAt(today)};
  std::shared_ptr<Storage> store;
  std::unique_ptr<Server> server;
  std::thread thread;
  std::mutex logMutex;
  std::vector<std::string> logLines;

  Config config() {
    Config c;
    // Port 0 lets the system choose a free port, which server->port() reports after bind().
    c.port = 0;
    c.threads = 4;
    c.dailySecret = "test secret";
    c.clock = [this] { return now.load(); };
    c.log = [this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logLines.push_back(line);
    };
    return c;
  }

  std::string dbPath() const { return (dir.path / "board.db").string(); }

  void start(Config c, ReplayFn replay = fakeReplay) {
    store = testStore(dbPath());
    server = std::make_unique<Server>(std::move(c), store, std::move(replay));
    // Binding before the thread starts means the port is known and requests can be made at once.
    ASSERT_TRUE(server->bind());
    thread = std::thread([this] { server->run(); });
  }
  void start() { start(config()); }

  void TearDown() override {
    // stop() must come first, because the thread runs run() until the server stops.
    if (server) server->stop();
    if (thread.joinable()) thread.join();
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(10);
    return c;
  }

  static Answer answer(const httplib::Result& r) {
    Answer a;
    // A request that got no response leaves status 0 and a null body.
    if (!r) return a;
    a.status = r->status;
    a.headers = r->headers;
    // Parsed with exceptions off: a body that is not JSON becomes a discarded value, so error()
    // returns "".
    a.body = json::parse(r->body, nullptr, false);
    return a;
  }
  Answer get(const std::string& path, const httplib::Headers& h = {}) {
    return answer(client().Get(path, h));
  }
  Answer post(const std::string& path, const std::string& body, const httplib::Headers& h = {}) {
    return answer(client().Post(path, h, body, "application/json"));
  }

  Player newPlayer() {
    const Answer a = post("/v1/players", "");
    EXPECT_EQ(a.status, 201);
    return {a.body.value("id", ""), a.body.value("secret", ""), a.body.value("name", "")};
  }
  Answer submit(const Player& p, const json& run) { return post("/v1/runs", run.dump(), p.auth()); }
};

}  // namespace numbrook::server::test
