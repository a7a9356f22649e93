// The log of actions sent to the radio and how their late answers find them: each action
// is answered at once with the station's request number, and what the radio made of it
// comes later under that number, maybe before the number itself has arrived.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellix::meshcore {

enum class ActionState { waiting, ok, fail, late };

struct Entry {
  std::optional<int64_t> id;
  std::string label;
  ActionState state = ActionState::waiting;
  std::string text;
  double sent = 0;  // on the link's clock, seconds
  std::function<void()> follow;
  bool quiet = false;
  // Told why when the action fails, is not sent, or gets no answer in time.
  std::function<void(const std::string& why)> failed = {};
};

using EntryRef = std::shared_ptr<Entry>;

struct Result {
  bool ok = false;
  std::string reason;
};

class ActionLog {
 public:
  static constexpr size_t kMaxEntries = 10;
  static constexpr size_t kMaxEarly = 16;
  static constexpr size_t kMaxQuiet = 16;
  static constexpr double kWait = 15;  // seconds before a waiting action counts as late

  // Newest first.
  const std::vector<EntryRef>& entries() const { return log_; }

  // A new entry; unless quiet it goes to the front of the log, pushing out the oldest past
  // ten (whose number leaves the map).
  EntryRef add(Entry e);
  // Maps the entry under its request number; gives the early result held for it, if any.
  std::optional<Result> map(int64_t id, const EntryRef& e);
  EntryRef find(int64_t id) const;
  // A result for a number without an entry; past sixteen, all held ones are dropped first.
  void early(int64_t id, Result r);
  size_t early_count() const { return early_.size(); }
  bool has_early(int64_t id) const { return early_.count(id) != 0; }

  // Settles an entry with the radio's answer; false when it was already ok or failed.
  static bool settle(Entry& e, const Result& r);
  // Waiting entries sent more than kWait ago turn late; gives them.
  std::vector<EntryRef> expire(double now);

 private:
  void forget(const EntryRef& e);

  std::vector<EntryRef> log_;
  std::vector<EntryRef> quiet_;  // quiet entries still waiting, oldest first
  std::map<int64_t, EntryRef> by_id_;
  std::map<int64_t, Result> early_;
};

// "failed: {reason}" wording: an absent or empty reason reads "no reason given".
std::string reason_or_none(const std::string& reason);

}  // namespace pellix::meshcore
