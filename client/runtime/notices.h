// Notifications posted by applets: toasts for a while, and a list kept until cleared.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pellix/runtime.h"

namespace pellix::client {

struct Notice {
  uint64_t id = 0;
  std::string applet;  // the folder name of the applet that posted it
  Notification n;
  double posted = 0;      // on the program's clock
  int64_t posted_ms = 0;  // wall clock, for the time the list shows
  bool read = false;
};

// When a notice came, as its row in the list says it: "14:05" on the day it is seen,
// "3 Jun 14:05" on another day; "" for an unknown time. offset_ms: local time less UTC.
std::string notice_time(int64_t posted_ms, int64_t now_ms, int64_t offset_ms);

class Notices {
 public:
  // Keeps a bounded copy (texts cut); an applet's notice with the same non-empty key
  // replaces its older one, so a busy thread shows once. A key over NOTIFY_KEY_MAX bytes is
  // refused: std::invalid_argument, which stops the applet that posted it. wall_ms: when, on
  // the wall clock, for the list.
  const Notice& post(const std::string& applet, const Notification& n, double now,
                     int64_t wall_ms = 0);
  // The notices still shown as toasts at `now`, oldest first.
  std::vector<const Notice*> toasts(double now) const;
  // When the next toast goes away, for the redraw timer.
  double next_change(double now) const;
  void dismiss(uint64_t id);
  void mark_read(uint64_t id);
  // The list was seen: nothing in it counts as new any more.
  void mark_all_read();
  void clear();
  int unread() const;
  const std::deque<Notice>& all() const { return list_; }
  const Notice* find(uint64_t id) const;

  static constexpr double kToastSeconds = 6;
  static constexpr size_t kMaxToasts = 4;
  static constexpr size_t kMaxKept = 200;

 private:
  std::deque<Notice> list_;  // newest last
  std::vector<uint64_t> dismissed_;
  uint64_t next_id_ = 1;
};

}  // namespace pellix::client
