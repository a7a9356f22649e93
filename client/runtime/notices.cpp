#include "runtime/notices.h"

#include <algorithm>
#include <limits>

#include "pellix/util.h"

namespace pellix::client {

const Notice& Notices::post(const std::string& applet, const Notification& n, double now) {
  check_notification(n);
  Notice notice;
  notice.id = next_id_++;
  notice.applet = applet;
  notice.n.kind = util::cut_utf8(n.kind.empty() ? "message" : n.kind, 32);
  notice.n.title = util::cut_utf8(n.title, 200);
  notice.n.body = util::cut_utf8(n.body, 1000);
  notice.n.key = n.key;
  notice.posted = now;
  if (!notice.n.key.empty()) {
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
    if (!gone && !n.read && now - n.posted < kToastSeconds) out.push_back(&n);
  }
  if (out.size() > kMaxToasts) out.erase(out.begin(), out.end() - kMaxToasts);
  return out;
}

double Notices::next_change(double now) const {
  double next = std::numeric_limits<double>::infinity();
  for (const Notice* n : toasts(now)) next = std::min(next, n->posted + kToastSeconds);
  return next;
}

void Notices::dismiss(uint64_t id) {
  dismissed_.push_back(id);
  if (dismissed_.size() > kMaxKept) dismissed_.erase(dismissed_.begin());
}

void Notices::mark_read(uint64_t id) {
  for (Notice& n : list_) {
    if (n.id == id) n.read = true;
  }
}

void Notices::clear() {
  list_.clear();
  dismissed_.clear();
}

int Notices::unread() const {
  return static_cast<int>(
      std::count_if(list_.begin(), list_.end(), [](const Notice& n) { return !n.read; }));
}

const Notice* Notices::find(uint64_t id) const {
  for (const Notice& n : list_) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

}  // namespace pellix::client
