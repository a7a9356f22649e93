// A bounded log: an applet's printed lines, or the client's own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace pellix::client {

struct LogLine {
  int64_t time_ms = 0;  // wall clock
  std::string text;
};

class LogLines {
 public:
  explicit LogLines(size_t max_lines = 1000) : max_lines_(max_lines) {}

  // Splits on newlines; each line is cut to kMaxLine bytes on a character boundary.
  void add(std::string_view text, int64_t time_ms);
  const std::deque<LogLine>& lines() const { return lines_; }
  // Moves with every line added, so views know when to follow.
  uint64_t count() const { return count_; }
  void clear() { lines_.clear(); }
  // Called with each added line (the client log mirrors its lines to standard error).
  std::function<void(const LogLine&)> echo;

  static constexpr size_t kMaxLine = 2000;

 private:
  size_t max_lines_;
  std::deque<LogLine> lines_;
  uint64_t count_ = 0;
};

int64_t wall_ms();

}  // namespace pellix::client
