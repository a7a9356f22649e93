/*
 * Splits printed text into time-stamped lines and keeps the newest ones, dropping from the front
 * once the limit is passed.
 */
#include "runtime/log_lines.h"

#include <chrono>

#include "pellix/util.h"

namespace pellix::client {

void LogLines::add(std::string_view text, int64_t time_ms) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  size_t start = 0;
  // The body runs at least once, so empty text adds one empty line. "a\n\nb\n" gives "a", "" and
  // "b".
  do {
    size_t end = text.find('\n', start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
    LogLine line{time_ms, util::cut_utf8(part, kMaxLine)};
    if (echo) echo(line);
    lines_.push_back(std::move(line));
    // Never lowered when old lines are dropped or the log is cleared, so it differs from
    // lines().size().
    ++count_;
    while (lines_.size() > max_lines_) lines_.pop_front();
    // One past the size ends the loop after the last part.
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
  } while (start <= text.size());
}

int64_t wall_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace pellix::client
