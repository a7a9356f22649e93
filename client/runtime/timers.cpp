/*
 * Keeps callbacks with due times on an injected clock and runs them when the owner's loop calls
 * run_due(); next_due() tells that loop how long it may sleep. All data sits in a shared State, to
 * which handles hold weak references, so a handle may outlive the Timers and then cancels nothing.
 * Pausing freezes due times and resuming shifts them by the length of the pause.
 */
#include "runtime/timers.h"

#include <algorithm>
#include <map>

#include "pellix/runtime.h"

namespace pellix::client {

struct Timers::State {
  struct Timer {
    double due = 0;
    double period = 0;  // 0: once
    std::function<void()> fn;
  };
  Clock clock;
  std::map<uint64_t, Timer> timers;  // by id, which is also the order of making
  uint64_t next_id = 1;
  std::optional<double> paused_at;

  Handle add(double secs, double period, std::function<void()> fn) {
    if (!fn) return {};
    // A timer made during a pause counts from the pause's start, because resume() adds the whole
    // pause. Paused at 10, after(2) is due at 12; resuming at 20 moves it to 22.
    double start = paused_at ? *paused_at : clock();
    uint64_t id = next_id++;
    timers[id] = Timer{start + secs, period, std::move(fn)};
    std::weak_ptr<State> weak = self;
    return Handle([weak, id] {
      if (auto s = weak.lock()) s->timers.erase(id);
    });
  }
  std::weak_ptr<State> self;
};

Timers::Timers(Clock clock) : state_(std::make_shared<State>()) {
  state_->clock = std::move(clock);
  state_->self = state_;
}

Timers::~Timers() = default;

Handle Timers::every(double secs, std::function<void()> fn) {
  check_period("every", secs);
  // The floor also keeps the period above 0, which would mean a single run.
  double period = std::max(secs, kMinPeriod);
  return state_->add(period, period, std::move(fn));
}

Handle Timers::after(double secs, std::function<void()> fn) {
  check_period("after", secs);
  return state_->add(secs, 0, std::move(fn));
}

void Timers::run_due(const std::function<void(const std::function<void()>&)>& call) {
  if (state_->paused_at) return;
  double now = state_->clock();
  auto keep = state_;  // a callback may destroy us
  // Bounded, so a repeating timer cannot hold the loop when the clock jumped.
  for (int guard = 0; guard < 10000; ++guard) {
    auto& timers = keep->timers;
    auto next = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it) {
      // The strict < leaves ties to the lower id, the timer made first.
      if (it->second.due <= now && (next == timers.end() || it->second.due < next->second.due)) {
        next = it;
      }
    }
    if (next == timers.end() || keep->paused_at) return;
    // Copied and rescheduled or erased before the call, since the callback may cancel its own
    // timer or clear them all.
    std::function<void()> fn = next->second.fn;
    if (next->second.period > 0) {
      State::Timer& t = next->second;
      t.due += t.period;
      // Period 0.5, due 10, now 20: 10.5 is over a second late, so the next is 20.5. Due 19.2
      // instead gives 19.7, and that missed run is still made.
      if (t.due <= now - 1.0) t.due = now + t.period;  // far behind: skip what was missed
    } else {
      timers.erase(next);
    }
    call(fn);
    if (keep.use_count() == 1) return;  // the Timers went away inside the callback
  }
}

std::optional<double> Timers::next_due() const {
  if (state_->paused_at) return std::nullopt;
  std::optional<double> best;
  for (const auto& [id, t] : state_->timers) {
    if (!best || t.due < *best) best = t.due;
  }
  return best;
}

void Timers::pause() {
  // A second pause() keeps the first moment, so no held time is lost.
  if (!state_->paused_at) state_->paused_at = state_->clock();
}

void Timers::resume() {
  if (!state_->paused_at) return;
  double shift = state_->clock() - *state_->paused_at;
  for (auto& [id, t] : state_->timers) t.due += shift;
  state_->paused_at.reset();
}

bool Timers::paused() const { return state_->paused_at.has_value(); }
// Ids are not reused, so handles from before cannot cancel newer timers.
void Timers::clear() { state_->timers.clear(); }
size_t Timers::size() const { return state_->timers.size(); }

}  // namespace pellix::client
