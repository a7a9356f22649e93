// Simulated time for the test doubles. FakeLink's answers and FakeRuntime's timers are
// jobs on one SimClock when they share it, so advancing either runs both in time order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace pellix::testing {

class SimClock {
 public:
  // 2026-01-01 00:00:00 UTC: a plausible wall clock, well inside every time check.
  static constexpr double kStart = 1767225600.0;

  explicit SimClock(double start = kStart) : now_(start) {}

  double now() const { return now_; }
  int64_t time_ms() const;

  // Runs fn once the clock reaches now() + delay (a delay below 0 counts as 0). Jobs due at
  // the same time run in the order they were posted. Gives an id for cancel().
  uint64_t post(double delay, std::function<void()> fn);
  void cancel(uint64_t id);
  bool pending(uint64_t id) const { return jobs_by_id_.count(id) != 0; }

  // Moves the clock forward by secs, running every job due until then in time order; while a
  // job runs, the clock reads the job's due time. Jobs posted meanwhile run too when they
  // fall due before the end. Throws std::runtime_error when jobs keep posting jobs due at
  // once without end (more than max_jobs in one call).
  void advance(double secs);
  // Runs the jobs due now that were posted before this call: one round. Jobs they post wait
  // for the next call.
  void run_due();
  // Sets the clock without running anything (for a test that jumps the wall clock).
  void set(double now) { now_ = now; }

  std::optional<double> next_due() const;
  size_t jobs() const { return jobs_by_id_.size(); }

  size_t max_jobs = 100000;

 private:
  struct Key {
    double due;
    uint64_t id;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
  };
  void run(std::map<Key, std::function<void()>>::iterator it);

  double now_;
  uint64_t next_id_ = 1;
  std::map<Key, std::function<void()>> jobs_;
  std::map<uint64_t, Key> jobs_by_id_;
};

}  // namespace pellix::testing
