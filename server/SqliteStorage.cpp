// SQLite in one file, in WAL mode: readers never wait for the writer, and writes go one at a
// time, which SQLite does anyway. Each thread borrows a connection of its own from a small pool.

#include "Storage.hpp"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <sqlite3.h>

namespace numbrook::server {

namespace {

// Each step moves the schema one version on; a database is only ever moved forward.
const std::vector<const char*> migrations = {
    // 1: players, runs, each player's best on each board, and request counters.
    R"sql(
CREATE TABLE players (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  secret_hash BLOB NOT NULL,
  created INTEGER NOT NULL
);
CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  hash BLOB NOT NULL UNIQUE,
  player TEXT NOT NULL REFERENCES players(id),
  board TEXT NOT NULL,
  day TEXT,
  seed TEXT NOT NULL,
  moves TEXT NOT NULL,
  score INTEGER NOT NULL,
  end_state TEXT NOT NULL,
  time INTEGER NOT NULL
);
CREATE INDEX runs_player ON runs(player);
CREATE TABLE best (
  board TEXT NOT NULL,
  player TEXT NOT NULL REFERENCES players(id),
  neg INTEGER NOT NULL,
  time INTEGER NOT NULL,
  run INTEGER NOT NULL REFERENCES runs(id),
  PRIMARY KEY (board, player)
) WITHOUT ROWID;
CREATE INDEX best_rank ON best(board, neg, time, player);
CREATE TABLE rate (
  key TEXT NOT NULL,
  start INTEGER NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (key, start)
) WITHOUT ROWID;
CREATE INDEX rate_start ON rate(start);
)sql",
    // 2: how many bests each board has at each score, counted in a tree of ranges so that a
    // rank sums a few hundred counts at most instead of counting every better record.
    R"sql(
CREATE TABLE score_count (
  board TEXT NOT NULL,
  level INTEGER NOT NULL,
  bucket INTEGER NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (board, level, bucket)
) WITHOUT ROWID;
INSERT INTO score_count
  SELECT board, level, (-neg) >> (8 * level) AS bucket, COUNT(*)
  FROM best, (SELECT 0 AS level UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3
              UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7)
  GROUP BY board, level, bucket;
)sql",
};

// The counting tree: at level L a score falls in bucket score >> 8L, so each bucket is one of 256
// under its parent at level L + 1, and level 7 holds every score in at most 256 buckets. The
// records scoring more than s are, at each level, those in the buckets after s's own under the
// same parent: at most 255 rows a level, 8 levels.
constexpr int countLevels = 8;

// neg is the score negated, so that the rank index is ascending in every column and a row-value
// range over (neg, time, player) is one seek into it.

class Statement;

struct Connection {
  sqlite3* db = nullptr;
  std::map<std::string, sqlite3_stmt*> cache;

  ~Connection() {
    for (auto& [_, s] : cache) sqlite3_finalize(s);
    sqlite3_close_v2(db);
  }
  [[noreturn]] void fail(const char* what) const {
    throw StorageError(std::string(what) + ": " + sqlite3_errmsg(db));
  }
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw StorageError("sqlite: " + msg);
    }
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    auto it = cache.find(sql);
    if (it != cache.end()) return it->second;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
      fail("prepare");
    cache.emplace(sql, s);
    return s;
  }
};

// One use of a cached statement: bound, stepped, then reset for the next user.
class Statement {
 public:
  Statement(Connection& c, const std::string& sql) : c_(c), s_(c.prepare(sql)) {}
  ~Statement() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Statement& bind(int i, int64_t v) { return check(sqlite3_bind_int64(s_, i, v)); }
  Statement& bind(int i, const std::string& v) {
    return check(sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
  }
  Statement& bind(int i, const Digest& v) {
    return check(sqlite3_bind_blob(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
  }
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    c_.fail("step");
  }
  int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
  std::string text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? std::string(p, size_t(sqlite3_column_bytes(s_, col))) : std::string();
  }
  Digest digest(int col) const {
    Digest d{};
    if (sqlite3_column_bytes(s_, col) == int(d.size()))
      std::memcpy(d.data(), sqlite3_column_blob(s_, col), d.size());
    return d;
  }

 private:
  Statement& check(int rc) {
    if (rc != SQLITE_OK) c_.fail("bind");
    return *this;
  }
  Connection& c_;
  sqlite3_stmt* s_;
};

class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(std::string path) : path_(std::move(path)) {
    auto c = open();
    migrate(*c);
    idle_.push_back(std::move(c));
  }

  bool ping() override {
    try {
      auto c = borrow();
      Statement s(*c, "SELECT 1");
      return s.step();
    } catch (const StorageError&) {
      return false;
    }
  }

  int schemaVersion() override {
    auto c = borrow();
    Statement s(*c, "SELECT version FROM schema_version");
    return s.step() ? int(s.integer(0)) : 0;
  }

  void createPlayer(const PlayerRecord& p) override {
    auto c = borrow();
    std::lock_guard write(writer_);
    Statement s(*c, "INSERT INTO players(id, name, secret_hash, created) VALUES(?, ?, ?, ?)");
    s.bind(1, p.id).bind(2, p.name).bind(3, p.secretHash).bind(4, p.created).step();
  }

  std::optional<PlayerRecord> player(const std::string& id) override {
    auto c = borrow();
    Statement s(*c, "SELECT name, secret_hash, created FROM players WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return PlayerRecord{id, s.text(0), s.digest(1), s.integer(2)};
  }

  void rename(const std::string& id, const std::string& name) override {
    auto c = borrow();
    std::lock_guard write(writer_);
    Statement(*c, "UPDATE players SET name = ? WHERE id = ?").bind(1, name).bind(2, id).step();
  }

  int64_t hit(const std::string& key, int64_t window, int64_t n) override {
    auto c = borrow();
    std::lock_guard write(writer_);
    if (window > lastSweep_.load()) {
      // Once per window and process: counters two windows old count for nothing.
      lastSweep_ = window;
      Statement(*c, "DELETE FROM rate WHERE start < ?").bind(1, window - 1).step();
    }
    Statement s(*c,
                "INSERT INTO rate(key, start, count) VALUES(?, ?, ?) ON CONFLICT(key, start) "
                "DO UPDATE SET count = count + excluded.count RETURNING count");
    s.bind(1, key).bind(2, window).bind(3, n);
    if (!s.step()) throw StorageError("rate: no count returned");
    return s.integer(0);
  }

  Submitted submit(const RunRecord& r) override {
    auto c = borrow();
    std::lock_guard write(writer_);
    Transaction tx(*c);
    Submitted out;
    {
      Statement ins(*c,
                    "INSERT INTO runs(hash, player, board, day, seed, moves, score, end_state, "
                    "time) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(hash) DO NOTHING "
                    "RETURNING id");
      ins.bind(1, r.hash).bind(2, r.player).bind(3, std::string(r.daily ? "daily" : "points"));
      if (r.daily) ins.bind(4, r.day);
      ins.bind(5, std::to_string(r.seed)).bind(6, r.moves).bind(7, r.score).bind(8, r.endState);
      ins.bind(9, r.time);
      if (!ins.step()) {
        // Already there: say whose it is, and the transaction rolls back.
        Statement s(*c, "SELECT id, player FROM runs WHERE hash = ?");
        s.bind(1, r.hash);
        if (s.step()) {
          out.runId = s.integer(0);
          out.owner = s.text(1);
        }
        return out;
      }
      out.runId = ins.integer(0);
      while (ins.step()) {
      }
    }
    raise(*c, "points", r, out.runId);
    if (r.daily) raise(*c, "daily:" + r.day, r, out.runId);
    tx.commit();
    out.recorded = true;
    return out;
  }

  int64_t runCount() override {
    auto c = borrow();
    Statement s(*c, "SELECT COUNT(*) FROM runs");
    s.step();
    return s.integer(0);
  }

  std::vector<Entry> top(const std::string& board, int64_t offset, int64_t limit) override {
    auto c = borrow();
    // The page is cut from the index before the names are joined: an offset skips records
    // without looking up their players.
    Statement s(*c,
                "SELECT b.player, p.name, -b.neg, b.time FROM (SELECT player, neg, time FROM best "
                "WHERE board = ? ORDER BY neg, time, player LIMIT ? OFFSET ?) AS b "
                "JOIN players p ON p.id = b.player ORDER BY b.neg, b.time, b.player");
    s.bind(1, board).bind(2, limit).bind(3, offset);
    std::vector<Entry> out;
    while (s.step()) out.push_back({offset + int64_t(out.size()) + 1, s.text(0), s.text(1),
                                    s.integer(2), s.integer(3)});
    return out;
  }

  int64_t boardSize(const std::string& board) override {
    auto c = borrow();
    Statement s(*c,
                "SELECT COALESCE(SUM(count), 0) FROM score_count WHERE board = ? AND level = ?");
    s.bind(1, board).bind(2, countLevels - 1).step();
    return s.integer(0);
  }

  std::optional<Entry> rankOf(const std::string& board, const std::string& player) override {
    auto c = borrow();
    Entry e;
    {
      Statement s(*c,
                  "SELECT -b.neg, b.time, p.name FROM best b JOIN players p ON p.id = b.player "
                  "WHERE b.board = ? AND b.player = ?");
      s.bind(1, board).bind(2, player);
      if (!s.step()) return std::nullopt;
      e = {0, player, s.text(2), s.integer(0), s.integer(1)};
    }
    int64_t better = 0;
    for (int level = 0; level < countLevels; ++level) {
      const int64_t bucket = e.score >> (8 * level);
      Statement s(*c,
                  "SELECT COALESCE(SUM(count), 0) FROM score_count WHERE board = ? AND level = ? "
                  "AND bucket > ? AND bucket <= ?");
      s.bind(1, board).bind(2, level).bind(3, bucket);
      s.bind(4, level == countLevels - 1 ? INT64_MAX : (bucket | 255)).step();
      better += s.integer(0);
    }
    // Ties on the score rank by time, then id: counted in the index, over the tied records only.
    Statement s(*c,
                "SELECT COUNT(*) FROM best WHERE board = ? AND neg = ? AND (time, player) < (?, ?)");
    s.bind(1, board).bind(2, -e.score).bind(3, e.time).bind(4, player).step();
    e.rank = better + s.integer(0) + 1;
    return e;
  }

  std::vector<Entry> around(const std::string& board, const Entry& e, int64_t n) override {
    auto c = borrow();
    std::vector<Entry> above, out;
    {
      Statement s(*c,
                  "SELECT b.player, p.name, -b.neg, b.time FROM best b JOIN players p ON p.id = "
                  "b.player WHERE b.board = ? AND (b.neg, b.time, b.player) < (?, ?, ?) "
                  "ORDER BY b.neg DESC, b.time DESC, b.player DESC LIMIT ?");
      s.bind(1, board).bind(2, -e.score).bind(3, e.time).bind(4, e.player).bind(5, n);
      while (s.step())
        above.push_back({e.rank - int64_t(above.size()) - 1, s.text(0), s.text(1), s.integer(2),
                         s.integer(3)});
    }
    out.assign(above.rbegin(), above.rend());
    out.push_back(e);
    Statement s(*c,
                "SELECT b.player, p.name, -b.neg, b.time FROM best b JOIN players p ON p.id = "
                "b.player WHERE b.board = ? AND (b.neg, b.time, b.player) > (?, ?, ?) "
                "ORDER BY b.neg, b.time, b.player LIMIT ?");
    s.bind(1, board).bind(2, -e.score).bind(3, e.time).bind(4, e.player).bind(5, n);
    while (s.step())
      out.push_back({e.rank + int64_t(out.size()) - int64_t(above.size()), s.text(0), s.text(1),
                     s.integer(2), s.integer(3)});
    return out;
  }

 private:
  struct Transaction {
    explicit Transaction(Connection& c) : c_(c) { c_.exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      if (!done_) sqlite3_exec(c_.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
      c_.exec("COMMIT");
      done_ = true;
    }
    Connection& c_;
    bool done_ = false;
  };

  // A connection on loan; back to the pool when done, unless it failed mid-way.
  class Loan {
   public:
    Loan(SqliteStorage& s, std::unique_ptr<Connection> c) : s_(s), c_(std::move(c)) {}
    ~Loan() {
      std::lock_guard lock(s_.mutex_);
      s_.idle_.push_back(std::move(c_));
    }
    Connection* operator->() { return c_.get(); }
    Connection& operator*() { return *c_; }

   private:
    SqliteStorage& s_;
    std::unique_ptr<Connection> c_;
  };

  Loan borrow() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return Loan(*this, std::move(c));
      }
    }
    return Loan(*this, open());
  }

  std::unique_ptr<Connection> open() {
    auto c = std::make_unique<Connection>();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
      std::string msg = c->db ? sqlite3_errmsg(c->db) : "out of memory";
      throw StorageError("cannot open " + path_ + ": " + msg);
    }
    sqlite3_busy_timeout(c->db, 5000);
    c->exec("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL loses no committed transaction on a crash of the process, only on a
    // power cut, and spares a sync per commit.
    c->exec("PRAGMA synchronous = NORMAL");
    c->exec("PRAGMA foreign_keys = ON");
    return c;
  }

  void migrate(Connection& c) {
    Transaction tx(c);
    c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int version = 0;
    {
      Statement s(c, "SELECT version FROM schema_version");
      if (s.step()) version = int(s.integer(0));
      else Statement(c, "INSERT INTO schema_version(version) VALUES(0)").step();
    }
    if (version > int(migrations.size()))
      throw StorageError("the database's schema (version " + std::to_string(version) +
                         ") is newer than this server's (" + std::to_string(migrations.size()) +
                         ")");
    for (size_t v = size_t(version); v < migrations.size(); ++v) c.exec(migrations[v]);
    Statement(c, "UPDATE schema_version SET version = ?").bind(1, int64_t(migrations.size())).step();
    tx.commit();
  }

  void raise(Connection& c, const std::string& board, const RunRecord& r, int64_t run) {
    // A run replaces the best only when it scores more: a tie keeps the earlier record.
    std::optional<int64_t> old;
    {
      Statement s(c, "SELECT -neg FROM best WHERE board = ? AND player = ?");
      s.bind(1, board).bind(2, r.player);
      if (s.step()) old = s.integer(0);
    }
    if (old && *old >= r.score) return;
    Statement(c,
              "INSERT INTO best(board, player, neg, time, run) VALUES(?, ?, ?, ?, ?) "
              "ON CONFLICT(board, player) DO UPDATE SET neg = excluded.neg, time = "
              "excluded.time, run = excluded.run")
        .bind(1, board).bind(2, r.player).bind(3, -r.score).bind(4, r.time).bind(5, run).step();
    for (int level = 0; level < countLevels; ++level) {
      if (old)
        Statement(c,
                  "UPDATE score_count SET count = count - 1 WHERE board = ? AND level = ? AND "
                  "bucket = ?")
            .bind(1, board).bind(2, level).bind(3, *old >> (8 * level)).step();
      Statement(c,
                "INSERT INTO score_count(board, level, bucket, count) VALUES(?, ?, ?, 1) "
                "ON CONFLICT(board, level, bucket) DO UPDATE SET count = count + 1")
          .bind(1, board).bind(2, level).bind(3, r.score >> (8 * level)).step();
    }
  }

  std::string path_;
  std::mutex mutex_;
  // SQLite takes one writer at a time; this process's writers queue here instead of in SQLite's
  // busy handler, which sleeps in steps of up to 100 ms. Other processes still meet the handler.
  std::mutex writer_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::atomic<int64_t> lastSweep_{0};
};

}  // namespace

std::unique_ptr<Storage> openSqlite(const std::string& path) {
  return std::make_unique<SqliteStorage>(path);
}

std::unique_ptr<Storage> openStorage(const std::string& url) {
  if (url.rfind("sqlite:", 0) == 0) return openSqlite(url.substr(7));
#ifdef NUMBROOK_SERVER_POSTGRES
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return openPostgres(url);
  throw StorageError("unknown database \"" + shownDatabase(url) + "\": use sqlite:PATH or postgresql://...");
#else
  throw StorageError("unknown database \"" + shownDatabase(url) +
                     "\": use sqlite:PATH (this build has no PostgreSQL)");
#endif
}

std::string shownDatabase(const std::string& url) {
  std::string out = url;
  const size_t scheme = out.find("://");
  if (scheme == std::string::npos) return out;
  // user:password@host: the user info ends at the last '@' before the path.
  const size_t start = scheme + 3;
  const size_t path = out.find('/', start);
  const size_t at = out.rfind('@', path == std::string::npos ? std::string::npos : path);
  if (at != std::string::npos && at >= start) {
    const size_t colon = out.find(':', start);
    if (colon < at) out.replace(colon + 1, at - colon - 1, "***");
  }
  // ...?password=...&...
  for (size_t p = out.find('?'); p != std::string::npos;) {
    const size_t key = p + 1, end = out.find('&', key);
    if (out.compare(key, 9, "password=") == 0) {
      const size_t value = key + 9;
      out.replace(value, (end == std::string::npos ? out.size() : end) - value, "***");
      p = out.find('&', value);
    } else {
      p = end;
    }
  }
  return out;
}

}  // namespace numbrook::server
