// The station's sense of time: the system clock, or a hand-driven one for tests that run
// simulated minutes at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace pellix::station {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970.
  virtual int64_t now_ms() = 0;
};

class SystemClock : public Clock {
 public:
  int64_t now_ms() override;
};

// Moves only when told; safe to read from any thread.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t start_ms = 1767225600000) : ms_(start_ms) {}  // 2026-01-01
  int64_t now_ms() override { return ms_.load(); }
  void set(int64_t ms) { ms_.store(ms); }
  void advance(int64_t ms) { ms_.fetch_add(ms); }

 private:
  std::atomic<int64_t> ms_;
};

std::shared_ptr<Clock> system_clock();

}  // namespace pellix::station
