// Faults on the way out of the station: answers held back or lost, refusals, and the link
// going down for a while. Shares are drawn from the seed, so a test repeats.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "pellix/station/client.h"
#include "pellix/value.h"

namespace pellix::station {

class FaultGate {
 public:
  FaultGate(const Faults& faults, uint32_t seed, int64_t now_ms)
      : faults_(faults), rng_(seed ^ 0x5eed), epoch_(now_ms) {}

  const Faults& faults() const { return faults_; }
  void set(const Faults& faults, int64_t now_ms) {
    faults_ = faults;
    epoch_ = now_ms;
  }

  // The refusal a request meets at the station ("busy", "rate"), or "".
  std::string refusal();
  // An answer: sent now, held, or lost.
  void answer(int64_t now_ms, std::function<void()> send);
  // Sends what is held and due.
  void release(int64_t now_ms);
  int64_t next_due() const;
  void clear() { held_.clear(); }

  // Whether the link is down now: by the schedule, or by a drop asked for.
  bool down(int64_t now_ms) const;
  void drop_for(int64_t now_ms, int64_t ms) { down_until_ = now_ms + ms; }

 private:
  double share() { return std::uniform_real_distribution<double>(0, 1)(rng_); }

  Faults faults_;
  std::mt19937 rng_;
  int64_t epoch_;
  int64_t down_until_ = 0;
  int64_t seq_ = 0;
  std::map<std::pair<int64_t, int64_t>, std::function<void()>> held_;
};

// Reads the faults a `sim_fault` command asks for, over the ones in force.
Faults faults_from(const Value& params, Faults base);
Value faults_record(const Faults& f);

}  // namespace pellix::station
