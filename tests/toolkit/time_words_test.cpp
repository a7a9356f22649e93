#include "pellix/toolkit/time_words.h"

#include <gtest/gtest.h>

namespace pellix::toolkit {
namespace {

const Offset utc = [](int64_t) { return int64_t{0}; };
const Offset plus1h = [](int64_t) { return int64_t{3600000}; };

constexpr int64_t kNow = 1717588800000;  // Wednesday 2024-06-05 12:00 UTC

TEST(TimeWords, ListTimesByHowLongAgo) {
  struct Case {
    int64_t ms;
    const Offset* offset;
    std::string want;
  } cases[] = {
      {1717576200000, &utc, "08:30"},        // today
      {1717545540000, &utc, "Yesterday"},    // 23:59 yesterday
      {1717545540000, &plus1h, "00:59"},     // which is today an hour east
      {1717236000000, &utc, "Sat"},          // within the week
      {1716199200000, &utc, "20 May"},       // this year
      {1704016800000, &utc, "31 Dec 2023"},  // another year
      {1717664400000, &utc, "6 Jun"},        // tomorrow reads as a date, not a time
  };
  for (const auto& c : cases) EXPECT_EQ(list_time(c.ms, kNow, *c.offset), c.want) << c.ms;
}

TEST(TimeWords, DayHeadings) {
  EXPECT_EQ(day_heading(kNow - 1000, kNow, utc), "Today");
  EXPECT_EQ(day_heading(1717543800000, kNow, utc), "Yesterday");
  EXPECT_EQ(day_heading(1717423500000, kNow, utc), "Monday 3 June");
  EXPECT_EQ(day_heading(1704016800000, kNow, utc), "31 December 2023");
  EXPECT_EQ(time_of_day(1717423500000, utc), "14:05");
  EXPECT_EQ(time_of_day(1717423500000, plus1h), "15:05");
}

TEST(TimeWords, DayBreaksGoWhereTheDayChanges) {
  const int64_t mon = 1717423500000, tue = 1717543800000;
  struct Case {
    std::vector<int64_t> times;
    const Offset* offset;
    std::vector<size_t> want;
  } cases[] = {
      {{}, &utc, {}},
      {{mon, mon + 60000, tue}, &utc, {0, 2}},
      {{0, mon, -5, mon, tue}, &utc, {1, 4}},  // rows without a time get none
      {{tue, mon, tue}, &utc, {0, 1, 2}},      // sorted by station: days jump
      {{tue, tue + 1800000}, &utc, {0, 1}},    // 23:30 and 00:00 UTC...
      {{tue, tue + 1800000}, &plus1h, {0}},    // ...both Wednesday an hour east
      {{tue - 3600000, tue + 1800000}, &plus1h, {0, 1}},
      {{100000000000000LL, mon}, &utc, {1}},  // out of range is no time
  };
  for (const auto& c : cases) EXPECT_EQ(day_break_rows(c.times, *c.offset), c.want);
}

}  // namespace
}  // namespace pellix::toolkit
