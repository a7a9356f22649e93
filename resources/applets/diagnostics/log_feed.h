// The Log tab's lines: the station's history read once per visit, the live lines that come
// while the tab is current, and the lines that pass the Show choice and the Find text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pellix/handle.h"
#include "pellix/link.h"
#include "pellix/request.h"
#include "rows.h"

namespace pellix::diagnostics {

inline constexpr size_t kLogCap = 512;

class LogFeed {
 public:
  LogFeed() = default;
  LogFeed(const LogFeed&) = delete;
  LogFeed& operator=(const LogFeed&) = delete;
  ~LogFeed() { listener_.off(); }

  // While the Log tab is drawn: listens to the log event and reads the history at the
  // level the Show choice needs (1 to 3, a position in rows::kShow).
  void keep_up(pellix::Link& link, const pellix::Life& life, int show);
  // Leaving the tab or closing the window: the lines of the interval are lost, so the
  // history is read anew when the tab returns.
  void stop();
  // The link came back: lines logged during the outage never came.
  void link_back() { history_ = "none"; }

  const std::vector<pellix::diagnostics::rows::LogLine>& lines() const { return lines_; }
  // The lines that pass; made again only when the lines or the choices changed.
  const std::vector<pellix::diagnostics::rows::LogLine>& shown(int show, const std::string& find);

  bool listening() const { return static_cast<bool>(listener_); }
  const std::string& history() const { return history_; }

  // From the link (public for the handlers).
  void live(const pellix::Value& ev);
  void answered(const pellix::Reply& reply, int64_t wall_ms);

 private:
  std::vector<pellix::diagnostics::rows::LogLine> lines_;
  int64_t seq_ = 0;
  std::optional<int64_t> offset_;
  std::string history_ = "none";  // "none", "asking", "done"
  std::string level_;             // the level the history was read at
  bool in_flight_ = false;        // a get_log is on its way
  std::vector<pellix::Value> early_;
  pellix::Handle listener_;

  std::vector<pellix::diagnostics::rows::LogLine> shown_;
  int64_t shown_seq_ = -1;
  size_t shown_n_ = 0;
  int shown_show_ = 0;
  std::string shown_find_;
};

}  // namespace pellix::diagnostics
