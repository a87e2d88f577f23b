/*
 * Serves the game's HTTP API with httplib: players, daily seeds, run submission and leaderboards,
 * plus health, metrics and optionally the web build. A request passes first through the
 * pre-routing handler (CORS, refusal of chunked bodies, preflight answers, the per-address limit
 * on /v1/). Then comes a wrapped handler, whose ApiError and StorageError throws become JSON
 * refusals, and finally the logger. The logger records status counts and timing in the shared
 * Metrics. Storage, replay, clock and log are supplied through Server::Impl, which must be bound
 * before run.
 */
#include "Server.hpp"

#include "Crypto.hpp"
#include "Names.hpp"
#include "RateLimiter.hpp"
#include "Run.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <strings.h>

namespace numbrook::server {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The first eight digest bytes are read big-endian into mac, so the same secret and day always
// give the same seed. Another day or secret gives an unrelated one.
uint64_t dailySeed(const std::string& secret, const std::string& day) {
  const Digest d = hmacSha256(secret, "numbrook daily " + day);
  uint64_t mac = 0;
  for (int i = 0; i < 8; ++i) mac = mac << 8 | d[size_t(i)];
  // The game's generator takes seeds from 1 to 2^31 - 2; each is a different game.
  return 1 + mac % 2147483646u;
}

std::string dayOf(int64_t unixMillis) {
  using namespace std::chrono;
  // floor rounds toward the past, so negative times land on the previous day. For example,
  // 86399999 ms gives 1970-01-01 and 86400000 ms gives 1970-01-02, in UTC.
  const auto days = floor<std::chrono::days>(sys_time<milliseconds>(milliseconds(unixMillis)));
  const year_month_day ymd(days);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()));
  return buf;
}

namespace {

// A histogram in the Prometheus text format, seconds.
class Histogram {
 public:
  // There is one count per bound plus one more for values above every bound.
  explicit Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)), counts_(bounds_.size() + 1) {}
  void observe(double seconds) {
    std::lock_guard lock(mutex_);
    // The value goes in the first bucket whose bound is at least the value. With bounds {0.001,
    // 0.01}, 0.005 lands in bucket 1 and 0.02 in the overflow bucket 2.
    size_t i = 0;
    while (i < bounds_.size() && seconds > bounds_[i]) ++i;
    ++counts_[i];
    sum_ += seconds;
    ++count_;
  }
  // Buckets are written cumulatively as Prometheus expects. The +Inf line uses the total count,
  // which also includes the overflow bucket.
  void write(std::ostream& out, const std::string& name) {
    std::lock_guard lock(mutex_);
    uint64_t cumulative = 0;
    for (size_t i = 0; i < bounds_.size(); ++i) {
      cumulative += counts_[i];
      out << name << "_bucket{le=\"" << bounds_[i] << "\"} " << cumulative << "\n";
    }
    out << name << "_bucket{le=\"+Inf\"} " << count_ << "\n";
    out << name << "_sum " << sum_ << "\n" << name << "_count " << count_ << "\n";
  }

 private:
  std::mutex mutex_;
  std::vector<double> bounds_;
  std::vector<uint64_t> counts_;
  double sum_ = 0;
  uint64_t count_ = 0;
};

// The maps are guarded by mutex. The counters and gauges are atomics read and written without it.
struct Metrics {
  std::mutex mutex;
  std::map<int, uint64_t> byStatus;
  std::map<std::string, uint64_t> byError;
  std::atomic<uint64_t> recorded{0};
  std::atomic<int64_t> waiting{0};
  std::atomic<int64_t> active{0};
  Histogram replay{{0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.05}};
  Histogram request{{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.5}};
};

// httplib's pool, counting the connections that wait for a worker and those being served.
class CountingPool : public httplib::TaskQueue {
 public:
  CountingPool(size_t threads, Metrics& m) : pool_(threads), m_(m) {}
  // A connection counts as waiting from the moment it is queued until a worker picks it up, then
  // as active while fn runs.
  void enqueue(std::function<void()> fn) override {
    ++m_.waiting;
    pool_.enqueue([this, fn = std::move(fn)] {
      --m_.waiting;
      ++m_.active;
      fn();
      --m_.active;
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  Metrics& m_;
};

// Refusals carry a code for programs and a message for people.
struct ApiError {
  int status;
  std::string code;
  std::string message;
};

// Set by the pre-routing handler and cleared by the logger. Both run on the worker thread serving
// the request, so each thread keeps the start of its own current request.
thread_local Clock::time_point requestStart;

// A field of the request as the log shows it: one word on one line, whatever the client sent
// (the path is percent-decoded, and the address may come from a header), so that no request can
// write a line of its own or shift the fields after it.
std::string logField(std::string_view s, size_t max) {
  // An empty field becomes "-" so the log line keeps a fixed number of space-separated fields.
  if (s.empty()) return "-";
  std::string out;
  for (unsigned char c : s.substr(0, max)) {
    // Spaces, control bytes, DEL and the backslash itself become \xNN. Escaping the backslash
    // keeps a literal "\x41" in a path from reading like an escape. Bytes from 0x80 up pass
    // unchanged.
    if (c <= ' ' || c == 0x7f || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

// Only lowercase hex digits count, so an id in uppercase fails this check.
bool hexId(const std::string& s, size_t size) {
  if (s.size() != size) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

struct Server::Impl {
  Config cfg;
  std::shared_ptr<Storage> store;
  ReplayFn replay;
  httplib::Server http;
  Metrics metrics;
  std::mutex logMutex;
  int boundPort = 0;
  // Declared after store, so *store is already set when the limiter is built. Moving it above
  // store would dereference an empty pointer.
  RateLimiter limiter{*store};

  Impl(Config c, std::shared_ptr<Storage> s, ReplayFn r)
      : cfg(std::move(c)), store(std::move(s)), replay(std::move(r)) {
    // Defaults to wall-clock milliseconds since the Unix epoch and to stderr when no clock or log
    // is given. setup runs last because its handlers read cfg.
    if (!cfg.clock)
      cfg.clock = [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
      };
    if (!cfg.log)
      cfg.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    setup();
  }

  // -- answers ---------------------------------------------------------------------------------

  void send(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
  }

  void refuse(httplib::Response& res, const ApiError& e) {
    if (e.status == 429) {
      // Retry-After is the time left in the current fixed window. With windowSeconds 60 and the
      // clock at 125000 ms, elapsed is 5 and the header says 55.
      const int64_t elapsed = cfg.clock() / 1000 % cfg.windowSeconds;
      res.set_header("Retry-After", std::to_string(cfg.windowSeconds - elapsed));
    }
    {
      std::lock_guard lock(metrics.mutex);
      // Every refusal is counted by its code, including those made before routing.
      ++metrics.byError[e.code];
    }
    send(res, e.status, json{{"error", e.code}, {"message", e.message}});
  }

  std::string clientAddress(const httplib::Request& req) const {
    // When a header name is configured and the request has it, its value replaces the socket
    // address for rate limits and logs.
    if (!cfg.realIpHeader.empty() && req.has_header(cfg.realIpHeader.c_str()))
      return req.get_header_value(cfg.realIpHeader.c_str());
    return req.remote_addr;
  }

  // This is the index of the fixed window containing now. For example, 125000 ms with 60-second
  // windows gives 2, and the limiter counts keys per index.
  int64_t window() const { return cfg.clock() / 1000 / cfg.windowSeconds; }

  std::optional<ApiError> overLimit(const std::string& key, int64_t limit) {
    if (limiter.admit(key, limit, window())) return std::nullopt;
    return ApiError{429, "rate_limited", "too many requests; try again after Retry-After seconds"};
  }

  // The player named by "Authorization: Bearer <id>:<secret>", with their request counted.
  PlayerRecord authenticate(const httplib::Request& req) {
    static const ApiError denied{401, "unauthorized", "a player's id and secret are needed"};
    const std::string h = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // The scheme word is compared without regard to case, but exactly one space must follow it.
    // The id runs up to the first colon after the prefix.
    if (h.size() < prefix.size() || strncasecmp(h.c_str(), prefix.c_str(), prefix.size()) != 0)
      throw denied;
    const auto colon = h.find(':', prefix.size());
    if (colon == std::string::npos) throw denied;
    const std::string id = h.substr(prefix.size(), colon - prefix.size());
    const std::string secret = h.substr(colon + 1);
    // The id must be exactly 32 lowercase hex characters and the secret 64, checked before any
    // database lookup.
    if (!hexId(id, 32) || !hexId(secret, 64)) throw denied;
    auto p = store->player(id);
    // The digest is compared even for an unknown id, so that timing tells nothing either way.
    const Digest given = sha256(secret);
    // The digest comparison comes before the p check in the && so it always runs. An unknown id is
    // compared against an all-zero digest.
    const bool match = sameDigest(given, p ? p->secretHash : Digest{}) && p;
    if (!match) throw denied;
    // The per-player limit is counted only after the secret matches, so failed attempts do not use
    // up the player's budget.
    if (auto e = overLimit("player:" + id, cfg.perPlayer)) throw *e;
    return *p;
  }

  json entryJson(const Entry& e) {
    return json{{"rank", e.rank}, {"player", e.player}, {"name", e.name}, {"score", e.score},
                {"time", e.time}};
  }

  int64_t queryInt(const httplib::Request& req, const char* key, int64_t fallback, int64_t lo,
                   int64_t hi) {
    if (!req.has_param(key)) return fallback;
    const std::string v = req.get_param_value(key);
    int64_t n = 0;
    // Leading "+", spaces, trailing text, an empty value and numbers outside lo to hi all give the
    // same 400. For example, limit=0 or limit=10x is refused.
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi)
      throw ApiError{400, "bad_query",
                     std::string("\"") + key + "\" is a whole number from " + std::to_string(lo) +
                         " to " + std::to_string(hi)};
    return n;
  }

  // -- days --------------------------------------------------------------------------------------

  // The days whose daily runs are taken now: today, and yesterday for a while after midnight.
  bool dayOpen(const std::string& day) {
    const int64_t now = cfg.clock();
    // Open days are today and the day of now minus the grace period. With a grace of 30 minutes,
    // at 00:10 UTC that second day is yesterday. At 00:40 both are today.
    return day == dayOf(now) || day == dayOf(now - cfg.dailyGraceMinutes * 60 * 1000);
  }

  std::string boardDay(const std::string& day) {
    // "today" is an alias for the current UTC day. Anything else must be a real calendar day.
    if (day == "today") return dayOf(cfg.clock());
    if (!validDay(day)) throw ApiError{400, "bad_day", "a day is written YYYY-MM-DD"};
    return day;
  }

  // -- handlers ----------------------------------------------------------------------------------

  void createPlayer(const httplib::Request& req, httplib::Response& res) {
    // Players are free to make, so their making has a limit of its own.
    if (auto e = overLimit("new:" + clientAddress(req), cfg.newPlayersPerAddress)) throw *e;
    PlayerRecord p;
    p.id = randomHex(16);
    // Only the secret's hash is stored; the secret appears in this reply and nowhere else.
    const std::string secret = randomHex(32);
    p.secretHash = sha256(secret);
    p.name = randomName();
    p.created = cfg.clock();
    store->createPlayer(p);
    send(res, 201, json{{"id", p.id}, {"secret", secret}, {"name", p.name}});
  }

  void me(const httplib::Request& req, httplib::Response& res) {
    const PlayerRecord p = authenticate(req);
    send(res, 200, json{{"id", p.id}, {"name", p.name}, {"created", p.created}});
  }

  void reroll(const httplib::Request& req, httplib::Response& res) {
    const PlayerRecord p = authenticate(req);
    std::string name = randomName();
    // This tries up to four more draws for a name differing from the current one. If all draws
    // match, the name stays the same.
    for (int i = 0; i < 4 && name == p.name; ++i) name = randomName();
    store->rename(p.id, name);
    send(res, 200, json{{"id", p.id}, {"name", name}});
  }

  void daily(const httplib::Request&, httplib::Response& res) {
    if (cfg.dailySecret.empty())
      throw ApiError{503, "daily_unavailable", "this server has no daily board"};
    const std::string day = dayOf(cfg.clock());
    send(res, 200, json{{"day", day}, {"seed", std::to_string(dailySeed(cfg.dailySecret, day))}});
  }

  void submit(const httplib::Request& req, httplib::Response& res) {
    const PlayerRecord p = authenticate(req);
    // A body with too many moves is answered with 413; every other shape fault gets 400.
    RunParse parsed = parseRun(req.body, cfg.maxMoves);
    if (!parsed.run)
      throw ApiError{parsed.error == "too_many_moves" ? 413 : 400, parsed.error, parsed.message};
    Run& run = *parsed.run;
    if (run.daily) {
      if (cfg.dailySecret.empty())
        throw ApiError{503, "daily_unavailable", "this server has no daily board"};
      // The day and seed checks come before the replay, so a daily run for a closed day or with
      // the wrong seed costs no replay time.
      if (!dayOpen(run.day))
        throw ApiError{422, "day_closed", "the daily board of " + run.day + " takes no runs now"};
      if (run.seed != dailySeed(cfg.dailySecret, run.day))
        throw ApiError{422, "wrong_seed", "that is not the seed of " + run.day + "'s board"};
    }
    const auto t0 = Clock::now();
    ReplayResult result = replay(run.seed, run.moves);
    metrics.replay.observe(std::chrono::duration<double>(Clock::now() - t0).count());
    if (!result.ok) throw ApiError{422, "illegal_run", result.error};
    // A missing claimed score is never a mismatch; the replayed score is recorded either way.
    if (run.claimed && *run.claimed != result.score)
      throw ApiError{422, "score_mismatch",
                     "the moves score " + std::to_string(result.score) + ", not " +
                         std::to_string(*run.claimed)};

    RunRecord r;
    // The hash covers only the seed and moves. The same game sent again, with keys reordered,
    // spacing changed or another claimed score, is caught by the store as a duplicate.
    const std::string canonical = canonicalRun(run.seed, run.moves);
    r.hash = sha256(canonical);
    r.player = p.id;
    r.daily = run.daily;
    r.day = run.day;
    r.seed = run.seed;
    r.moves = movesJson(run.moves);
    r.score = result.score;
    r.endState = result.endStateHash;
    r.time = cfg.clock();
    const Submitted s = store->submit(r);
    if (!s.recorded) {
      // Only the player who first recorded the run is told its run id; anyone else just learns it
      // is a duplicate.
      const bool own = s.owner == p.id;
      json body{{"error", "duplicate_run"},
                {"message", own ? "you sent this run before" : "this run was sent before"}};
      if (own) body["run"] = s.runId;
      {
        std::lock_guard lock(metrics.mutex);
        ++metrics.byError["duplicate_run"];
      }
      send(res, 409, body);
      return;
    }
    ++metrics.recorded;
    json out{{"run", s.runId}, {"score", r.score}, {"board", run.daily ? "daily" : "points"}};
    // Each rank is looked up after the run is stored, so the reply shows the standing the run just
    // earned. An entry is omitted when the store returns none.
    if (auto e = store->rankOf("points", p.id)) out["points"] = entryJson(*e);
    if (run.daily) {
      out["day"] = run.day;
      if (auto e = store->rankOf("daily:" + run.day, p.id)) out["daily"] = entryJson(*e);
    }
    send(res, 201, out);
  }

  void board(const httplib::Request& req, httplib::Response& res, const std::string& key,
             json head) {
    // The limit defaults to 10 (1 to 100) and the offset to 0 (0 to 10000). Values outside these
    // ranges are refused, not clamped.
    const int64_t limit = queryInt(req, "limit", 10, 1, 100);
    const int64_t offset = queryInt(req, "offset", 0, 0, 10000);
    json entries = json::array();
    for (const Entry& e : store->top(key, offset, limit)) entries.push_back(entryJson(e));
    head["total"] = store->boardSize(key);
    head["entries"] = std::move(entries);
    send(res, 200, head);
  }

  void standing(const httplib::Request& req, httplib::Response& res, const std::string& key,
                json head, std::string player) {
    // "me" resolves through authenticate and so needs credentials and counts against the player
    // limit. An id that is not 32 lowercase hex gets the same 404 as an unknown player.
    const int64_t n = queryInt(req, "around", 5, 0, 50);
    if (player == "me") player = authenticate(req).id;
    else if (!hexId(player, 32)) throw ApiError{404, "not_found", "no such player"};
    auto s = store->standing(key, player, n);
    if (!s) throw ApiError{404, "not_ranked", "that player has no run on this board"};
    json entries = json::array();
    for (const Entry& x : s->near) entries.push_back(entryJson(x));
    head["total"] = s->total;
    head["player"] = entryJson(s->entry);
    head["entries"] = std::move(entries);
    send(res, 200, head);
  }

  // -- plumbing ----------------------------------------------------------------------------------

  using Handler = void (Impl::*)(const httplib::Request&, httplib::Response&);

  // Every handler's refusals and the database's failures become answers here.
  httplib::Server::Handler wrap(std::function<void(const httplib::Request&, httplib::Response&)> f) {
    // Only ApiError and StorageError are turned into answers here. Any other exception goes on to
    // the exception handler set in setup, which answers 500.
    return [this, f = std::move(f)](const httplib::Request& req, httplib::Response& res) {
      try {
        f(req, res);
      } catch (const ApiError& e) {
        refuse(res, e);
      } catch (const StorageError& e) {
        cfg.log(std::string("storage: ") + e.what());
        refuse(res, {503, "unavailable", "the database cannot be reached; try again later"});
      }
    };
  }
  // Adapts a member-function handler to the lambda form above.
  httplib::Server::Handler wrap(Handler h) {
    return wrap([this, h](const httplib::Request& req, httplib::Response& res) { (this->*h)(req, res); });
  }

  bool originAllowed(const std::string& origin) const {
    // A "*" entry admits any origin, but the reply still echoes the caller's own origin, not "*".
    for (const auto& o : cfg.corsOrigins)
      if (o == "*" || o == origin) return true;
    return false;
  }

  void setup() {
    // httplib's default pool is replaced with CountingPool, so the waiting and active gauges
    // follow every connection.
    http.new_task_queue = [this] { return new CountingPool(size_t(cfg.threads), metrics); };
    http.set_payload_max_length(cfg.maxBody);
    http.set_keep_alive_timeout(5);
    // Answers are small and sent in pieces: without this, Nagle and delayed ACKs add 40 ms.
    http.set_tcp_nodelay(true);

    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      // Recorded before any early refusal below, so refused requests are timed too.
      requestStart = Clock::now();
      const std::string origin = req.get_header_value("Origin");
      const bool allowed = !origin.empty() && originAllowed(origin);
      if (allowed) {
        res.set_header("Access-Control-Allow-Origin", origin);
        // Vary: Origin is set because the allow-origin header differs per caller, so shared caches
        // must not reuse one caller's answer for another.
        res.set_header("Vary", "Origin");
      }
      // httplib holds --max-body to a Content-Length only: a chunked body would be read whole,
      // however large. It is refused from the headers, and its bytes are left unread.
      if (req.has_header("Transfer-Encoding")) {
        // The connection is closed because the unread chunked bytes would otherwise be read as the
        // next request.
        res.set_header("Connection", "close");
        refuse(res, {411, "length_required", "a body is sent with a Content-Length"});
        return httplib::Server::HandlerResponse::Handled;
      }
      // A preflight is answered here and never reaches routing or the rate limit. An origin not on
      // the list gets 403.
      if (req.method == "OPTIONS") {
        if (!allowed) {
          refuse(res, {403, "origin_not_allowed", "this origin may not call the service"});
          return httplib::Server::HandlerResponse::Handled;
        }
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
        res.set_header("Access-Control-Max-Age", "600");
        return httplib::Server::HandlerResponse::Handled;
      }
      // Only /v1/ paths count against the per-address limit; health, metrics and site files do
      // not. A database failure here becomes 503 directly, since wrap does not cover this handler.
      if (req.path.rfind("/v1/", 0) == 0) {
        try {
          if (auto e = overLimit("addr:" + clientAddress(req), cfg.perAddress)) {
            refuse(res, *e);
            return httplib::Server::HandlerResponse::Handled;
          }
        } catch (const StorageError& e) {
          cfg.log(std::string("storage: ") + e.what());
          refuse(res, {503, "unavailable", "the database cannot be reached; try again later"});
          return httplib::Server::HandlerResponse::Handled;
        }
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });

    // httplib's own refusals (a body over the limit, an unknown path) get the same JSON form.
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request&, httplib::Response& res) {
      // A response that already has a body came from refuse or a handler and is left unchanged.
      // Only httplib's bare statuses are rewritten.
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      switch (res.status) {
        case 413: refuse(res, {413, "too_large", "the body is over " + std::to_string(cfg.maxBody) + " bytes"}); break;
        case 404: refuse(res, {404, "not_found", "no such path"}); break;
        case 400: refuse(res, {400, "malformed", "the request could not be read"}); break;
        default: refuse(res, {res.status, "error", "the request failed"}); break;
      }
      return httplib::Server::HandlerResponse::Handled;
    }));

    http.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
      try {
        std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        cfg.log(std::string("error: ") + e.what());
      } catch (...) {
      }
      // Exceptions that are not std::exception are answered the same way, only without a log line.
      refuse(res, {500, "internal", "the server failed"});
    });

    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      // A request httplib refused before routing (a header it could not read, a path too long)
      // has no start of its own: the time left by the worker's last request is not its time.
      const bool routed = requestStart != Clock::time_point{};
      const double seconds =
          routed ? std::chrono::duration<double>(Clock::now() - requestStart).count() : 0;
      // Clearing requestStart marks the thread as idle, so the next request refused before routing
      // is logged with "-".
      requestStart = {};
      if (routed) metrics.request.observe(seconds);
      {
        std::lock_guard lock(metrics.mutex);
        ++metrics.byStatus[res.status];
      }
      char took[32] = "-";
      if (routed) std::snprintf(took, sizeof took, "%.2fms", seconds * 1000);
      // Each field grows at most fourfold when escaped: 100, 60 and 200 characters become at most
      // 1440. With the timestamp and numbers added, the line fits in this buffer.
      char line[2048];
      std::snprintf(line, sizeof line, "%s %s %s %s %d %s %zuB", dayTime(cfg.clock()).c_str(),
                    logField(clientAddress(req), 100).c_str(), logField(req.method, 60).c_str(),
                    logField(req.path, 200).c_str(), res.status, took, res.body.size());
      cfg.log(line);
    });

    // The game's web build on the same origin as the API it calls, with its security policy.
    if (!cfg.siteDir.empty()) {
      // These headers go on every file served from the site folder. 'wasm-unsafe-eval' lets the
      // page compile WebAssembly while other script evaluation stays off.
      const httplib::Headers site{
          {"Content-Security-Policy", "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"},
          {"X-Content-Type-Options", "nosniff"},
          {"Cache-Control", "no-cache"}};
      // main checked that the folder is there.
      http.set_mount_point("/", cfg.siteDir, site);
      // These extensions are mapped explicitly so the browser gets the right types, notably
      // application/wasm for the game's module.
      for (const auto& [ext, type] :
           {std::pair{"wasm", "application/wasm"}, {"webmanifest", "application/manifest+json"},
            {"data", "application/octet-stream"}, {"js", "text/javascript; charset=utf-8"}})
        http.set_file_extension_and_mimetype_mapping(ext, type);
    }

    // Health and metrics are registered without wrap and outside /v1/, so they take no per-address
    // limit.
    http.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
      if (store->ping()) send(res, 200, json{{"status", "ok"}});
      else refuse(res, {503, "unavailable", "the database cannot be reached"});
    });
    http.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(metricsText(), "text/plain; version=0.0.4");
    });

    http.Post("/v1/players", wrap(&Impl::createPlayer));
    http.Get("/v1/players/me", wrap(&Impl::me));
    http.Post("/v1/players/me/name", wrap(&Impl::reroll));
    http.Get("/v1/daily", wrap(&Impl::daily));
    http.Post("/v1/runs", wrap(&Impl::submit));
    http.Get("/v1/boards/points", wrap([this](const httplib::Request& req, httplib::Response& res) {
      board(req, res, "points", json{{"board", "points"}});
    }));
    // The captured segment is passed as given; standing decides whether it is "me", a valid id or
    // a 404.
    http.Get(R"(/v1/boards/points/players/([^/]+))",
             wrap([this](const httplib::Request& req, httplib::Response& res) {
               standing(req, res, "points", json{{"board", "points"}}, req.matches[1]);
             }));
    http.Get(R"(/v1/boards/daily/([^/]+))",
             wrap([this](const httplib::Request& req, httplib::Response& res) {
               // boardDay turns "today" or a checked date into the board key "daily:YYYY-MM-DD". A
               // bad day is refused before storage is touched.
               const std::string day = boardDay(req.matches[1]);
               board(req, res, "daily:" + day, json{{"board", "daily"}, {"day", day}});
             }));
    http.Get(R"(/v1/boards/daily/([^/]+)/players/([^/]+))",
             wrap([this](const httplib::Request& req, httplib::Response& res) {
               const std::string day = boardDay(req.matches[1]);
               standing(req, res, "daily:" + day, json{{"board", "daily"}, {"day", day}},
                        req.matches[2]);
             }));
  }

  // Formats a UTC timestamp with milliseconds for the log, such as 1970-01-01T00:00:01.250Z for
  // 1250 ms.
  static std::string dayTime(int64_t ms) {
    const std::time_t t = ms / 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
    return buf;
  }

  std::string metricsText() {
    std::ostringstream out;
    out << "# HELP numbrook_requests_total Requests answered, by HTTP status.\n"
           "# TYPE numbrook_requests_total counter\n";
    {
      // Both maps are written under one lock, so their counts are consistent with each other. The
      // atomics below are read separately and may be a moment newer.
      std::lock_guard lock(metrics.mutex);
      for (auto& [status, n] : metrics.byStatus)
        out << "numbrook_requests_total{status=\"" << status << "\"} " << n << "\n";
      out << "# HELP numbrook_errors_total Requests refused or failed, by error code.\n"
             "# TYPE numbrook_errors_total counter\n";
      for (auto& [code, n] : metrics.byError)
        out << "numbrook_errors_total{error=\"" << code << "\"} " << n << "\n";
    }
    out << "# HELP numbrook_runs_recorded_total Runs verified and recorded.\n"
           "# TYPE numbrook_runs_recorded_total counter\n"
        << "numbrook_runs_recorded_total " << metrics.recorded << "\n"
        << "# HELP numbrook_queue_waiting Connections accepted and waiting for a worker.\n"
           "# TYPE numbrook_queue_waiting gauge\n"
        << "numbrook_queue_waiting " << metrics.waiting << "\n"
        << "# HELP numbrook_queue_active Connections being served.\n"
           "# TYPE numbrook_queue_active gauge\n"
        << "numbrook_queue_active " << metrics.active << "\n"
        << "# HELP numbrook_replay_seconds Time to replay and check a run.\n"
           "# TYPE numbrook_replay_seconds histogram\n";
    metrics.replay.write(out, "numbrook_replay_seconds");
    out << "# HELP numbrook_request_seconds Time from routing a request to its answer.\n"
           "# TYPE numbrook_request_seconds histogram\n";
    metrics.request.write(out, "numbrook_request_seconds");
    return out.str();
  }
};

Server::Server(Config config, std::shared_ptr<Storage> storage, ReplayFn replay)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(storage), std::move(replay))) {}

Server::~Server() = default;

bool Server::bind() {
  auto& i = *impl_;
  // With port 0 the system picks a free port, and boundPort records it for port(). Until bind
  // succeeds, port() returns 0.
  if (i.cfg.port == 0) {
    i.boundPort = i.http.bind_to_any_port(i.cfg.host);
    return i.boundPort > 0;
  }
  if (!i.http.bind_to_port(i.cfg.host, i.cfg.port)) return false;
  i.boundPort = i.cfg.port;
  return true;
}

int Server::port() const { return impl_->boundPort; }
// This serves on the socket opened by bind until stop is called, so bind must succeed first.
void Server::run() { impl_->http.listen_after_bind(); }
void Server::stop() { impl_->http.stop(); }
bool Server::running() const { return impl_->http.is_running(); }

}  // namespace numbrook::server
