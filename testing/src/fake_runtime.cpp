/*
 * Stands in for a runtime's services in memory: named files, timers run by a simulated clock, one
 * saved state record, permission answers, notifications, rooms and an attention count. Calls leave
 * their arguments in members for a test to inspect. A timer is owned by timers_, while its clock
 * job and its Handle hold weak pointers, so restart() and the destructor can drop it under both.
 * State edits live in record_ and outlast a restart() only after save_state() has copied them to
 * saved_.
 */
#include "pellix/testing/fake_runtime.h"

#include <algorithm>

namespace pellix::testing {

FileResult FakeFiles::write(std::string_view name, std::string_view text) {
  if (!error_.empty()) return {false, {}, error_};
  ++writes_;
  files_[std::string(name)] = std::string(text);
  // An ordinary write over a private file makes it ordinary; write_private() adds the mark back
  // once this has succeeded.
  private_.erase(std::string(name));
  return {true, {}, {}};
}

FileResult FakeFiles::write_private(std::string_view name, std::string_view text) {
  FileResult r = write(name, text);
  if (r.ok) private_.insert(std::string(name));
  return r;
}

std::vector<std::string> FakeFiles::list() {
  std::vector<std::string> out;
  // There is no error field to fill here, so a set error_ looks like an empty store.
  if (!error_.empty()) return out;
  for (const auto& [name, text] : files_) out.push_back(name);
  return out;
}

FileResult FakeFiles::read(std::string_view name) {
  if (!error_.empty()) return {false, {}, error_};
  auto it = files_.find(name);
  if (it == files_.end()) return {false, {}, kMissing};
  return {true, it->second, {}};
}

std::optional<std::string> FakeFiles::text(std::string_view name) const {
  auto it = files_.find(name);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

FakeRuntime::FakeRuntime(std::shared_ptr<SimClock> clock) : clock_(std::move(clock)) {}

FakeRuntime::~FakeRuntime() {
  for (auto& t : timers_) {
    // The job captures a raw this, so it must not fire after destruction.
    if (t->job) clock_->cancel(t->job);
    t->live = false;
  }
}

Value& FakeRuntime::state(const Value& defaults, int version) {
  version_ = version;
  if (!has_record_) {
    // Defaults count only while nothing has been saved, and later calls return the same record_
    // until restart().
    record_ = saved_.is_null() ? defaults : saved_;
    has_record_ = true;
  }
  return record_;
}

void FakeRuntime::restart() {
  for (auto& t : timers_) {
    if (t->job) clock_->cancel(t->job);
    t->live = false;
  }
  timers_.clear();
  record_ = nullptr;
  has_record_ = false;
}

void FakeRuntime::save_state() {
  ++saves_;
  saved_ = record_;
}

void FakeRuntime::schedule(const std::shared_ptr<Timer>& t, double delay) {
  std::weak_ptr<Timer> weak = t;
  t->job = clock_->post(delay, [this, weak] {
    auto t = weak.lock();
    if (!t || !t->live) return;
    t->job = 0;
    if (t->every > 0)
      schedule(t, t->every);  // before fn, so fn may cancel it
    else
      t->live = false;
    auto fn = t->fn;  // fn may cancel and so drop its own closure
    fn();
    if (!t->live) std::erase(timers_, t);
  });
}

Handle FakeRuntime::start(double delay, double every, std::function<void()> fn) {
  // Timers cancelled through their Handle from outside their own callback stay listed until this
  // sweep, which is why timers() counts live ones.
  std::erase_if(timers_, [](const auto& t) { return !t->live; });
  auto t = std::make_shared<Timer>(Timer{every, std::move(fn)});
  timers_.push_back(t);
  schedule(t, delay);
  std::weak_ptr<Timer> weak = t;
  // The Handle may outlive both timer and clock.
  std::weak_ptr<SimClock> clock = clock_;
  return Handle([weak, clock] {
    auto t = weak.lock();
    if (!t) return;
    t->live = false;
    if (auto c = clock.lock(); c && t->job) c->cancel(t->job);
    t->job = 0;
  });
}

Handle FakeRuntime::every(double secs, std::function<void()> fn) {
  check_period("every", secs);
  // The first call comes one full step after the start, not at once.
  double step = std::max(secs, kShortest);
  return start(step, step, std::move(fn));
}

Handle FakeRuntime::after(double secs, std::function<void()> fn) {
  check_period("after", secs);
  return start(secs, 0, std::move(fn));
}

int FakeRuntime::timers() const {
  return static_cast<int>(
      std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->live; }));
}

void FakeRuntime::grant_ask(std::string_view name) {
  if (auto it = refused_.find(name); it != refused_.end()) refused_.erase(it);
}

// The client answers from the operator's choices alone, known before the station is.
bool FakeRuntime::allowed(std::string_view name) { return refused_.count(name) == 0; }

void FakeRuntime::notify(const Notification& n) {
  check_notification(n);
  notes_.push_back(n);
}

std::unique_ptr<Room> FakeRuntime::room(const RoomOptions& options, const Value& data) {
  room_options_ = options;
  room_data_ = data;
  return room_maker_ ? room_maker_(options, data) : nullptr;
}

void FakeRuntime::attention(int n) {
  attention_ = n;
  attention_history_.push_back(n);
}

}  // namespace pellix::testing
