// What the station fuzz targets share: a quiet simulated station on a manual clock, kept
// across inputs (a station takes a while to open; a crash found this way is replayed alone
// on a fresh one), and the input cut into lines.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "pellix/station/sim.h"

namespace fuzzing {

inline pellix::station::SimOptions quiet_options(
    std::shared_ptr<pellix::station::ManualClock> clock) {
  pellix::station::SimOptions o;
  o.traffic = false;
  o.clock = std::move(clock);
  o.log = [](const std::string&) {};
  return o;
}

// The bench of this input: a new one every `every` inputs.
template <typename Bench>
Bench& bench_for_input(int every = 500) {
  static std::unique_ptr<Bench> bench;
  static int inputs = 0;
  if (!bench || ++inputs % every == 0) {
    bench.reset();
    bench = std::make_unique<Bench>();
  }
  return *bench;
}

inline void for_each_line(const uint8_t* data, size_t size,
                          const std::function<void(std::string_view)>& take) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    take(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
}

}  // namespace fuzzing
