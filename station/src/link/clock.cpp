/*
 * Reads the wall clock in milliseconds and hands callers one shared clock object, made on first
 * use.
 */
#include "pellix/station/clock.h"

#include <chrono>

namespace pellix::station {

int64_t SystemClock::now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<Clock> system_clock() {
  static auto clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace pellix::station
