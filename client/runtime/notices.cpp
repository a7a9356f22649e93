/*
 * Keeps the notices applets post, newest last, and works out which of them still show as toasts.
 * post cuts the texts, replaces an older notice of the same applet and key, and trims the list;
 * toasts then picks by age, read mark and dismissal. Times passed as `now` must come from the same
 * clock as the one given to post, while the wall clock serves only the displayed time.
 */
#include "runtime/notices.h"

#include <algorithm>
#include <limits>

#include "pellix/util.h"

namespace pellix::client {

std::string notice_time(int64_t posted_ms, int64_t now_ms, int64_t offset_ms) {
  if (posted_ms <= 0) return "";
  constexpr int64_t kDay = 86400000;
  // Rounds down for times before 1970 too, where plain division would round towards zero. A
  // posted_ms of 3600000 with an offset of -7200000 is local -3600000, which is day -1 and 23:00.
  auto day = [](int64_t ms) { return ms >= 0 ? ms / kDay : (ms - kDay + 1) / kDay; };
  int64_t local = posted_ms + offset_ms;
  int64_t in_day = local - day(local) * kDay;
  std::string hm = util::format("%02d:%02d", static_cast<int>(in_day / 3600000),
                                static_cast<int>(in_day / 60000 % 60));
  if (day(local) == day(now_ms + offset_ms)) return hm;
  util::CivilDate c = util::civil_date(day(local));
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return util::format("%d %s %s", c.day, kMonths[c.month - 1], hm.c_str());
}

const Notice& Notices::post(const std::string& applet, const Notification& n, double now,
                            int64_t wall_ms) {
  // Runs before anything is changed, so a refused notification uses up no id and leaves the list
  // alone.
  check_notification(n);
  Notice notice;
  notice.id = next_id_++;
  notice.applet = applet;
  notice.n.kind = util::cut_utf8(n.kind.empty() ? "message" : n.kind, 32);
  notice.n.title = util::cut_utf8(n.title, 200);
  notice.n.body = util::cut_utf8(n.body, 1000);
  notice.n.key = n.key;
  notice.posted = now;
  notice.posted_ms = wall_ms;
  if (!notice.n.key.empty()) {
    // Must precede the push_back, or the new notice would match its own key. The replacement has a
    // new id and is unread, so it shows as a toast even if the old one was dismissed.
    std::erase_if(list_, [&](const Notice& old) {
      return old.applet == applet && old.n.key == notice.n.key;
    });
  }
  list_.push_back(std::move(notice));
  while (list_.size() > kMaxKept) list_.pop_front();
  return list_.back();
}

std::vector<const Notice*> Notices::toasts(double now) const {
  std::vector<const Notice*> out;
  for (const Notice& n : list_) {
    bool gone = std::find(dismissed_.begin(), dismissed_.end(), n.id) != dismissed_.end();
    // At exactly 6 seconds a toast is gone, which agrees with the moment next_change returns:
    // posted at 10, it ends at 16.
    if (!gone && !n.read && now - n.posted < kToastSeconds) out.push_back(&n);
  }
  // Of six candidates the first two are dropped, leaving the newest four.
  if (out.size() > kMaxToasts) out.erase(out.begin(), out.end() - kMaxToasts);
  return out;
}

double Notices::next_change(double now) const {
  // Infinity is the answer when no toast is showing.
  double next = std::numeric_limits<double>::infinity();
  for (const Notice* n : toasts(now)) next = std::min(next, n->posted + kToastSeconds);
  return next;
}

// Hides the toast only; the notice stays in the list and still counts as unread. The ids kept are
// bounded, with the oldest forgotten first.
void Notices::dismiss(uint64_t id) {
  dismissed_.push_back(id);
  if (dismissed_.size() > kMaxKept) dismissed_.erase(dismissed_.begin());
}

void Notices::mark_read(uint64_t id) {
  for (Notice& n : list_) {
    if (n.id == id) n.read = true;
  }
}

void Notices::mark_all_read() {
  for (Notice& n : list_) n.read = true;
}

// next_id_ goes on counting, so an id held from before cannot match a later notice.
void Notices::clear() {
  list_.clear();
  dismissed_.clear();
}

int Notices::unread() const {
  return static_cast<int>(
      std::count_if(list_.begin(), list_.end(), [](const Notice& n) { return !n.read; }));
}

// The pointer leads into list_, so it must not be kept across a post or clear.
const Notice* Notices::find(uint64_t id) const {
  for (const Notice& n : list_) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

}  // namespace pellix::client
