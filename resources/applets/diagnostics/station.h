// Asking the station: the polled sources of the tabs (an answer, its error, when it came,
// whether a request is on its way).
#pragma once

#include <optional>
#include <string>

#include "pellix/link.h"
#include "pellix/request.h"

namespace pellix::diagnostics {

// The link is up; false too while the station's state is not known.
bool connected(pellix::Link& link);

inline constexpr double kLongAgo = -1e12;

struct Source {
  Source(std::string command, double period_s) : cmd(std::move(command)), period(period_s) {}

  std::string cmd;
  double period;                        // seconds from the last answer or error to the next ask
  std::optional<pellix::Value> answer;  // the last good one
  std::optional<std::string> error;     // since the last good one
  double at = kLongAgo;                 // link.now() of the last answer or error
  bool due = false;                     // ask at the next poll, whatever the period says
  bool asking = false;
  int64_t answers = 0;  // moves with each good answer, for caches
};

// Asks when due (or at once when forced), unless a request is on its way or the link is
// down. Answers that come after `life` ended are dropped.
void poll(Source& s, pellix::Link& link, const pellix::Life& life, bool forced = false);

// "Updated 3 s ago", "Asking the station...", and the rest of a polled tab's status line.
std::string status_text(const Source& s, bool connected, double now);

}  // namespace pellix::diagnostics
