#include "RateLimiter.hpp"
#include "ServerFixture.hpp"

#include <algorithm>
#include <random>
#include <sqlite3.h>

namespace numbrook::server::test {
namespace {

RunRecord runOf(const std::string& player, int64_t score, int64_t time, int n) {
  RunRecord r;
  r.hash = sha256(player + "/" + std::to_string(n));
  r.player = player;
  r.seed = uint64_t(n);
  r.moves = "[]";
  r.score = score;
  r.time = time;
  return r;
}

std::string idOf(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%032x", i);
  return buf;
}

// Statements straight to the database under test, past the storage.
void sql(const std::string& path, const char* statements) {
  if (const char* pg = std::getenv("NUMBROOK_TEST_POSTGRES"); pg && *pg) {
#ifdef NUMBROOK_SERVER_POSTGRES
    pqxx::connection c(pg);
    pqxx::nontransaction w(c);
    w.exec(statements);
#endif
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(ServerStorage, TheSchemaIsMigratedForwardOnlyKeepingWhatIsThere) {
  TempDir dir;
  const std::string path = (dir.path / "b.db").string();
  {
    auto s = testStore(path);
    EXPECT_EQ(s->schemaVersion(), 2);
    for (int i = 0; i < 4; ++i) {
      s->createPlayer({idOf(i), "Amber Otter 1", sha256("x"), 1});
      ASSERT_TRUE(s->submit(runOf(idOf(i), 100 * i + 300, i, i)).recorded);
    }
  }
  {
    auto s = testStore(path, false);  // opened again: nothing is created twice, nothing lost
    EXPECT_EQ(s->schemaVersion(), 2);
    EXPECT_TRUE(s->player(idOf(1)));
  }
  // A database of version 1, without the score counts, gains them from its records.
  sql(path, "DROP TABLE score_count; UPDATE schema_version SET version = 1");
  {
    auto s = testStore(path, false);
    EXPECT_EQ(s->schemaVersion(), 2);
    EXPECT_EQ(s->boardSize("points"), 4);
    EXPECT_EQ(s->rankOf("points", idOf(1))->rank, 3);
  }
  sql(path, "UPDATE schema_version SET version = 99");
  EXPECT_THROW(testStore(path, false), StorageError);
  EXPECT_THROW(openStorage("mysql://nowhere"), StorageError);
  EXPECT_THROW(openStorage("sqlite:" + (dir.path / "no" / "such" / "dir.db").string()), StorageError);
}

TEST(ServerStorage, ARunIsRecordedOnceAndOnlyABetterOneRaisesTheBest) {
  TempDir dir;
  auto s = testStore((dir.path / "b.db").string());
  s->createPlayer({idOf(1), "A", sha256("a"), 1});
  s->createPlayer({idOf(2), "B", sha256("b"), 1});
  RunRecord first = runOf(idOf(1), 50, 10, 1);
  first.daily = true;
  first.day = "2026-12-16";
  const Submitted one = s->submit(first);
  EXPECT_TRUE(one.recorded);

  RunRecord copy = first;
  copy.player = idOf(2);
  const Submitted again = s->submit(copy);
  EXPECT_FALSE(again.recorded);
  EXPECT_EQ(again.owner, idOf(1));
  EXPECT_EQ(again.runId, one.runId);
  EXPECT_FALSE(s->rankOf("points", idOf(2)));

  EXPECT_TRUE(s->submit(runOf(idOf(1), 40, 20, 2)).recorded);  // worse
  EXPECT_TRUE(s->submit(runOf(idOf(1), 50, 30, 3)).recorded);  // a tie keeps the earlier
  auto e = s->rankOf("points", idOf(1));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->score, 50);
  EXPECT_EQ(e->time, 10);
  EXPECT_TRUE(s->submit(runOf(idOf(1), 70, 40, 4)).recorded);
  EXPECT_EQ(s->rankOf("points", idOf(1))->score, 70);
  EXPECT_EQ(s->rankOf("daily:2026-12-16", idOf(1))->score, 50);  // a points run stays off it
  EXPECT_EQ(s->runCount(), 4);
}

// Ranks, pages and neighbours agree with a plain sort of the same records.
TEST(ServerStorage, RanksAndNeighboursMatchASortedList) {
  TempDir dir;
  auto s = testStore((dir.path / "b.db").string());
  std::mt19937 gen(7);
  struct Row {
    std::string id;
    int64_t score, time;
  };
  std::vector<Row> rows;
  // Many ties, and scores far apart and below zero, so that every level of the counts is used.
  auto score = [&](int i) {
    return int64_t(gen() % 40) * (i % 3 ? 1 : 100003) - (i % 7 ? 0 : 70000) + (i % 11 ? 0 : 1ll << 40);
  };
  for (int i = 0; i < 300; ++i) {
    const Row r{idOf(i * 7919 % 1000), score(i), int64_t(gen() % 5)};
    s->createPlayer({r.id, "P", sha256(r.id), 1});
    ASSERT_TRUE(s->submit(runOf(r.id, r.score, r.time, i)).recorded);
    rows.push_back(r);
  }
  // Some players do better later, some worse.
  for (int i = 0; i < 300; i += 4) {
    const int64_t next = score(i + 1) + (i % 8 ? 0 : 300);
    ASSERT_TRUE(s->submit(runOf(rows[size_t(i)].id, next, 9, 1000 + i)).recorded);
    if (next > rows[size_t(i)].score) rows[size_t(i)] = {rows[size_t(i)].id, next, 9};
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(b.score, a.time, a.id) < std::tie(a.score, b.time, b.id);
  });
  EXPECT_EQ(s->boardSize("points"), 300);
  const auto top = s->top("points", 100, 50);
  ASSERT_EQ(top.size(), 50u);
  for (size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ(top[i].player, rows[100 + i].id);
    EXPECT_EQ(top[i].rank, int64_t(101 + i));
  }
  for (size_t i : {size_t(0), size_t(1), size_t(150), size_t(298), size_t(299)}) {
    SCOPED_TRACE(i);
    const auto e = s->rankOf("points", rows[i].id);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->rank, int64_t(i + 1));
    const auto near = s->around("points", *e, 3);
    const size_t lo = i < 3 ? 0 : i - 3, hi = std::min<size_t>(299, i + 3);
    ASSERT_EQ(near.size(), hi - lo + 1);
    for (size_t k = 0; k < near.size(); ++k) {
      EXPECT_EQ(near[k].player, rows[lo + k].id);
      EXPECT_EQ(near[k].rank, int64_t(lo + k + 1));
    }
    // The same three at once.
    for (const int64_t n : {0, 3}) {
      const auto st = s->standing("points", rows[i].id, n);
      ASSERT_TRUE(st);
      EXPECT_EQ(st->total, 300);
      EXPECT_EQ(st->entry.rank, e->rank);
      EXPECT_EQ(st->entry.score, e->score);
      EXPECT_EQ(st->entry.name, "P");
      const size_t from = n ? lo : i, to = n ? hi : i;
      ASSERT_EQ(st->near.size(), to - from + 1);
      for (size_t k = 0; k < st->near.size(); ++k) {
        EXPECT_EQ(st->near[k].player, rows[from + k].id);
        EXPECT_EQ(st->near[k].rank, int64_t(from + k + 1));
        EXPECT_EQ(st->near[k].score, rows[from + k].score);
      }
    }
  }
  EXPECT_FALSE(s->standing("points", idOf(1001), 3));
  EXPECT_FALSE(s->standing("daily:2026-12-16", rows[0].id, 3));
}

TEST(ServerStorage, RequestCountsAreKeptPerKeyAndWindow) {
  TempDir dir;
  const std::string path = (dir.path / "b.db").string();
  auto a = testStore(path), b = testStore(path, false);
  EXPECT_EQ(a->hit("k", 100), 1);
  EXPECT_EQ(b->hit("k", 100), 2);
  EXPECT_EQ(a->hit("j", 100), 1);
  EXPECT_EQ(b->hit("k", 101), 1);
  EXPECT_EQ(a->hit("k", 101), 2);
  EXPECT_EQ(a->hit("k", 101, 5), 7);  // a claim of several at once
}

// Two servers' limiters on one database, each with requests from several threads at once: together
// they admit exactly the limit, whether they claim one request at a time or in batches.
TEST(ServerStorage, LimitersOnOneDatabaseAdmitExactlyTheLimitBetweenThem) {
  TempDir dir;
  const std::string path = (dir.path / "b.db").string();
  auto a = testStore(path), b = testStore(path, false);
  RateLimiter la(*a), lb(*b);
  for (const int64_t limit : {1, 3, 10, 120, 600, 2000}) {
    const std::string key = "addr:" + std::to_string(limit);
    std::atomic<int64_t> admitted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&, t] {
        RateLimiter& l = t % 2 ? lb : la;
        for (int64_t i = 0; i < limit / 2 + 40; ++i)
          if (l.admit(key, limit, 7)) ++admitted;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(admitted.load(), limit) << key;
    EXPECT_FALSE(la.admit(key, limit, 7)) << key;
    EXPECT_TRUE(lb.admit(key, limit, 8)) << key << ": a new window starts again";
  }
}

TEST(ServerStorage, ADatabasePasswordIsNeverShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"sqlite:/var/lib/board.db", "sqlite:/var/lib/board.db"},
      {"postgresql://board@db.example/numbrook", "postgresql://board@db.example/numbrook"},
      {"postgresql://board:s3cr%40t@db.example:5432/numbrook", "postgresql://board:***@db.example:5432/numbrook"},
      {"postgres://board:p@ss@db/numbrook", "postgres://board:***@db/numbrook"},
      {"postgresql:///numbrook?host=/run/pg&password=hunter2&user=board",
       "postgresql:///numbrook?host=/run/pg&password=***&user=board"},
      {"postgresql://db/numbrook?password=hunter2", "postgresql://db/numbrook?password=***"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(shownDatabase(url), shown) << url;
  try {
    openStorage("mysql://board:hunter2@db/numbrook");
    ADD_FAILURE() << "an unknown database opened";
  } catch (const StorageError& e) {
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace numbrook::server::test
