#include "heard.h"

#include <gtest/gtest.h>

using pellix::Heard;

namespace {

constexpr int64_t kNow = 1'700'000'000'000;

TEST(HeardRows, SortedBySnrWithDistancesAndAges) {
  std::vector<Heard> heard{
      {"N0AAA", "JO01", 3.4, kNow - 5 * 60'000},
      {"N0BBB", "bad", std::nullopt, 0},
      {"N0CCC", "IO91wm", 12.6, 100'000'000'000'000},
      {"N0DDD", "JO01aa", -7.0, -5},
  };
  auto rows = pellix::toolbox::heard_rows(heard, "JO01", kNow);
  ASSERT_EQ(rows.size(), 4u);
  // Highest SNR first; no reading goes last.
  EXPECT_EQ(rows[0][0], "N0CCC");
  EXPECT_EQ(rows[1][0], "N0AAA");
  EXPECT_EQ(rows[2][0], "N0DDD");
  EXPECT_EQ(rows[3][0], "N0BBB");

  EXPECT_EQ(rows[0][3], "13");
  EXPECT_EQ(rows[3][3], "");
  EXPECT_EQ(rows[1][2], "0");        // the same square
  EXPECT_EQ(rows[3][2], "");         // no valid grid
  EXPECT_FALSE(rows[0][2].empty());  // two valid grids
  EXPECT_EQ(rows[1][4], "5 minutes ago");
  EXPECT_EQ(rows[0][4], "?");  // too late to be a time
  EXPECT_EQ(rows[2][4], "?");
  EXPECT_EQ(rows[3][4], "?");
}

TEST(HeardRows, NoDistancesWithoutAGridOfOurOwn) {
  auto rows = pellix::toolbox::heard_rows({{"N0AAA", "JO01", 1.0, kNow}}, "", kNow);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2], "");
}

}  // namespace
