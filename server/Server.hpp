#pragma once
// The leaderboard service over HTTP: players, verified runs, boards, health and metrics.

#include "Replay.hpp"
#include "Storage.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace numbrook::server {

struct Config {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port, see Server::port()
  size_t maxBody = 64 * 1024;
  size_t maxMoves = 1500;
  // Requests in one window, counted in the database so that every process sees the same count.
  int64_t perAddress = 600;
  int64_t perPlayer = 120;
  int64_t newPlayersPerAddress = 10;  // players made from one address in a window
  int64_t windowSeconds = 60;
  std::vector<std::string> corsOrigins;  // "*" allows any
  std::string dailySecret;               // empty: no daily board
  int64_t dailyGraceMinutes = 60;        // how long after midnight UTC the day before still counts
  int threads = 8;
  std::string realIpHeader;  // set behind a reverse proxy that writes the client's address there
  std::string siteDir;       // a static site served beside the API, on the same origin
  std::function<int64_t()> clock;                  // Unix milliseconds; the system's by default
  std::function<void(const std::string&)> log;     // one line a request; stderr by default
};

uint64_t dailySeed(const std::string& secret, const std::string& day);
std::string dayOf(int64_t unixMillis);

class Server {
 public:
  Server(Config config, std::shared_ptr<Storage> storage, ReplayFn replay);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the address; false when it cannot.
  bool bind();
  int port() const;
  // Serves until stop(); returns once the requests already accepted are answered.
  void run();
  void stop();
  bool running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace numbrook::server
