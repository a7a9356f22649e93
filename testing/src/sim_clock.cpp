/*
 * Runs posted functions on simulated seconds that move when a caller advances them. A posted job
 * sits in two maps, one keyed by due time and id and one by id, which cancelling and running must
 * keep in step. Advancing steps time through the jobs as they fall due; running what is due leaves
 * time alone.
 */
#include "pellix/testing/sim_clock.h"

#include <cmath>
#include <stdexcept>

namespace pellix::testing {

int64_t SimClock::time_ms() const { return static_cast<int64_t>(std::llround(now_ * 1000.0)); }

uint64_t SimClock::post(double delay, std::function<void()> fn) {
  if (!(delay > 0)) delay = 0;  // also NaN
  uint64_t id = next_id_++;
  Key key{now_ + delay, id};
  jobs_.emplace(key, std::move(fn));
  jobs_by_id_.emplace(id, key);
  return id;
}

void SimClock::cancel(uint64_t id) {
  auto it = jobs_by_id_.find(id);
  if (it == jobs_by_id_.end()) return;
  jobs_.erase(it->second);
  jobs_by_id_.erase(it);
}

void SimClock::run(std::map<Key, std::function<void()>>::iterator it) {
  // The job leaves both maps before it is called, so it may post or cancel freely.
  auto fn = std::move(it->second);
  if (it->first.due > now_) now_ = it->first.due;
  jobs_by_id_.erase(it->first.id);
  jobs_.erase(it);
  fn();
}

void SimClock::advance(double secs) {
  double end = now_ + (secs > 0 ? secs : 0);
  size_t ran = 0;
  while (!jobs_.empty() && jobs_.begin()->first.due <= end) {
    if (++ran > max_jobs)
      throw std::runtime_error("SimClock: jobs keep coming; is something asking in a loop?");
    run(jobs_.begin());
  }
  now_ = end;
}

void SimClock::run_due() {
  // Jobs posted during this pass get ids from here up and wait, so one reposting itself without
  // delay can't hold the loop.
  uint64_t last = next_id_;
  for (auto it = jobs_.begin(); it != jobs_.end() && it->first.due <= now_;) {
    if (it->first.id >= last) {
      ++it;
      continue;
    }
    run(it);
    it = jobs_.begin();  // the job may have cancelled others
  }
}

std::optional<double> SimClock::next_due() const {
  if (jobs_.empty()) return std::nullopt;
  return jobs_.begin()->first.due;
}

}  // namespace pellix::testing
