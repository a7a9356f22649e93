// The operator's choices that Chat keeps across restarts, and their check on load: a state
// written by another version of the applet, or a damaged file, never reaches the window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pellix/value.h"
#include "threads.h"

namespace pellix::chat {

inline constexpr int kStateVersion = 1;
inline constexpr size_t kStartedMax = 30;
inline constexpr size_t kFavMax = 200;

struct State {
  std::vector<std::string> rooms = {"cq"};  // internet rooms joined
  std::vector<std::string> started;         // callsigns chatted with, newest first
  threads::Calls mute;                      // muted stations, upper case
  threads::Favorites fav;                   // by the ident of their line
  threads::Filter filter;
  int sort = 1;  // 1 by time, 2 by station
  double ratio = 0.34;
  bool list_hidden = false;
  bool list_compact = false;
  std::optional<double> strip_ratio;  // none: the strip's own width
  threads::Archive archived;
  std::string open = std::string(threads::kEveryoneKey);
  threads::Ended ended_seen;
  bool ended_primed = false;
};

// The defaults record handed to the runtime's state().
Value state_defaults();
// The saved record checked key by key; anything of the wrong kind or out of range takes
// its default.
State read_state(const Value& saved);
Value state_value(const State& s);

}  // namespace pellix::chat
