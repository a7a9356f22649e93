/*
 * Turns millisecond timestamps into the words shown for them: a time of day, "Yesterday", a
 * weekday, a date or a day heading. local_day adds the offset valid at that moment and counts
 * whole days, so "same day" and "the day before" are plain integer comparisons. The offset comes
 * in as a function, which lets a caller use a zone other than the machine's.
 */
#include "pellix/toolkit/time_words.h"

#include <ctime>

#include "pellix/util.h"

namespace pellix::toolkit {

namespace {

constexpr int64_t kDayMs = 86400000;
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
constexpr const char* kWeekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                     "Friday", "Saturday", "Sunday"};

// Plain division rounds toward zero and would put -1 ms on day 0; this gives day -1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

using Civil = util::CivilDate;
Civil civil(int64_t days) { return util::civil_date(days); }

int64_t local_day(int64_t ms, const Offset& offset) { return floor_div(ms + offset(ms), kDayMs); }

}  // namespace

int64_t local_offset_ms(int64_t ms) {
  time_t t = static_cast<time_t>(floor_div(ms, 1000));
  struct tm tm {};
  // A time that cannot be converted is treated as UTC.
  if (!localtime_r(&t, &tm)) return 0;
  return static_cast<int64_t>(tm.tm_gmtoff) * 1000;
}

// Zero and negative values count as no time; the upper bound falls in the year 5138.
bool shown_time(int64_t ms) { return ms > 0 && ms < 100000000000000LL; }

std::string time_of_day(int64_t ms, const Offset& offset) {
  // 23:00 UTC with an offset of one hour reaches 86400000, which is day 1 with 0 left: "00:00".
  int64_t in_day = ms + offset(ms) - local_day(ms, offset) * kDayMs;
  int minutes = static_cast<int>(in_day / 60000);
  return util::format("%02d:%02d", minutes / 60, minutes % 60);
}

std::string list_time(int64_t ms, int64_t now_ms, const Offset& offset) {
  int64_t day = local_day(ms, offset), today = local_day(now_ms, offset);
  if (day == today) return time_of_day(ms, offset);
  if (day == today - 1) return "Yesterday";
  Civil c = civil(day);
  // Only 2 to 6 days back: 7 days back has today's weekday and would be ambiguous. Future days get
  // a date.
  if (day < today && day > today - 7) return std::string(kWeekdays[c.weekday]).substr(0, 3);
  std::string date = util::format("%d %.3s", c.day, kMonths[c.month - 1]);
  if (c.year == civil(today).year) return date;
  return date + util::format(" %lld", static_cast<long long>(c.year));
}

std::string day_heading(int64_t ms, int64_t now_ms, const Offset& offset) {
  int64_t day = local_day(ms, offset), today = local_day(now_ms, offset);
  if (day == today) return "Today";
  if (day == today - 1) return "Yesterday";
  Civil c = civil(day);
  if (c.year == civil(today).year) {
    return util::format("%s %d %s", kWeekdays[c.weekday], c.day, kMonths[c.month - 1]);
  }
  return util::format("%d %s %lld", c.day, kMonths[c.month - 1], static_cast<long long>(c.year));
}

std::vector<size_t> day_break_rows(const std::vector<int64_t>& times_ms, const Offset& offset) {
  std::vector<size_t> rows;
  bool any = false;
  int64_t last = 0;
  for (size_t i = 0; i < times_ms.size(); ++i) {
    if (!shown_time(times_ms[i])) continue;
    int64_t day = local_day(times_ms[i], offset);
    // Compares with the last shown row only, so days 5, 6, 5 give three breaks. Rows without a
    // shown time neither start a day nor end one.
    if (!any || day != last) rows.push_back(i);
    any = true;
    last = day;
  }
  return rows;
}

}  // namespace pellix::toolkit
