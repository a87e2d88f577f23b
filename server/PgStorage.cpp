// PostgreSQL through libpqxx: one database shared by any number of server processes. Each thread
// borrows a connection of its own; a connection that broke is dropped, and the next request opens
// a new one, so the server rides out a restart of the database without one of its own.

#include "Storage.hpp"

#include <atomic>
#include <mutex>
#include <pqxx/pqxx>

namespace numbrook::server {

namespace {

// The same steps as SQLite's, in PostgreSQL's words. The request counts are UNLOGGED: they
// skip the write-ahead log, and a crash of the database forgets a minute of them, which is
// harmless, where a sync to disk on every request is not.
const std::vector<const char*> migrations = {
    R"sql(
CREATE TABLE players (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  secret_hash TEXT NOT NULL,
  created BIGINT NOT NULL
);
CREATE TABLE runs (
  id BIGSERIAL PRIMARY KEY,
  hash TEXT NOT NULL UNIQUE,
  player TEXT NOT NULL REFERENCES players(id),
  board TEXT NOT NULL,
  day TEXT,
  seed TEXT NOT NULL,
  moves TEXT NOT NULL,
  score BIGINT NOT NULL,
  end_state TEXT NOT NULL,
  time BIGINT NOT NULL
);
CREATE INDEX runs_player ON runs(player);
CREATE TABLE best (
  board TEXT NOT NULL,
  player TEXT NOT NULL REFERENCES players(id),
  neg BIGINT NOT NULL,
  time BIGINT NOT NULL,
  run BIGINT NOT NULL REFERENCES runs(id),
  PRIMARY KEY (board, player)
);
CREATE INDEX best_rank ON best(board, neg, time, player);
CREATE UNLOGGED TABLE rate (
  key TEXT NOT NULL,
  start BIGINT NOT NULL,
  count BIGINT NOT NULL,
  PRIMARY KEY (key, start)
);
CREATE INDEX rate_start ON rate(start);
)sql",
    R"sql(
CREATE TABLE score_count (
  board TEXT NOT NULL,
  level INTEGER NOT NULL,
  bucket BIGINT NOT NULL,
  count BIGINT NOT NULL,
  PRIMARY KEY (board, level, bucket)
);
INSERT INTO score_count
  SELECT board, level, (-neg) >> (8 * level) AS bucket, COUNT(*)
  FROM best, generate_series(0, 7) AS level
  GROUP BY board, level, bucket;
)sql",
};

Digest fromHex(const std::string& s) {
  Digest d{};
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  if (s.size() == 64)
    for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(nibble(s[2 * i]) << 4 | nibble(s[2 * i + 1]));
  return d;
}

class PgStorage final : public Storage {
 public:
  explicit PgStorage(std::string url) : url_(std::move(url)) {
    // On a connection of its own: the pool's prepare statements over the tables made here.
    try {
      pqxx::connection c(url_);
      pqxx::work w(c);
      // One process migrates at a time; the others wait, then find nothing left to do.
      w.exec("SELECT pg_advisory_xact_lock(4242001)");
      w.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      auto r = w.exec("SELECT version FROM schema_version");
      int version = 0;
      if (r.empty()) w.exec("INSERT INTO schema_version(version) VALUES(0)");
      else version = r[0][0].as<int>();
      if (version > int(migrations.size()))
        throw StorageError("the database's schema (version " + std::to_string(version) +
                           ") is newer than this server's (" + std::to_string(migrations.size()) + ")");
      for (size_t v = size_t(version); v < migrations.size(); ++v) w.exec(migrations[v]);
      w.exec_params("UPDATE schema_version SET version = $1", int(migrations.size()));
      w.commit();
    } catch (const pqxx::failure& e) {
      throw StorageError(std::string("postgresql: ") + e.what());
    }
  }

  bool ping() override {
    try {
      return run([](pqxx::connection& c) {
        pqxx::nontransaction w(c);
        return w.exec("SELECT 1").size() == 1;
      });
    } catch (const StorageError&) {
      return false;
    }
  }

  int schemaVersion() override {
    return run([](pqxx::connection& c) {
      pqxx::nontransaction w(c);
      return w.exec("SELECT version FROM schema_version")[0][0].as<int>();
    });
  }

  void createPlayer(const PlayerRecord& p) override {
    run([&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_prepared("player_insert",
                    p.id, p.name, hex(p.secretHash), p.created);
      w.commit();
      return 0;
    });
  }

  std::optional<PlayerRecord> player(const std::string& id) override {
    return run([&](pqxx::connection& c) -> std::optional<PlayerRecord> {
      pqxx::nontransaction w(c);
      auto r = w.exec_prepared("player_get", id);
      if (r.empty()) return std::nullopt;
      return PlayerRecord{id, r[0][0].as<std::string>(), fromHex(r[0][1].as<std::string>()),
                          r[0][2].as<int64_t>()};
    });
  }

  void rename(const std::string& id, const std::string& name) override {
    run([&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_prepared("player_rename", name, id);
      w.commit();
      return 0;
    });
  }

  int64_t hit(const std::string& key, int64_t window, int64_t n) override {
    return run([&](pqxx::connection& c) {
      pqxx::work w(c);
      if (window > lastSweep_.load()) {
        lastSweep_ = window;
        w.exec_prepared("rate_sweep", window - 1);
      }
      auto r = w.exec_prepared("rate_hit", key, window, n);
      w.commit();
      return r[0][0].as<int64_t>();
    });
  }

  Submitted submit(const RunRecord& r) override {
    return run([&](pqxx::connection& c) {
      pqxx::work w(c);
      Submitted out;
      const std::optional<std::string> day =
          r.daily ? std::optional<std::string>(r.day) : std::nullopt;
      // The insert first takes the player's lock: a player's submissions go one at a time, so
      // their best and the counts move together. What follows reads after the lock.
      auto ins = w.exec_prepared("run_insert",
          hex(r.hash), r.player, std::string(r.daily ? "daily" : "points"), day,
          std::to_string(r.seed), r.moves, r.score, r.endState, r.time);
      if (ins.empty()) {
        auto old = w.exec_prepared("run_owner", hex(r.hash));
        if (!old.empty()) {
          out.runId = old[0][0].as<int64_t>();
          out.owner = old[0][1].as<std::string>();
        }
        return out;  // the transaction is rolled back
      }
      out.runId = ins[0][0].as<int64_t>();
      raise(w, "points", r, out.runId);
      if (r.daily) raise(w, "daily:" + r.day, r, out.runId);
      w.commit();
      out.recorded = true;
      return out;
    });
  }

  int64_t runCount() override {
    return run([](pqxx::connection& c) {
      pqxx::nontransaction w(c);
      return w.exec("SELECT COUNT(*) FROM runs")[0][0].as<int64_t>();
    });
  }

  std::vector<Entry> top(const std::string& board, int64_t offset, int64_t limit) override {
    return run([&](pqxx::connection& c) {
      pqxx::nontransaction w(c);
      auto r = w.exec_prepared("top",
          board, limit, offset);
      std::vector<Entry> out;
      for (const auto& row : r)
        out.push_back({offset + int64_t(out.size()) + 1, row[0].as<std::string>(),
                       row[1].as<std::string>(), row[2].as<int64_t>(), row[3].as<int64_t>()});
      return out;
    });
  }

  int64_t boardSize(const std::string& board) override {
    return run([&](pqxx::connection& c) {
      pqxx::nontransaction w(c);
      return w.exec_prepared("board_size", board)[0][0].as<int64_t>();
    });
  }

  std::optional<Entry> rankOf(const std::string& board, const std::string& player) override {
    return run([&](pqxx::connection& c) -> std::optional<Entry> {
      // One statement: one snapshot for the record and the counts, one round trip.
      pqxx::nontransaction w(c);
      auto r = w.exec_prepared("rank_of", board, player);
      if (r.empty()) return std::nullopt;
      Entry e{0, player, r[0][2].as<std::string>(), r[0][0].as<int64_t>(), r[0][1].as<int64_t>()};
      e.rank = r[0][3].as<int64_t>() + r[0][4].as<int64_t>() + 1;
      return e;
    });
  }

  std::vector<Entry> around(const std::string& board, const Entry& e, int64_t n) override {
    return run([&](pqxx::connection& c) {
      pqxx::nontransaction w(c);
      // Best first: those above the entry, then those below it.
      return nearEntries(e, w.exec_prepared("around", board, -e.score, e.time, e.player, n), 0);
    });
  }

  std::optional<Standing> standing(const std::string& board, const std::string& player,
                                   int64_t n) override {
    return run([&](pqxx::connection& c) -> std::optional<Standing> {
      pqxx::nontransaction w(c);
      auto rows = w.exec_prepared("standing", board, player, n);
      if (rows.empty()) return std::nullopt;
      const auto& r = rows[0];
      Standing out;
      out.entry = {r[3].as<int64_t>() + r[4].as<int64_t>() + 1, player, r[2].as<std::string>(),
                   r[0].as<int64_t>(), r[1].as<int64_t>()};
      out.total = r[5].as<int64_t>();
      out.near = nearEntries(out.entry, rows, 6);
      return out;
    });
  }

 private:
  // Rows of (above, player, name, score, time) from column `at` on, best first, around the entry
  // (nulls there when it has no neighbour); the entry goes in its place among them.
  static std::vector<Entry> nearEntries(const Entry& e, const pqxx::result& rows, int at) {
    int64_t above = 0;
    for (const auto& row : rows) above += !row[at].is_null() && row[at].as<bool>();
    std::vector<Entry> out;
    int64_t rank = e.rank - above;
    for (const auto& row : rows) {
      if (row[at].is_null()) continue;
      if (rank == e.rank) out.push_back(e), ++rank;
      out.push_back({rank++, row[at + 1].as<std::string>(), row[at + 2].as<std::string>(),
                     row[at + 3].as<int64_t>(), row[at + 4].as<int64_t>()});
    }
    if (rank == e.rank) out.push_back(e);
    return out;
  }

  void raise(pqxx::work& w, const std::string& board, const RunRecord& r, int64_t run) {
    auto old = w.exec_prepared("best_score", board, r.player);
    const bool had = !old.empty();
    const int64_t before = had ? old[0][0].as<int64_t>() : 0;
    if (had && before >= r.score) return;
    w.exec_prepared("best_raise", board, r.player, r.score, r.time, run, had, before);
  }

  // Runs f on a borrowed connection; a database failure becomes a StorageError. A connection
  // found broken means the database went away: every idle one is dropped with it, and f is tried
  // once more on a new connection (a transaction on a broken connection never committed).
  template <class F>
  auto run(F&& f) -> decltype(f(std::declval<pqxx::connection&>())) {
    for (int attempt = 0;; ++attempt) {
      std::unique_ptr<pqxx::connection> c;
      if (attempt == 0) {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
          c = std::move(idle_.back());
          idle_.pop_back();
        }
      }
      try {
        if (!c) c = connect();
        auto result = f(*c);
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(c));
        return result;
      } catch (const pqxx::in_doubt_error& e) {
        throw StorageError(std::string("postgresql: commit unconfirmed: ") + e.what());
      } catch (const pqxx::broken_connection& e) {
        {
          std::lock_guard lock(mutex_);
          idle_.clear();
        }
        if (attempt == 0) continue;
        throw StorageError(std::string("postgresql: cannot connect: ") + e.what());
      } catch (const pqxx::failure& e) {
        // A statement failed on a live connection: it is clean again after the rollback.
        if (c && c->is_open()) {
          std::lock_guard lock(mutex_);
          idle_.push_back(std::move(c));
        }
        throw StorageError(std::string("postgresql: ") + e.what());
      }
    }
  }

  // A new connection, with every statement prepared: parsed and planned once per connection.
  std::unique_ptr<pqxx::connection> connect() {
    auto c = std::make_unique<pqxx::connection>(url_);
    // Every statement here reads a few rows through an index: starting worker processes for one
    // costs more than the statement.
    pqxx::nontransaction(*c).exec("SET max_parallel_workers_per_gather = 0");
    for (const auto& [name, sql] : statements) c->prepare(name, sql);
    return c;
  }

  // A player's record (score, time, name) on a board.
  static std::string entryOf(const std::string& board, const std::string& player) {
    return "SELECT -b.neg AS score, b.neg, b.time, p.name FROM best b JOIN players p ON p.id = "
           "b.player WHERE b.board = " + board + " AND b.player = " + player;
  }
  // Over a record e: its score, time and name, the bests better than it, counted in the tree of
  // SqliteStorage.cpp (each level's buckets after the record's own under the same parent), and
  // the records tied on the score that rank before it. Both bounds of each level's range are
  // index bounds: an OR in the upper one would scan every bucket above.
  static std::string rankSql(const std::string& board, const std::string& player) {
    return "SELECT e.score, e.time, e.name, "
           "(SELECT COALESCE(SUM(c.count), 0)::BIGINT FROM generate_series(0, 7) AS g(l) "
           "  JOIN score_count c ON c.board = " + board + " AND c.level = g.l "
           "  AND c.bucket > (e.score >> (8 * g.l)) "
           "  AND c.bucket <= CASE WHEN g.l = 7 THEN 9223372036854775807 "
           "                       ELSE (e.score >> (8 * g.l)) | 255 END) AS better, "
           "(SELECT COUNT(*) FROM best t WHERE t.board = " + board + " AND t.neg = e.neg "
           "  AND (t.time, t.player) < (e.time, " + player + ")) AS tied";
  }
  static std::string boardSizeOf(const std::string& board) {
    return "(SELECT COALESCE(SUM(count), 0)::BIGINT FROM score_count WHERE board = " + board +
           " AND level = 7) AS total";
  }
  // Up to n records each side of (neg, time, player): (above, player, name, score, time, neg).
  static std::string neighbours(const std::string& board, const std::string& neg,
                                const std::string& time, const std::string& player,
                                const std::string& n) {
    const std::string from = " FROM best b JOIN players p ON p.id = b.player WHERE b.board = " +
                             board + " AND (b.neg, b.time, b.player) ";
    const std::string key = " (" + neg + ", " + time + ", " + player + ") ";
    return "(SELECT true AS above, b.player, p.name, -b.neg AS score, b.time, b.neg" + from + "<" +
           key + "ORDER BY b.neg DESC, b.time DESC, b.player DESC LIMIT " + n + ") UNION ALL "
           "(SELECT false, b.player, p.name, -b.neg, b.time, b.neg" + from + ">" + key +
           "ORDER BY b.neg, b.time, b.player LIMIT " + n + ")";
  }

  static inline const std::vector<std::pair<const char*, std::string>> statements = {
      {"player_insert",
       "INSERT INTO players(id, name, secret_hash, created) VALUES($1, $2, $3, $4)"},
      {"player_get",
       "SELECT name, secret_hash, created FROM players WHERE id = $1"},
      {"player_rename",
       "UPDATE players SET name = $1 WHERE id = $2"},
      {"rate_sweep",
       "DELETE FROM rate WHERE start < $1"},
      {"rate_hit",
       "INSERT INTO rate(key, start, count) VALUES($1, $2, $3) ON CONFLICT(key, start) DO UPDATE "
       "SET count = rate.count + excluded.count RETURNING count"},
      {"run_insert",
       "INSERT INTO runs(hash, player, board, day, seed, moves, score, end_state, time) "
       "SELECT $1, $2, $3, $4, $5, $6, $7, $8, $9 FROM (SELECT pg_advisory_xact_lock(hashtext($2))) "
       "AS locked ON CONFLICT(hash) DO NOTHING RETURNING id"},
      {"run_owner",
       "SELECT id, player FROM runs WHERE hash = $1"},
      // The page is cut from the index before the names are joined to it: an offset skips
      // records without looking up their players.
      {"top",
       "SELECT b.player, p.name, -b.neg, b.time FROM (SELECT player, neg, time FROM best "
       "WHERE board = $1 ORDER BY neg, time, player LIMIT $2 OFFSET $3) AS b "
       "JOIN players p ON p.id = b.player ORDER BY b.neg, b.time, b.player"},
      {"board_size", "SELECT " + boardSizeOf("$1")},
      {"rank_of", rankSql("$1", "$2") + " FROM (" + entryOf("$1", "$2") + ") AS e"},
      {"around",
       "SELECT above, player, name, score, time FROM (" + neighbours("$1", "$2", "$3", "$4", "$5") +
           ") AS near ORDER BY neg, time, player"},
      // All three in one: the entry and its counts computed once, then beside each neighbour.
      {"standing",
       "WITH r AS MATERIALIZED (" + rankSql("$1", "$2") + ", " + boardSizeOf("$1") +
           ", e.neg FROM (" + entryOf("$1", "$2") + ") AS e) "
           "SELECT r.score, r.time, r.name, r.better, r.tied, r.total, near.above, near.player, "
           "near.name, near.score, near.time FROM r LEFT JOIN LATERAL (" +
           neighbours("$1", "r.neg", "r.time", "$2", "$3") +
           ") AS near ON true ORDER BY near.neg, near.time, near.player"},
      {"best_score",
       "SELECT -neg FROM best WHERE board = $1 AND player = $2"},
      // The new best, and the counting tree moved from the old score's buckets to the new one's
      // at every level; a bucket both share is left alone. Counts are taken in one order by every
      // submission, so two never wait for each other's.
      {"best_raise",
       "WITH set AS (INSERT INTO best(board, player, neg, time, run) VALUES($1, $2, -$3::BIGINT, "
       "$4, $5) ON CONFLICT(board, player) DO UPDATE SET neg = excluded.neg, time = excluded.time, "
       "run = excluded.run) "
       "INSERT INTO score_count(board, level, bucket, count) "
       "SELECT $1, level, bucket, SUM(delta) FROM ("
       "  SELECT level, $3::BIGINT >> (8 * level) AS bucket, 1 AS delta FROM generate_series(0, 7) AS level"
       "  UNION ALL"
       "  SELECT level, $7::BIGINT >> (8 * level), -1 FROM generate_series(0, 7) AS level WHERE $6"
       ") AS moved GROUP BY level, bucket HAVING SUM(delta) <> 0 ORDER BY level, bucket "
       "ON CONFLICT(board, level, bucket) DO UPDATE SET count = score_count.count + excluded.count"},
  };

  std::string url_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  std::atomic<int64_t> lastSweep_{0};
};

}  // namespace

std::unique_ptr<Storage> openPostgres(const std::string& url) {
  return std::make_unique<PgStorage>(url);
}

}  // namespace numbrook::server
