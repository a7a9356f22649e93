// An applet's timers, run on the client thread by the program's loop, on a clock given to
// them (the program's monotonic clock, or a manual one in tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "pellix/handle.h"

namespace pellix::client {

using Clock = std::function<double()>;  // seconds, never going back

class Timers {
 public:
  explicit Timers(Clock clock);
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // Repeating every `secs` (at least kMinPeriod); the handle cancels it. A period that is
  // not finite or below 0 is refused with std::invalid_argument, as by after().
  Handle every(double secs, std::function<void()> fn);
  // Once, after `secs`.
  Handle after(double secs, std::function<void()> fn);

  // Runs every timer due now, earliest first (in the order they were made when due
  // together). `call` runs each callback, so the caller can catch what it throws. A
  // repeating timer that fell far behind fires once and starts again from now.
  void run_due(const std::function<void(const std::function<void()>&)>& call);
  // When the next timer is due, on the clock.
  std::optional<double> next_due() const;
  // Holds every timer while the applet does not run: none is due until resume(), and
  // each keeps the time it had left.
  void pause();
  void resume();
  bool paused() const;
  void clear();
  size_t size() const;

  static constexpr double kMinPeriod = 0.01;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace pellix::client
