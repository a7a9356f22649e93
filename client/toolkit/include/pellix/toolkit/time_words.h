// Times and days as the toolkit shows them: the line log's times and day headings, and the
// chat list's times. Pure: the local offset from UTC comes from the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pellix::toolkit {

// The local offset from UTC in milliseconds at the time ms.
using Offset = std::function<int64_t(int64_t ms)>;
// This computer's zone.
int64_t local_offset_ms(int64_t ms);

// A time worth showing: after 1970 and below 10^14 ms.
bool shown_time(int64_t ms);

// "14:05" (local).
std::string time_of_day(int64_t ms, const Offset& offset);

// A row of the chat list: "14:05" today, "Yesterday", a weekday ("Tue") within the week,
// "12 May" this year, else "12 May 2023".
std::string list_time(int64_t ms, int64_t now_ms, const Offset& offset);

// A day heading of the line log: "Today", "Yesterday", "Monday 3 June" this year, else
// "3 June 2023".
std::string day_heading(int64_t ms, int64_t now_ms, const Offset& offset);

// The rows (by index) that get a day heading before them: the first row with a shown time
// and every later one whose day differs from the last shown time before it.
std::vector<size_t> day_break_rows(const std::vector<int64_t>& times_ms, const Offset& offset);

}  // namespace pellix::toolkit
