/*
 * Builds the rows the Messenger page shows and turns one of them back into text to copy. Both
 * builders count their times back from the caller's now_ms and keep no state, so the ages stay the
 * same while the clock moves. Keys tie the parts together: the page holds the key of a picked
 * conversation or line, and line_copy_text finds the line again by it.
 */
#include "samples.h"

namespace pellix::toolbox {

using pellix::ChatRow;
using pellix::LogRow;
using pellix::Tone;

namespace {
constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;
}  // namespace

std::vector<ChatRow> sample_conversations(int64_t now_ms) {
  std::vector<ChatRow> rows(4);

  rows[0].key = "air";
  rows[0].icon = "radio";
  rows[0].title = "On air";
  rows[0].preview = std::string(kThem) + ": see you on 40 m tonight";
  rows[0].time_ms = now_ms - 2 * kMinute;
  rows[0].unread = 3;
  rows[0].section = "Conversations";

  rows[1].key = kThem;
  rows[1].icon = "chat";
  rows[1].title = kThem;
  rows[1].preview = "Got your mail, thanks";
  rows[1].time_ms = now_ms - 2 * kHour;
  rows[1].unread = 120;

  rows[2].key = "net";
  rows[2].icon = "net";
  rows[2].title = "Tuesday net";
  rows[2].preview = "Roll call in 10 minutes";
  rows[2].time_ms = now_ms - 25 * kHour;
  rows[2].muted = true;
  rows[2].unread = 2;

  rows[3].key = "inet";
  rows[3].icon = "internet";
  rows[3].title = "#cq";
  rows[3].dim = true;
  rows[3].reason = "Register with the mailserver first";
  rows[3].section = "Rooms";
  return rows;
}

std::vector<LogRow> sample_lines(int64_t now_ms) {
  constexpr int kLines = 24;
  std::vector<LogRow> lines;
  for (int n = 1; n <= kLines; ++n) {
    LogRow line;
    line.key = "l" + std::to_string(n);
    line.time_ms = now_ms - (kLines - n) * 2 * kHour;
    line.mine = n % 3 == 0;
    line.who = line.mine ? kMe : kThem;
    if (n % 5 == 0) line.to = kMe;
    line.to_me = line.to && !line.mine;
    line.text = n % 4 == 0 ? "A longer line that wraps under its time and name when the window "
                             "is narrow, so the indent shows."
                           : "Line " + std::to_string(n);
    line.star = n == 3;
    // 24 divides by 3, so the last line is the operator's own, as its "sent" mark needs.
    if (n == kLines) {
      line.mark = pellix::RowMark{"sent", Tone::ok, "Aired; a broadcast has no acknowledgment."};
      line.button = "Send as mail";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string line_copy_text(const std::vector<LogRow>& lines, std::string_view key) {
  for (const LogRow& line : lines)
    if (line.key == key) return line.who + ": " + line.text;
  return {};
}

}  // namespace pellix::toolbox
