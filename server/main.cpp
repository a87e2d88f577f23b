// numbrook-server: the leaderboard service. See --help and docs/leaderboards.md.

#include "Replay.hpp"
#include "Server.hpp"
#include "Storage.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>

using namespace numbrook::server;

namespace {

const char* usage =
    R"(Usage: numbrook-server [options]

Numbrook's leaderboard service: anonymous players, runs verified by replaying their moves, the
"points" board and a daily board. JSON over HTTP; see docs/leaderboards.md.

  --listen HOST:PORT        address to serve on (default 127.0.0.1:8080); port 0 takes a free
                            one, named in the first line on standard error
  --db URL                  sqlite:PATH (default sqlite:board.db), or a PostgreSQL connection
                            URI postgresql://USER@HOST/DB?... shared by several servers
  --daily-secret-file PATH  file whose content is the secret the daily seeds derive from; or set
                            NUMBROOK_DAILY_SECRET. Without one the daily board is off.
  --daily-grace MINUTES     how long after midnight UTC yesterday's daily runs are still taken
                            (default 60)
  --cors-origin ORIGIN      an origin whose pages may call the service; repeat for more, "*" for any
  --max-body BYTES          largest request body (default 65536)
  --max-moves N             most moves in a run (default 1500)
  --per-address N           requests a minute from one address (default 600)
  --per-player N            requests a minute from one player (default 120)
  --new-players N           players made a minute from one address (default 10)
  --real-ip-header NAME     take the client's address from this header (behind a reverse proxy
                            that sets it; never on a server reached directly)
  --threads N               requests served at once (default 8)
  --site DIR                also serve the files of DIR (the game's web build) on the same
                            origin, with the site's security policy
  --help                    this text

SIGTERM or SIGINT stops the server once the requests it accepted are answered.
)";

// Exit status 2 marks a command-line mistake, apart from status 1, which main uses when the
// database or address fails.
[[noreturn]] void bad(const std::string& what) {
  std::fprintf(stderr, "numbrook-server: %s (see --help)\n", what.c_str());
  std::exit(2);
}

// errno is cleared first because strtol only sets it on overflow. Empty text, trailing characters
// and out-of-range values all stop here: "80x" leaves end on 'x', and "70000" for a port exceeds
// 65535.
long number(const std::string& flag, const std::string& v, long lo, long hi) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end || errno || n < lo || n > hi)
    bad(flag + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return n;
}

// Only trailing newlines, carriage returns and spaces go, so a secret file ending in a newline
// gives the same secret as the environment variable; leading whitespace is kept.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Config cfg;
  std::string db = "sqlite:board.db";
  std::string secretFile;
  // Every option except --help takes the next argument as its value, so i moves on by two.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    // A flag in last place, with no value after it, is refused here before it is matched.
    if (i + 1 >= argc) bad("unknown option or missing value: " + a);
    const std::string v = argv[++i];
    if (a == "--listen") {
      // The last colon splits host from port, so "[::1]:8080" gives host "[::1]", port 8080; a
      // colon at 0 means an empty host.
      const auto colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0) bad("--listen takes HOST:PORT");
      cfg.host = v.substr(0, colon);
      // Square brackets around an IPv6 host are removed; the length check leaves a bare "[]"
      // unchanged.
      if (cfg.host.size() > 2 && cfg.host.front() == '[' && cfg.host.back() == ']')
        cfg.host = cfg.host.substr(1, cfg.host.size() - 2);
      cfg.port = int(number("--listen's port", v.substr(colon + 1), 0, 65535));
    } else if (a == "--db") {
      db = v;
    } else if (a == "--daily-secret-file") {
      secretFile = v;
    } else if (a == "--daily-grace") {
      cfg.dailyGraceMinutes = number(a, v, 0, 720);
    } else if (a == "--cors-origin") {
      cfg.corsOrigins.push_back(v);
    } else if (a == "--max-body") {
      // 16 << 20 is 16 MiB, the largest body allowed.
      cfg.maxBody = size_t(number(a, v, 256, 16 << 20));
    } else if (a == "--max-moves") {
      cfg.maxMoves = size_t(number(a, v, 1, 100000));
    } else if (a == "--per-address") {
      cfg.perAddress = number(a, v, 1, 1000000);
    } else if (a == "--per-player") {
      cfg.perPlayer = number(a, v, 1, 1000000);
    } else if (a == "--new-players") {
      cfg.newPlayersPerAddress = number(a, v, 1, 1000000);
    } else if (a == "--real-ip-header") {
      cfg.realIpHeader = v;
    } else if (a == "--site") {
      if (!std::filesystem::is_directory(v)) bad("--site: no folder " + v);
      cfg.siteDir = v;
    } else if (a == "--threads") {
      cfg.threads = int(number(a, v, 1, 256));
    } else {
      bad("unknown option " + a);
    }
  }

  // A secret file takes precedence over the environment; an empty file is an error, while an empty
  // environment variable counts as unset.
  if (!secretFile.empty()) {
    std::ifstream in(secretFile, std::ios::binary);
    if (!in) bad("cannot read " + secretFile);
    std::stringstream s;
    s << in.rdbuf();
    cfg.dailySecret = trimmed(s.str());
    if (cfg.dailySecret.empty()) bad(secretFile + " is empty");
  } else if (const char* env = std::getenv("NUMBROOK_DAILY_SECRET"); env && *env) {
    cfg.dailySecret = trimmed(env);
  }
  if (cfg.dailySecret.empty())
    std::fprintf(stderr, "numbrook-server: no daily secret given: the daily board is off\n");

  // Signals are taken by one thread of ours; every other thread, httplib's included, blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // New threads inherit this mask, so it is set before storage, the server and the signal thread
  // are created.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a socket the client closed then yields an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::shared_ptr<Storage> storage;
  try {
    // openStorage throws StorageError for an unknown scheme or a database it cannot open; the
    // message already hides any password.
    storage = openStorage(db);
  } catch (const StorageError& e) {
    std::fprintf(stderr, "numbrook-server: %s\n", e.what());
    return 1;
  }

  Server server(cfg, storage, gameReplay());
  if (!server.bind()) {
    std::fprintf(stderr, "numbrook-server: cannot listen on %s:%d\n", cfg.host.c_str(), cfg.port);
    return 1;
  }
  // server.port() rather than cfg.port, so a port of 0 shows the port actually bound.
  std::fprintf(stderr, "numbrook-server: listening on %s:%d, database %s (schema %d)\n",
               cfg.host.c_str(), server.port(), shownDatabase(db).c_str(), storage->schemaVersion());

  std::thread([&server, signals] {
    int sig = 0;
    // sigwait takes the signals every thread blocks; the first one stops the server.
    sigwait(&signals, &sig);
    std::fprintf(stderr, "numbrook-server: stopping on signal %d\n", sig);
    server.stop();
  }).detach();

  // Blocks until stop() and the accepted requests are answered.
  server.run();
  std::fprintf(stderr, "numbrook-server: stopped\n");
  return 0;
}
