/*
 * Drives the leaderboard server end to end through its fixture: players are made and then
 * authenticate with a bearer id:secret pair, runs are posted to /v1/runs and scored by a replay,
 * and boards are read back. The tests move the fixture's clock (now, today) to cross day
 * boundaries and rate-limit windows, and they read the store directly to prove that a refused
 * request left nothing behind. rawExchange sends bytes over a bare socket for requests the HTTP
 * client would not form. Tests that check log lines first stop the server and join its thread,
 * then read logLines under logMutex.
 */
#include "ServerFixture.hpp"

#include "Names.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <future>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace numbrook::server::test {
namespace {

// Gets a day's text by going to a time within that day (millisAt) and back (dayOf).
std::string dayText(sys_days d) { return dayOf(millisAt(d)); }

// The seed goes as a decimal string: a numeric seed is refused as malformed (see "a seed as a
// number" below).
json dailyRun(uint64_t seed, const std::string& day, json moves) {
  return {{"seed", std::to_string(seed)}, {"board", "daily"}, {"day", day},
          {"moves", std::move(moves)}};
}

// What the server keeps, summed up: a refused run must change none of it.
struct Recorded {
  // Total runs, players on the points board, and players on today's daily board, as the snapshot
  // lambda in the refusal test fills them.
  int64_t runs, points, daily;
  // Defaulted equality lets EXPECT_EQ compare a snapshot taken before with one taken after.
  bool operator==(const Recorded&) const = default;
};

// Sends bytes as they are on a new connection to 127.0.0.1:port and returns the answer, read up
// to its Content-Length (or until the server closes, or 10 s pass): for requests no well-behaved
// client would make.
std::string rawExchange(int port, const std::string& request) {
  // An empty answer means no exchange took place; the log test checks for exactly that.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Without a receive timeout, a server that never answers would hang the test in recv.
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
    char buf[4096];
    // The loop ends on close (0), on an error, or when the timeout fires (-1).
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
      out.append(buf, size_t(n));
      // Stops once the whole body is in. For example, a header end at 100 and "Content-Length: 20"
      // stop the loop at 124 bytes. stoul reads the digits after the 16-character header name and
      // stops at the CR. With no such header, length is npos, and reading goes on until the server
      // closes.
      const size_t end = out.find("\r\n\r\n"), length = out.find("Content-Length: ");
      if (end != std::string::npos && length < end &&
          out.size() >= end + 4 + std::stoul(out.substr(length + 16)))
        break;
    }
  }
  // Reached on every path once the socket exists, whether or not connect and send worked.
  close(fd);
  return out;
}

TEST_F(ServerTest, PlayersGetAnIdASecretAndAGeneratedNameTheyCanReroll) {
  start();
  const Player p = newPlayer();
  // The id is 32 characters and the secret 64; a 32-character id of one letter is used later as a
  // well-formed stranger.
  EXPECT_EQ(p.id.size(), 32u);
  EXPECT_EQ(p.secret.size(), 64u);
  EXPECT_TRUE(isGeneratedName(p.name)) << p.name;
  // Only a digest of the secret is kept.
  const auto rec = store->player(p.id);
  ASSERT_TRUE(rec);
  // The record holds a digest, and it must equal sha256 of the secret the player was given.
  EXPECT_TRUE(sameDigest(rec->secretHash, sha256(p.secret)));

  Answer me = get("/v1/players/me", p.auth());
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body["name"], p.name);
  // The scheme's name is case-insensitive, the id and secret are not.
  EXPECT_EQ(get("/v1/players/me", {{"Authorization", "bearer " + p.id + ":" + p.secret}}).status, 200);
  std::string upper = p.secret;
  for (char& ch : upper) ch = char(std::toupper(ch));
  // If the secret has no lowercase letters, upper-casing leaves it the same, and the 401 check
  // would test nothing, so it is skipped.
  if (upper != p.secret) {
    EXPECT_EQ(get("/v1/players/me", {{"Authorization", "Bearer " + p.id + ":" + upper}}).status, 401);
  }

  std::set<std::string> names{p.name};
  // Three rerolls: each new name must be generated, and it must be the one /me returns from then
  // on.
  for (int i = 0; i < 3; ++i) {
    const Answer r = post("/v1/players/me/name", "", p.auth());
    ASSERT_EQ(r.status, 200);
    const std::string name = r.body["name"];
    EXPECT_TRUE(isGeneratedName(name)) << name;
    EXPECT_EQ(get("/v1/players/me", p.auth()).body["name"], name);
    names.insert(name);
  }
  // The test asks only for more than one distinct name across the four, because random draws may
  // repeat.
  EXPECT_GT(names.size(), 1u);
  EXPECT_NE(newPlayer().id, p.id);
}

TEST_F(ServerTest, ARunIsRecordedWithTheScoreItsReplayComputes) {
  start();
  const Player p = newPlayer();
  const Answer a = submit(p, pointsRun(3, placements(4)));
  ASSERT_EQ(a.status, 201) << a.body;
  // Each place in the fake replay scores 10 + seed % 7: seed 3 gives 13 a place, and 4 places give
  // 52.
  EXPECT_EQ(a.body["score"], 4 * (10 + 3));
  EXPECT_EQ(a.body["points"]["rank"], 1);
  // A claimed score that agrees is accepted; the record is the replay's all the same.
  json claimed = pointsRun(4, placements(2));
  claimed["score"] = 2 * (10 + 4);
  EXPECT_EQ(submit(p, claimed).status, 201);
  EXPECT_EQ(store->runCount(), 2);
  // The second run scores 2 * 14 = 28, so the board keeps the player's best of 52.
  EXPECT_EQ(get("/v1/boards/points").body["entries"][0]["score"], 52);
  // Sent again, as after an answer lost on the way: its sender learns it is safe, another
  // player only that it is taken.
  const Answer again = submit(p, pointsRun(3, placements(4)));
  EXPECT_EQ(again.status, 409);
  // The resend returns the id of the run already stored, so the sender can tell its first attempt
  // landed.
  EXPECT_EQ(again.body["run"], a.body["run"]);
  const Answer copied = submit(newPlayer(), pointsRun(3, placements(4)));
  EXPECT_EQ(copied.status, 409);
  EXPECT_FALSE(copied.body.contains("run"));
}

TEST_F(ServerTest, ForgedAndBrokenSubmissionsAreRefusedAndRecordNothing) {
  Config c = config();
  // The limits are set so that the 20000-space body and the 501 flips each go just past them.
  c.maxBody = 16 * 1024;
  c.maxMoves = 500;
  start(c);
  const Player owner = newPlayer();
  const Player other = newPlayer();
  const std::string day = dayText(today);
  // The "test secret" matches the fixture's daily secret; the daily-seed test checks it against
  // /v1/daily.
  const uint64_t todaySeed = dailySeed("test secret", day);
  const uint64_t yesterdaySeed = dailySeed("test secret", dayText(today - days(1)));
  // Three days back is closed, and tomorrow is not open yet.
  const std::string old = dayText(today - days(3));
  const std::string next = dayText(today + days(1));

  // Recorded first: the copies below must not be.
  const json played = dailyRun(todaySeed, day, placements(5));
  // Stored before the cases run, so that resending these exact runs must meet a 409 rather than a
  // 201.
  ASSERT_EQ(submit(owner, played).status, 201);
  const json pointsPlayed = pointsRun(11, placements(6));
  ASSERT_EQ(submit(owner, pointsPlayed).status, 201);

  // run is taken by value, so each case edits its own copy of the base run.
  auto with = [](json run, const char* key, json value) {
    run[key] = std::move(value);
    return run;
  };
  json changed = pointsRun(12, placements(6));
  changed["moves"][2] = {{"t", "clear"}, {"col", 5}, {"row", 5}};  // a clear of an empty cell
  json overTaken = pointsRun(12, placements(6));
  overTaken["moves"][3] = {{"t", "place"}, {"piece", "v"}, {"col", 0}, {"row", 0}};
  json pastEnd = pointsRun(13, placements(20));  // 21 moves with the flip
  json neverInTray = pointsRun(12, placements(3));
  neverInTray["moves"][0]["piece"] = "x";
  json extraField = pointsRun(12, placements(3));
  extraField["moves"][0]["score"] = 100;
  json manyMoves = pointsRun(12, json::array());
  // One flip more than maxMoves.
  for (int i = 0; i < 501; ++i) manyMoves["moves"].push_back({{"t", "flip"}});
  // The same moves as pointsPlayed, pretty-printed and with the keys in another order, so a
  // duplicate must be found from the content, not from the raw bytes.
  std::string reordered =
      R"({ "moves": )" + pointsPlayed["moves"].dump(2) + R"(, "board": "points", "seed": "11" })";

  struct Case {
    const char* name;
    std::string body;
    // When null, the case's own headers are sent in place of the player's.
    const Player* as;
    httplib::Headers headers;  // instead of the player's, when set
    int status;
    const char* error;
  };
  // In "the same run on the other board", the points run reuses the daily run's seed and moves and
  // is still a duplicate, so the board is not part of what makes a run the same.
  const Case cases[] = {
      {"score edited", with(pointsRun(12, placements(3)), "score", 3 * 15 + 1).dump(), &owner, {}, 422, "score_mismatch"},
      {"one move changed", changed.dump(), &owner, {}, 422, "illegal_run"},
      {"a place on a filled cell", overTaken.dump(), &owner, {}, 422, "illegal_run"},
      {"a move after game over", pastEnd.dump(), &owner, {}, 422, "illegal_run"},
      {"a piece never in the tray", neverInTray.dump(), &owner, {}, 400, "malformed"},
      {"the same run twice", played.dump(), &owner, {}, 409, "duplicate_run"},
      {"the same run, keys reordered", reordered, &owner, {}, 409, "duplicate_run"},
      {"another player's run", pointsPlayed.dump(), &other, {}, 409, "duplicate_run"},
      {"the same run on the other board", pointsRun(todaySeed, placements(5)).dump(), &owner, {}, 409, "duplicate_run"},
      {"another player's secret", pointsRun(12, placements(3)).dump(), nullptr,
       {{"Authorization", "Bearer " + owner.id + ":" + other.secret}}, 401, "unauthorized"},
      {"an unknown player", pointsRun(12, placements(3)).dump(), nullptr,
       {{"Authorization", "Bearer " + std::string(32, 'a') + ":" + owner.secret}}, 401, "unauthorized"},
      {"no credentials", pointsRun(12, placements(3)).dump(), nullptr, {{"X-None", "1"}}, 401, "unauthorized"},
      {"credentials in another form", pointsRun(12, placements(3)).dump(), nullptr,
       {{"Authorization", "Basic " + owner.id + ":" + owner.secret}}, 401, "unauthorized"},
      {"another day's seed", dailyRun(yesterdaySeed, day, placements(3)).dump(), &owner, {}, 422, "wrong_seed"},
      {"a chosen seed on the daily board", dailyRun(12, day, placements(3)).dump(), &owner, {}, 422, "wrong_seed"},
      {"a closed day", dailyRun(dailySeed("test secret", old), old, placements(3)).dump(), &owner, {}, 422, "day_closed"},
      {"a day to come", dailyRun(dailySeed("test secret", next), next, placements(3)).dump(), &owner, {}, 422, "day_closed"},
      {"a day that does not exist", dailyRun(1, "2026-02-30", placements(3)).dump(), &owner, {}, 400, "malformed"},
      {"a day on the points board", with(pointsRun(12, placements(3)), "day", day).dump(), &owner, {}, 400, "malformed"},
      {"a huge body", pointsRun(12, placements(3)).dump() + std::string(20000, ' '), &owner, {}, 413, "too_large"},
      {"too many moves", manyMoves.dump(), &owner, {}, 413, "too_many_moves"},
      {"not JSON", "{\"seed\": \"12\", \"moves\": [", &owner, {}, 400, "malformed"},
      {"an empty body", "", &owner, {}, 400, "malformed"},
      {"an array", "[1, 2, 3]", &owner, {}, 400, "malformed"},
      {"deep nesting", std::string(8000, '[') + std::string(8000, ']'), &owner, {}, 400, "malformed"},
      {"a seed as a number", with(pointsRun(12, placements(3)), "seed", 12).dump(), &owner, {}, 400, "malformed"},
      {"a negative seed", with(pointsRun(12, placements(3)), "seed", "-12").dump(), &owner, {}, 400, "malformed"},
      {"a seed over 64 bits", with(pointsRun(12, placements(3)), "seed", "18446744073709551616").dump(), &owner, {}, 400, "malformed"},
      {"a seed with a leading zero", with(pointsRun(12, placements(3)), "seed", "012").dump(), &owner, {}, 400, "malformed"},
      {"an unknown board", with(pointsRun(12, placements(3)), "board", "weekly").dump(), &owner, {}, 400, "malformed"},
      {"an unknown field", with(pointsRun(12, placements(3)), "name", "Admin").dump(), &owner, {}, 400, "malformed"},
      {"a move with a field too many", extraField.dump(), &owner, {}, 400, "malformed"},
      {"a negative cell", R"({"seed":"12","board":"points","moves":[{"t":"clear","col":-1,"row":0}]})", &owner, {}, 400, "malformed"},
      {"a fractional cell", R"({"seed":"12","board":"points","moves":[{"t":"clear","col":1.5,"row":0}]})", &owner, {}, 400, "malformed"},
      {"a score that is not whole", with(pointsRun(12, placements(3)), "score", 45.5).dump(), &owner, {}, 400, "malformed"},
      {"bad UTF-8", "{\"seed\":\"12\",\"board\":\"points\",\"moves\":[],\"x\":\"\xff\xfe\"}", &owner, {}, 400, "bad_utf8"},
      {"an overlong UTF-8 form", "{\"seed\":\"12\",\"board\":\"p\xc0\xafints\",\"moves\":[]}", &owner, {}, 400, "bad_utf8"},
      {"a lone surrogate", R"({"seed":"12","board":"points\ud800","moves":[]})", &owner, {}, 400, "malformed"},
  };

  // Taken before the loop and after each case; every refusal must leave all three counts as they
  // were.
  auto recorded = [&] {
    return Recorded{store->runCount(), store->boardSize("points"), store->boardSize("daily:" + day)};
  };
  const Recorded before = recorded();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases with a player send that player's credentials; the others send exactly the headers they
    // list.
    const httplib::Headers h = c.as ? c.as->auth() : c.headers;
    const Answer a = post("/v1/runs", c.body, h);
    EXPECT_EQ(a.status, c.status) << a.body;
    EXPECT_EQ(a.error(), c.error) << a.body;
    EXPECT_EQ(recorded(), before);
  }
  // Nothing of the refused runs reached the other player's standing either.
  EXPECT_EQ(get("/v1/boards/points/players/" + other.id).status, 404);

  // The day's own seed, on the day and just after midnight, is taken.
  EXPECT_EQ(submit(other, dailyRun(todaySeed, day, placements(2))).status, 201);
  // Half past midnight the next day still accepts the previous day's run. At 02:00 the same
  // submission is refused, so a grace period after midnight ends somewhere between the two.
  now = millisAt(today + days(1), hours(0)) + 30 * 60 * 1000;
  EXPECT_EQ(submit(other, dailyRun(todaySeed, day, placements(3))).status, 201);
  now = millisAt(today + days(1), hours(2));
  EXPECT_EQ(submit(other, dailyRun(todaySeed, day, placements(4))).error(), "day_closed");
}

TEST_F(ServerTest, TheDailySeedComesFromTheDateAndTheSecret) {
  start();
  const Answer a = get("/v1/daily");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body["day"], "2026-12-16");
  EXPECT_EQ(a.body["seed"], std::to_string(dailySeed("test secret", "2026-12-16")));
  // The seed must change with the day and with the secret.
  EXPECT_NE(dailySeed("test secret", "2026-12-16"), dailySeed("test secret", "2026-12-17"));
  EXPECT_NE(dailySeed("test secret", "2026-12-16"), dailySeed("other secret", "2026-12-16"));
  // At the next midnight, /v1/daily moves on to the next day.
  now = millisAt(today + days(1), hours(0));
  EXPECT_EQ(get("/v1/daily").body["day"], "2026-12-17");
}

TEST_F(ServerTest, WithoutASecretThereIsNoDailyBoard) {
  Config c = config();
  // An empty secret turns the daily board off for both reading and submitting.
  c.dailySecret.clear();
  start(c);
  const Player p = newPlayer();
  EXPECT_EQ(get("/v1/daily").error(), "daily_unavailable");
  EXPECT_EQ(submit(p, dailyRun(1, "2026-12-16", placements(2))).error(), "daily_unavailable");
  // The refused daily run must not be stored either.
  EXPECT_EQ(store->runCount(), 0);
}

TEST_F(ServerTest, BoardsRankEachPlayersBestThenTheEarlierRun) {
  start();
  // Scores (seed 0 scores 10 a place): a 30, b 50, c 50 later than b, d 20, e 40.
  std::vector<Player> p;
  const int places[] = {3, 5, 5, 2, 4};
  for (int i = 0; i < 5; ++i) {
    p.push_back(newPlayer());
    // A second between runs gives c a later time than b, so b ranks first when both score 50.
    now += 1000;
    // Seeds 0, 7, 14, 21 and 28 are all multiples of 7, so each scores 10 a place.
    ASSERT_EQ(submit(p[i], pointsRun(0 + 7 * uint64_t(i), placements(places[i]))).status, 201);
  }
  // A worse run later changes nothing; a better one raises d to 60.
  now += 1000;
  // Seed 700 with 1 place scores 10, below a's 30. Seed 7000 with 6 places scores 60, above d's
  // 20.
  ASSERT_EQ(submit(p[0], pointsRun(700, placements(1))).status, 201);
  ASSERT_EQ(submit(p[3], pointsRun(7000, placements(6))).status, 201);

  const Answer top = get("/v1/boards/points?limit=3");
  ASSERT_EQ(top.status, 200);
  // total counts players, not runs: 7 runs were stored, but there are 5 players.
  EXPECT_EQ(top.body["total"], 5);
  ASSERT_EQ(top.body["entries"].size(), 3u);
  const std::string order[] = {p[3].id, p[1].id, p[2].id, p[4].id, p[0].id};
  const int scores[] = {60, 50, 50, 40, 30};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(top.body["entries"][size_t(i)]["player"], order[i]);
    EXPECT_EQ(top.body["entries"][size_t(i)]["rank"], i + 1);
    EXPECT_EQ(top.body["entries"][size_t(i)]["score"], scores[i]);
  }
  EXPECT_EQ(top.body["entries"][0]["name"], p[3].name);
  // An offset of 3 with a limit of 3 leaves ranks 4 and 5, so only two entries come back.
  const Answer page = get("/v1/boards/points?limit=3&offset=3");
  ASSERT_EQ(page.body["entries"].size(), 2u);
  EXPECT_EQ(page.body["entries"][1]["player"], p[0].id);
  EXPECT_EQ(page.body["entries"][1]["rank"], 5);

  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // around=1 shows the player with one neighbour on each side. For rank 3, that is ranks 2, 3
    // and 4; at rank 1 or 5 one side is cut off, so two entries come back.
    const Answer s = get("/v1/boards/points/players/" + order[i] + "?around=1");
    ASSERT_EQ(s.status, 200);
    EXPECT_EQ(s.body["player"]["rank"], i + 1);
    EXPECT_EQ(s.body["player"]["score"], scores[i]);
    const auto& e = s.body["entries"];
    ASSERT_EQ(e.size(), size_t(i == 0 || i == 4 ? 2 : 3));
    for (size_t k = 0; k < e.size(); ++k) {
      const int rank = std::max(1, i) + int(k);  // the first shown is one above, or the top
      EXPECT_EQ(e[k]["rank"], rank);
      EXPECT_EQ(e[k]["player"], order[rank - 1]);
    }
  }
  // /players/me resolves to the caller, but only when the caller sends credentials.
  EXPECT_EQ(get("/v1/boards/points/players/me", p[4].auth()).body["player"]["rank"], 4);
  EXPECT_EQ(get("/v1/boards/points/players/me").status, 401);
  // A well-formed id with no runs is not_ranked, while an id of the wrong form is not_found.
  EXPECT_EQ(get("/v1/boards/points/players/" + std::string(32, 'b')).error(), "not_ranked");
  EXPECT_EQ(get("/v1/boards/points/players/nobody").error(), "not_found");
  // limit must lie between 1 and 100, and offset must be a number.
  EXPECT_EQ(get("/v1/boards/points?limit=0").error(), "bad_query");
  EXPECT_EQ(get("/v1/boards/points?limit=101").error(), "bad_query");
  EXPECT_EQ(get("/v1/boards/points?offset=x").error(), "bad_query");
}

// Submissions side by side: one run is recorded once whoever races for it, and every player's
// best and the board's counts end where the same runs sent one by one would leave them.
TEST_F(ServerTest, SubmissionsSideBySideRecordEachRunOnce) {
  start();
  std::vector<Player> players;
  // Eight threads share four players, so threads t and t + 4 submit as the same player.
  for (int i = 0; i < 4; ++i) players.push_back(newPlayer());
  const json contested = pointsRun(99, placements(7));
  // Atomic because all eight threads add to the counts.
  std::atomic<int> recorded{0}, duplicates{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      const Player& p = players[size_t(t % 4)];
      if (submit(p, contested).status == 201) ++recorded;
      else ++duplicates;
      // Each thread's own runs: player t % 4, scores 10 to 60 (seed 7k scores 10 a place).
      for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(submit(p, pointsRun(7 * uint64_t(100 * t + k), placements(k))).status, 201);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(recorded, 1);
  EXPECT_EQ(duplicates, 7);
  // The contested run once, plus 8 threads × 6 runs.
  EXPECT_EQ(store->runCount(), 1 + 8 * 6);
  const Answer board = get("/v1/boards/points?limit=10");
  EXPECT_EQ(board.body["total"], 4);
  ASSERT_EQ(board.body["entries"].size(), 4u);
  // 7 places on seed 99 score 7 * (10 + 99 % 7) = 77 for its one owner; 60 for the others.
  EXPECT_EQ(board.body["entries"][0]["score"], 77);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(board.body["entries"][i]["score"], 60);
  for (size_t i = 0; i < 4; ++i) {
    const std::string id = board.body["entries"][i]["player"];
    // The standing endpoint must agree with the board's order after the race.
    EXPECT_EQ(get("/v1/boards/points/players/" + id + "?around=0").body["player"]["rank"], i + 1);
  }
}

TEST_F(ServerTest, DailyBoardsKeepEachDayApartAndStayReadable) {
  start();
  const Player a = newPlayer(), b = newPlayer();
  const std::string d1 = dayText(today);
  ASSERT_EQ(submit(a, dailyRun(dailySeed("test secret", d1), d1, placements(2))).status, 201);
  // The clock moves to the next day, so d2 is the current day and d1 is in the past.
  now = millisAt(today + days(1));
  const std::string d2 = dayText(today + days(1));
  const uint64_t s2 = dailySeed("test secret", d2);
  ASSERT_EQ(submit(b, dailyRun(s2, d2, placements(3))).status, 201);
  // a's 10 comes in below b's 30 on d2's board.
  ASSERT_EQ(submit(a, dailyRun(s2, d2, placements(1))).status, 201);

  const Answer past = get("/v1/boards/daily/" + d1);
  ASSERT_EQ(past.status, 200);
  EXPECT_EQ(past.body["day"], d1);
  ASSERT_EQ(past.body["entries"].size(), 1u);
  EXPECT_EQ(past.body["entries"][0]["player"], a.id);

  // "today" resolves to the current day, not to the day of the first run.
  const Answer current = get("/v1/boards/daily/today");
  EXPECT_EQ(current.body["day"], d2);
  ASSERT_EQ(current.body["entries"].size(), 2u);
  EXPECT_EQ(current.body["entries"][0]["player"], b.id);
  EXPECT_EQ(get("/v1/boards/daily/" + d2 + "/players/me", a.auth()).body["player"]["rank"], 2);
  EXPECT_EQ(get("/v1/boards/daily/" + d1 + "/players/" + b.id).error(), "not_ranked");
  // Only a real date or "today" names a day.
  EXPECT_EQ(get("/v1/boards/daily/yesterday").error(), "bad_day");
  // Daily runs count on the points board too.
  EXPECT_EQ(get("/v1/boards/points").body["total"], 2);
}

TEST_F(ServerTest, RequestLimitsAreCountedInTheDatabaseAcrossServers) {
  Config c = config();
  c.perAddress = 6;
  c.perPlayer = 3;
  start(c);
  // A second server process over the same file: the counts are shared.
  auto otherStore = testStore(dbPath(), false);
  Server other(c, std::move(otherStore), fakeReplay);
  ASSERT_TRUE(other.bind());
  // Runs on its own thread; it is stopped and joined before the test ends.
  std::thread otherThread([&] { other.run(); });
  httplib::Client second("127.0.0.1", other.port());

  const Player p = newPlayer();                                    // 1 for the address
  EXPECT_EQ(get("/v1/players/me", p.auth()).status, 200);          // 2, player 1
  EXPECT_EQ(second.Get("/v1/players/me", p.auth())->status, 200);  // 3, player 2
  EXPECT_EQ(get("/v1/players/me", p.auth()).status, 200);          // 4, player 3
  const Answer limited = answer(second.Get("/v1/players/me", p.auth()));  // 5, player 4
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.error(), "rate_limited");
  // The clock is at 12:00:00 sharp: the whole minute is left.
  ASSERT_TRUE(limited.headers.count("Retry-After"));
  // The Retry-After value is the seconds left in the current window, which is 60 with the clock at
  // the very start of a minute.
  EXPECT_EQ(limited.headers.find("Retry-After")->second, "60");
  // This is the address's sixth request, still within its limit of 6, even though the player's
  // requests were refused. The refused request before it counted for the address too.
  EXPECT_EQ(get("/v1/boards/points").status, 200);          // 6
  const Answer address = answer(second.Get("/v1/boards/points"));  // 7
  EXPECT_EQ(address.status, 429);
  EXPECT_TRUE(address.headers.count("Retry-After"));
  // Health and metrics are not counted.
  EXPECT_EQ(client().Get("/health")->status, 200);

  // A new window clears the player's count, so the same call succeeds again.
  now += 60 * 1000;  // the next window
  EXPECT_EQ(get("/v1/players/me", p.auth()).status, 200);
  other.stop();
  otherThread.join();
}

TEST_F(ServerTest, MakingPlayersHasALimitOfItsOwn) {
  Config c = config();
  c.newPlayersPerAddress = 2;
  start(c);
  newPlayer();
  const Player p = newPlayer();
  // The third player made from the same address goes past the limit of 2.
  const Answer third = post("/v1/players", "");
  EXPECT_EQ(third.status, 429);
  EXPECT_EQ(third.error(), "rate_limited");
  EXPECT_TRUE(third.headers.count("Retry-After"));
  // Only making players is limited; this player's other calls still pass.
  EXPECT_EQ(get("/v1/players/me", p.auth()).status, 200);  // other requests go on
  // In the next window, making a player works again.
  now += 60 * 1000;
  EXPECT_EQ(post("/v1/players", "").status, 201);
}

TEST_F(ServerTest, CrossOriginCallsComeOnlyFromConfiguredOrigins) {
  Config c = config();
  c.corsOrigins = {"https://play.example"};
  start(c);
  // Sends a preflight that asks for POST with an authorization header from the given origin.
  auto preflight = [&](const std::string& origin) {
    return client().Options("/v1/runs", {{"Origin", origin},
                                         {"Access-Control-Request-Method", "POST"},
                                         {"Access-Control-Request-Headers", "authorization"}});
  };
  auto ok = preflight("https://play.example");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 204);
  EXPECT_EQ(ok->get_header_value("Access-Control-Allow-Origin"), "https://play.example");
  // The allowed headers must include Authorization, though the request named it in lowercase.
  EXPECT_NE(ok->get_header_value("Access-Control-Allow-Headers").find("Authorization"),
            std::string::npos);
  auto refused = preflight("https://elsewhere.example");
  ASSERT_TRUE(refused);
  // A preflight from an origin that is not configured gets 403 and no allow header.
  EXPECT_EQ(refused->status, 403);
  EXPECT_FALSE(refused->has_header("Access-Control-Allow-Origin"));

  auto board = client().Get("/v1/boards/points", {{"Origin", "https://play.example"}});
  EXPECT_EQ(board->get_header_value("Access-Control-Allow-Origin"), "https://play.example");
  // Ordinary requests from other origins are still served, but they get no allow-origin header.
  auto plain = client().Get("/v1/boards/points", {{"Origin", "https://elsewhere.example"}});
  EXPECT_FALSE(plain->has_header("Access-Control-Allow-Origin"));
}

TEST_F(ServerTest, HealthMetricsAndOneLogLineARequest) {
  start();
  EXPECT_EQ(get("/health").status, 200);
  const Player p = newPlayer();
  ASSERT_EQ(submit(p, pointsRun(1, placements(2))).status, 201);
  // The same run again: a 409 counted under duplicate_run.
  EXPECT_EQ(submit(p, pointsRun(1, placements(2))).status, 409);
  EXPECT_EQ(get("/no/such/path").error(), "not_found");

  // A request is counted once its answer is sent, so the last one's count may follow its answer
  // by a moment: the metrics are read until they hold it, for a few seconds at most.
  const std::vector<std::string> lines = {
      "numbrook_requests_total{status=\"201\"} 2", "numbrook_requests_total{status=\"409\"} 1",
      "numbrook_errors_total{error=\"duplicate_run\"} 1", "numbrook_runs_recorded_total 1",
      "numbrook_replay_seconds_count 2", "numbrook_queue_waiting ", "numbrook_queue_active "};
  auto holdsAll = [&](const std::string& body) {
    return std::all_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return body.find(line) != std::string::npos; });
  };
  auto m = client().Get("/metrics");
  // Counts every /metrics request, since each one also writes a log line that the count below must
  // expect.
  long reads = 1;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       m && !holdsAll(m->body) && std::chrono::steady_clock::now() < until; ++reads)
    m = client().Get("/metrics");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->status, 200);
  for (const std::string& line : lines)
    EXPECT_NE(m->body.find(line), std::string::npos) << line << "\n" << m->body;

  // Stopping and joining before the log is read means every line has been written.
  server->stop();
  thread.join();
  std::lock_guard lock(logMutex);
  // Each line is written once its answer is sent, so their order is not the requests'.
  ASSERT_EQ(logLines.size(), size_t(5 + reads));
  const std::pair<const char*, long> counts[] = {
      {"127.0.0.1 GET /health 200", 1}, {"POST /v1/runs 409", 1}, {"GET /metrics 200", reads}};
  for (const auto& [what, n] : counts) {
    const std::string line = what;
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [&line](const std::string& l) { return l.find(line) != std::string::npos; }),
              n)
        << what;
  }
}

TEST_F(ServerTest, ABodyComesWithItsLengthOrIsNotRead) {
  Config c = config();
  c.maxBody = 1024;
  start(c);
  const Player p = newPlayer();
  const std::string run = pointsRun(7, placements(3)).dump();
  // Frames data as one chunk: its size in hex, CRLF, the data, CRLF.
  auto chunk = [](const std::string& data) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
  };
  // Left open after the headers so each case can add its own framing headers and the blank line.
  const std::string head = "POST /v1/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + p.id +
                           ":" + p.secret + "\r\nContent-Type: application/json\r\nConnection: close\r\n";
  struct Case {
    const char* name;
    std::string request;
    const char* status;
    const char* error;
  };
  const Case cases[] = {
      // The length is not known before the body is read whole, however large it grows: refused
      // from the headers alone, without waiting for a body that may never end.
      {"a chunked body not yet sent", head + "Transfer-Encoding: chunked\r\n\r\n", "411", "length_required"},
      {"a whole run in chunks", head + "Transfer-Encoding: chunked\r\n\r\n" + chunk(run) + "0\r\n\r\n", "411", "length_required"},
      {"a body over the limit by its length", head + "Content-Length: 5000\r\n\r\n" + std::string(5000, ' '), "413", "too_large"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string answer = rawExchange(server->port(), k.request);
    // rfind at position 0 tests whether the answer starts with that status line.
    EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + k.status + " ", 0), 0u) << answer;
    EXPECT_NE(answer.find(std::string("\"error\":\"") + k.error + "\""), std::string::npos) << answer;
  }
  // No case may store the run.
  EXPECT_EQ(store->runCount(), 0);
  // With its length, the same run is taken.
  EXPECT_EQ(post("/v1/runs", run, p.auth()).status, 201);
}

TEST_F(ServerTest, EachRequestWritesOneLogLineWhateverItHolds) {
  Config c = config();
  // With this header set, the logged address comes from the header's value instead of the peer.
  c.realIpHeader = "X-Real-IP";
  start(c);
  struct Case {
    const char* name;
    std::string request;
    std::string logged;  // the fields after the time, as the line shows them
  };
  // Control bytes, backslashes and spaces are logged as \xNN. A path holding a line break and a
  // copy of a log line therefore stays on one line, and every field stays one token.
  const Case cases[] = {
      {"a line break in the path",
       "GET /v1/a%0a2026-12-16T12:00:00.000Z%2010.0.0.9%20POST%20/v1/runs%20201%200.10ms%2099B HTTP/1.1\r\n"
       "Host: x\r\nConnection: close\r\n\r\n",
       "127.0.0.1 GET /v1/a\\x0a2026-12-16T12:00:00.000Z\\x2010.0.0.9\\x20POST\\x20/v1/runs\\x20201\\x200.10ms\\x2099B 404 "},
      {"a backslash and a tab",
       "GET /v1/b%5cx%09y HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "127.0.0.1 GET /v1/b\\x5cx\\x09y 404 "},
      {"an address header with spaces",
       "GET /v1/c HTTP/1.1\r\nHost: x\r\nX-Real-IP: 10.0.0.9 GET /v1/d\r\nConnection: close\r\n\r\n",
       "10.0.0.9\\x20GET\\x20/v1/d GET /v1/c 404 "},
      // httplib refuses it before routing: no address, method or path, and no time of its own.
      {"a path too long to read", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "- - - 414 - "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_FALSE(rawExchange(server->port(), k.request).empty());
  }
  // Each line is written once its answer is sent: the metrics count them all before the stop.
  auto answered = [&] {
    auto m = client().Get("/metrics");
    return m && m->body.find("numbrook_requests_total{status=\"414\"} 1") != std::string::npos &&
           m->body.find("numbrook_requests_total{status=\"404\"} 3") != std::string::npos;
  };
  // Polls for up to 5 s, with nothing in the body.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       !answered() && std::chrono::steady_clock::now() < until;) {
  }
  server->stop();
  thread.join();
  std::lock_guard lock(logMutex);
  std::vector<std::string> lines;
  // The polling's own /metrics lines are left out, so the four cases' lines remain.
  for (const std::string& l : logLines)
    if (l.find("/metrics") == std::string::npos) lines.push_back(l);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                              // The time of the line, then the fields.
                              return l.size() > 25 && l[24] == ' ' && l.compare(25, k.logged.size(), k.logged) == 0;
                            }),
              1)
        << k.logged;
  }
  // No line may hold a raw newline, whatever the request carried.
  for (const std::string& l : lines) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
}

TEST_F(ServerTest, AStopFinishesTheWorkAlreadyAccepted) {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  // This replay blocks until released, so the run is still in progress, already accepted, when
  // stop is called.
  start(config(), [&](uint64_t seed, const std::vector<Move>& moves) {
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return fakeReplay(seed, moves);
  });
  const Player p = newPlayer();
  // Runs on its own thread, because the submit cannot return until the replay is released.
  auto pending = std::async(std::launch::async, [&] { return submit(p, pointsRun(5, placements(3))); });
  {
    std::unique_lock lock(m);
    // Waits until the replay has started, so the stop below comes in the middle of accepted work.
    cv.wait(lock, [&] { return entered; });
  }
  // Called while the replay is still blocked.
  server->stop();
  {
    std::lock_guard lock(m);
    // Set under the lock so the replay's wait sees it; the notify comes after.
    release = true;
  }
  cv.notify_all();
  const Answer a = pending.get();
  // The run accepted before the stop still gets its 201.
  EXPECT_EQ(a.status, 201) << a.body;
  thread.join();
  // The run is stored as well as answered.
  EXPECT_EQ(store->runCount(), 1);
}

}  // namespace
}  // namespace numbrook::server::test
