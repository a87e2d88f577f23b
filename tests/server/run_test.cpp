/*
 * Tests the rules for reading a submitted run. parseSeed takes only plain decimal text that fits
 * in 64 bits, and validDay takes only YYYY-MM-DD dates that exist on the calendar. parseRun reads
 * two differently laid-out bodies into the same moves, and canonicalRun turns those moves into one
 * fixed string that leaves out board, day and claimed score.
 */
#include "Run.hpp"

#include <gtest/gtest.h>

namespace numbrook::server {
namespace {

// Leading zeros, signs, spaces, exponents and hex all fail, as does 18446744073709551616, one past
// UINT64_MAX.
TEST(ServerRun, SeedsAreStrictDecimalU64) {
  EXPECT_EQ(parseSeed("0"), 0u);
  EXPECT_EQ(parseSeed("18446744073709551615"), UINT64_MAX);
  for (const char* bad : {"", "-1", "+1", "01", " 1", "1 ", "1e3", "0x10", "18446744073709551616",
                          "99999999999999999999", "123456789012345678901"})
    EXPECT_FALSE(parseSeed(bad)) << bad;
}

// 2024 and 2000 are leap years, so their dates pass, while 2026-02-29 fails. Months 00 and 13,
// unpadded fields and other separators also fail.
TEST(ServerRun, DaysAreRealCalendarDays) {
  for (const char* good : {"2026-12-16", "2024-02-29", "2000-01-01"}) EXPECT_TRUE(validDay(good)) << good;
  for (const char* bad : {"2026-02-29", "2026-13-01", "2026-00-10", "2026-1-01", "26-12-16",
                          "2026/12/16", "2026-12-16T", "today", ""})
    EXPECT_FALSE(validDay(bad)) << bad;
}

TEST(ServerRun, TheCanonicalFormIgnoresLayoutBoardAndClaimedScore) {
  const auto a = parseRun(R"({"seed":"9","board":"points","moves":[{"t":"place","piece":"h","col":1,"row":2},{"t":"flip"},{"t":"clear","col":3,"row":4}]})", 10);
  // Same moves with keys reordered, extra spaces and extra score, day and daily-board fields.
  const auto b = parseRun(R"( { "moves" : [ {"row":2,"col":1,"piece":"h","t":"place"}, {"t":"flip"},
      {"row":4,"t":"clear","col":3} ], "score": 7, "day": "2026-12-16", "board":"daily", "seed":"9" } )", 10);
  ASSERT_TRUE(a.run) << a.message;
  ASSERT_TRUE(b.run) << b.message;
  EXPECT_EQ(a.run->moves, b.run->moves);
  EXPECT_EQ(canonicalRun(a.run->seed, a.run->moves), canonicalRun(b.run->seed, b.run->moves));
  EXPECT_EQ(canonicalRun(a.run->seed, a.run->moves),
            R"({"seed":"9","moves":[{"t":"place","piece":"h","col":1,"row":2},{"t":"flip"},{"t":"clear","col":3,"row":4}]})");
  EXPECT_TRUE(b.run->daily);
  EXPECT_EQ(b.run->claimed, 7);
  EXPECT_FALSE(a.run->claimed);
  // The canonical form reads back as the same run.
  const auto c = parseRun(R"({"board":"points",)" + canonicalRun(a.run->seed, a.run->moves).substr(1), 10);
  ASSERT_TRUE(c.run) << c.message;
  EXPECT_EQ(c.run->moves, a.run->moves);
}

}  // namespace
}  // namespace numbrook::server
