// perft from the opening: the move generator's speed, and its counts against the
// published ones for English draughts.
#include <benchmark/benchmark.h>

#include "rules.h"

namespace {

void perft_from_opening(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const uint64_t published = depth == 8 ? 845931 : depth == 10 ? 18391564 : 388623673;
  uint64_t nodes = 0;
  for (auto _ : state) {
    nodes = pellix::checkers::perft(pellix::checkers::new_board(), pellix::checkers::Side::black,
                                    depth);
    benchmark::DoNotOptimize(nodes);
  }
  if (nodes != published) state.SkipWithError("perft count differs from the published one");
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(perft_from_opening)->Arg(8)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);
