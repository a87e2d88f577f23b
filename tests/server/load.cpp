// A bounded load on a server of its own on 127.0.0.1: verified submissions a second, then reads
// (the top ten, a player's rank) at a fixed rate, with p50 and p99 latencies. The runs are whole
// games the model's bot played, each replayed by the game's own rules as a player's would be
// (--standin: the tests' made-up game, which leaves the replay's cost out). Every phase stops at
// its count or at --seconds, whichever comes first; the clock starts after the preload, which
// runs to its count (a million rows one at a time take minutes on SQLite).
//   server_load [--db sqlite:PATH|postgresql://...] [--preload N] [--preload-from K] [--runs N]
//               [--reads N] [--rate PER_SECOND] [--clients N] [--seconds S] [--standin]
//               [--seeds-from K] [--warm-up N]
// --preload-from numbers the preloaded players and runs from K, so that several loads can fill
// one database side by side (PostgreSQL takes one round trip a row). --seeds-from starts the
// submitted games' seeds elsewhere, so that a database filled once serves several loads.
// --warm-up N (default 200) reads come first at the same rate and are not counted: the server's
// database connections plan each statement at its first uses.

#include "FakeGame.hpp"
#include "Replay.hpp"
#include "game/model/Bot.hpp"
#include "Server.hpp"
#include "Storage.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

using namespace numbrook::server;
using Clock = std::chrono::steady_clock;

namespace {

std::string standinRun(uint64_t seed, int places) {
  nlohmann::json moves = nlohmann::json::array();
  for (int i = 0; i < places; ++i)
    moves.push_back({{"t", "place"}, {"piece", "v"}, {"col", i % 6}, {"row", i / 6}});
  return nlohmann::json{{"seed", std::to_string(seed)}, {"board", "points"}, {"moves", moves}}.dump();
}

// A whole game of the bot's on `seed`, in the form a player's game sends; empty when it runs past
// what the server takes.
std::string playedRun(uint32_t seed, size_t maxMoves) {
  nb::model::Game game(seed);
  nb::model::Bot bot(seed ^ 0x5bd1e995u);
  const auto played = bot.play(game, maxMoves + 1);
  if (!game.over() || played.size() > maxMoves) return {};
  nlohmann::json moves = nlohmann::json::array();
  for (const auto& m : played) {
    using K = nb::model::Move::Kind;
    if (m.kind == K::Place)
      moves.push_back({{"t", "place"}, {"piece", m.vertical ? "v" : "h"}, {"col", m.col}, {"row", m.row}});
    else if (m.kind == K::Clear)
      moves.push_back({{"t", "clear"}, {"col", m.col}, {"row", m.row}});
    else
      moves.push_back({{"t", "flip"}});
  }
  return nlohmann::json{{"seed", std::to_string(seed)}, {"board", "points"}, {"moves", moves}}.dump();
}

struct Latencies {
  std::mutex m;
  std::vector<double> ms;
  int failed = 0;
  void add(double v, bool ok) {
    std::lock_guard l(m);
    ms.push_back(v);
    if (!ok) ++failed;
  }
  double at(double q) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
  }
};

long arg(int argc, char** argv, const char* name, long fallback, long hi) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return std::clamp(std::atol(argv[i + 1]), 0L, hi);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--db") db = argv[i + 1];
  const long preload = arg(argc, argv, "--preload", 0, 2000000);
  const long preloadFrom = arg(argc, argv, "--preload-from", 0, 100000000);
  const long runs = arg(argc, argv, "--runs", 2000, 200000);
  const long reads = arg(argc, argv, "--reads", 5000, 200000);
  const long warmUp = arg(argc, argv, "--warm-up", 200, 100000);
  const long rate = std::max(1L, arg(argc, argv, "--rate", 1000, 20000));
  const long seedsFrom = arg(argc, argv, "--seeds-from", 1000000, 1000000000);
  const int clients = int(std::max(1L, arg(argc, argv, "--clients", 8, 64)));
  const auto seconds = std::chrono::seconds(arg(argc, argv, "--seconds", 60, 600));
  bool standin = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--standin") standin = true;

  std::filesystem::path tmp;
  if (db.empty()) {
    tmp = std::filesystem::temp_directory_path() / ("numbrook-load-" + std::to_string(getpid()));
    std::filesystem::create_directories(tmp);
    db = "sqlite:" + (tmp / "board.db").string();
  }
  std::shared_ptr<Storage> store = openStorage(db);

  // Stored runs to start from, written straight to the storage.
  const auto p0 = Clock::now();
  long loaded = 0;
  for (; loaded < preload; ++loaded) {
    char id[40];
    const long n = preloadFrom + loaded;
    std::snprintf(id, sizeof id, "%032lx", 0x100000000L + n);
    store->createPlayer({id, "Amber Otter 1", sha256(id), 0});
    RunRecord r;
    r.hash = sha256(std::string("preload ") + id);
    r.player = id;
    r.seed = uint64_t(n);
    r.moves = "[]";
    r.score = long(std::hash<std::string>()(id) % 20000);
    r.time = n;
    store->submit(r);
  }
  if (preload)
    std::printf("preloaded %ld runs in %.1f s\n", loaded,
                std::chrono::duration<double>(Clock::now() - p0).count());
  const auto deadline = Clock::now() + seconds;

  Config cfg;
  cfg.port = 0;
  cfg.threads = clients;
  cfg.perAddress = 1 << 30;
  cfg.perPlayer = 1 << 30;
  cfg.newPlayersPerAddress = 1 << 30;
  cfg.log = [](const std::string&) {};
  Server server(cfg, store, standin ? ReplayFn(numbrook::server::test::fakeReplay) : gameReplay());
  if (!server.bind()) return 1;
  std::thread serving([&] { server.run(); });
  const int port = server.port();

  // Players of the load, one a client.
  std::vector<std::string> auth(static_cast<size_t>(clients)), ids(static_cast<size_t>(clients));
  for (int c = 0; c < clients; ++c) {
    httplib::Client cli("127.0.0.1", port);
    auto r = cli.Post("/v1/players", "", "application/json");
    auto j = nlohmann::json::parse(r->body);
    ids[size_t(c)] = j["id"];
    auth[size_t(c)] = "Bearer " + j["id"].get<std::string>() + ":" + j["secret"].get<std::string>();
  }

  // The runs, made before the clock starts: the bot's games on seeds of their own.
  std::vector<std::string> bodies(static_cast<size_t>(runs));
  std::atomic<long> next{0};
  std::vector<std::thread> threads;
  const auto g0 = Clock::now();
  size_t movesInAll = 0;
  std::mutex movesMutex;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&] {
      size_t mine = 0;
      for (long i; (i = next++) < runs;) {
        std::string& body = bodies[size_t(i)];
        for (uint32_t seed = uint32_t(seedsFrom + i * 7); body.empty() && !standin; seed += 100000007u)
          body = playedRun(seed, size_t(cfg.maxMoves));
        if (standin) body = standinRun(uint64_t(seedsFrom + i), 1 + int(i % 19));
        mine += size_t(std::count(body.begin(), body.end(), '{')) - 1;
      }
      std::lock_guard l(movesMutex);
      movesInAll += mine;
    });
  for (auto& t : threads) t.join();
  threads.clear();
  std::printf("%ld runs of %s, %.0f moves each on average, made in %.1f s\n", runs,
              standin ? "the stand-in game" : "the bot's whole games", double(movesInAll) / double(std::max(1L, runs)),
              std::chrono::duration<double>(Clock::now() - g0).count());

  // Submissions, as fast as they are answered.
  Latencies subs;
  next = 0;
  const auto s0 = Clock::now();
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);
      httplib::Headers h{{"Authorization", auth[size_t(c)]}};
      for (long i; (i = next++) < runs && Clock::now() < deadline;) {
        const std::string& body = bodies[size_t(i)];
        const auto t = Clock::now();
        auto r = cli.Post("/v1/runs", h, body, "application/json");
        subs.add(std::chrono::duration<double, std::milli>(Clock::now() - t).count(),
                 r && r->status == 201);
      }
    });
  for (auto& t : threads) t.join();
  threads.clear();
  const double subSeconds = std::chrono::duration<double>(Clock::now() - s0).count();
  std::printf("submissions: %zu in %.2f s = %.0f/s, %d refused; p50 %.2f ms, p99 %.2f ms\n",
              subs.ms.size(), subSeconds, double(subs.ms.size()) / subSeconds, subs.failed,
              subs.at(0.5), subs.at(0.99));

  // Reads at a fixed rate, each client on its own share of the schedule: half the top ten, half
  // a player's rank and neighbours.
  Latencies top, rank;
  next = 0;
  const auto r0 = Clock::now();
  const auto period = std::chrono::nanoseconds(1000000000L / rate);
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);
      for (long i; (i = next++) < warmUp + reads && Clock::now() < deadline;) {
        std::this_thread::sleep_until(r0 + period * i);  // pacing of the load, not a wait for state
        const bool isTop = i % 2 == 0;
        const std::string path = isTop ? "/v1/boards/points?limit=10"
                                       : "/v1/boards/points/players/" + ids[size_t(c)] + "?around=5";
        const auto t = Clock::now();
        auto r = cli.Get(path);
        if (i < warmUp) continue;
        (isTop ? top : rank).add(std::chrono::duration<double, std::milli>(Clock::now() - t).count(),
                                 r && r->status == 200);
      }
    });
  for (auto& t : threads) t.join();
  const double readSeconds =
      std::chrono::duration<double>(Clock::now() - (r0 + period * warmUp)).count();
  std::printf("reads: %zu in %.2f s = %.0f/s (asked %ld/s), after %ld not counted\n",
              top.ms.size() + rank.ms.size(), readSeconds,
              double(top.ms.size() + rank.ms.size()) / readSeconds, rate, warmUp);
  std::printf("  top ten: p50 %.2f ms, p99 %.2f ms, %d failed\n", top.at(0.5), top.at(0.99), top.failed);
  std::printf("  rank:    p50 %.2f ms, p99 %.2f ms, %d failed\n", rank.at(0.5), rank.at(0.99), rank.failed);

  server.stop();
  serving.join();
  if (!tmp.empty()) std::filesystem::remove_all(tmp);
  return 0;
}
