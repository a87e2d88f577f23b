#pragma once
// What the server keeps, behind one interface: SQLite in a file, or a shared database. Every
// method is safe to call from several threads at once; nothing is cached between calls, so
// several server processes can share one database.

#include "Crypto.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace numbrook::server {

// The database could not be reached or refused a statement: the request fails, the server stays.
struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PlayerRecord {
  std::string id;
  std::string name;
  Digest secretHash{};
  int64_t created = 0;  // Unix milliseconds
};

struct RunRecord {
  Digest hash{};  // of the canonical run: one game is recorded once, by whoever sends it first
  std::string player;
  bool daily = false;
  std::string day;  // daily runs
  uint64_t seed = 0;
  std::string moves;  // canonical JSON
  int64_t score = 0;
  std::string endState;
  int64_t time = 0;  // Unix milliseconds
};

// A board is "points" or "daily:YYYY-MM-DD".
struct Entry {
  int64_t rank = 0;
  std::string player;
  std::string name;
  int64_t score = 0;
  int64_t time = 0;
};

// A player's place on a board: their entry, up to n entries each side of it (the entry among them,
// best first) and how many are on the board.
struct Standing {
  Entry entry;
  std::vector<Entry> near;
  int64_t total = 0;
};

struct Submitted {
  bool recorded = false;  // false: the same run was recorded before, nothing changed
  int64_t runId = 0;
  std::string owner;  // of the earlier record, when not recorded
};

class Storage {
 public:
  virtual ~Storage() = default;

  virtual bool ping() = 0;
  virtual int schemaVersion() = 0;

  virtual void createPlayer(const PlayerRecord& player) = 0;
  virtual std::optional<PlayerRecord> player(const std::string& id) = 0;
  virtual void rename(const std::string& id, const std::string& name) = 0;

  // Counts n requests against `key` in the window starting at `window`; returns the count so far
  // in that window, these included. Old windows are dropped as time goes on.
  virtual int64_t hit(const std::string& key, int64_t window, int64_t n = 1) = 0;

  // Records the run and raises the player's best on its boards, all or nothing.
  virtual Submitted submit(const RunRecord& run) = 0;
  virtual int64_t runCount() = 0;

  // Ranked best first: higher score, then the earlier time, then the player id.
  virtual std::vector<Entry> top(const std::string& board, int64_t offset, int64_t limit) = 0;
  virtual int64_t boardSize(const std::string& board) = 0;
  virtual std::optional<Entry> rankOf(const std::string& board, const std::string& player) = 0;
  // Up to n entries just above and n just below the given one, best first, the entry included.
  virtual std::vector<Entry> around(const std::string& board, const Entry& entry, int64_t n) = 0;
  // The three above at once; a shared database answers it in one statement.
  virtual std::optional<Standing> standing(const std::string& board, const std::string& player,
                                           int64_t n) {
    auto e = rankOf(board, player);
    if (!e) return std::nullopt;
    return Standing{*e, around(board, *e, n), boardSize(board)};
  }
};

// "sqlite:PATH" or a PostgreSQL connection string; throws StorageError when it cannot open it.
std::unique_ptr<Storage> openStorage(const std::string& url);
// The database's address as the log and errors show it: a password in it is written "***".
std::string shownDatabase(const std::string& url);
std::unique_ptr<Storage> openSqlite(const std::string& path);
// Built when libpqxx is found (NUMBROOK_SERVER_POSTGRES).
std::unique_ptr<Storage> openPostgres(const std::string& url);

}  // namespace numbrook::server
