// The cost of a shot late in a long round: the ground with 2000 holes and heaps laid on,
// and a whole shot (ground, flight, damage) over it.
#include <benchmark/benchmark.h>

#include "world.h"

namespace {

using namespace pellix::ridgeburst;

World crowded_world(int holes) {
  Players players = {"AA1AA", "BB2BB", "CC3CC", "DD4DD"};
  World w = new_match({4242, 9}, players);
  next_round(w, players);
  Generator g(12345);
  for (int i = 0; i < holes; ++i) {
    auto weapon = static_cast<Weapon>(g.draw(3));
    int x = static_cast<int>(g.draw(kWidth));
    int y = 100 + static_cast<int>(g.draw(300));
    w.holes.push_back({x, y, radius(weapon), weapon == Weapon::dirt, weapon});
  }
  return w;
}

void BM_Ground2000(benchmark::State& state) {
  World w = crowded_world(2000);
  for (auto _ : state) benchmark::DoNotOptimize(ground(w));
}
BENCHMARK(BM_Ground2000)->Unit(benchmark::kMicrosecond);

// A heavy shot, each time from the same world with 2000 holes; `then` follows it, timed too.
template <class Then>
void shots_over_crowded(benchmark::State& state, Then then) {
  const World start = crowded_world(2000);
  const Shot shot{60, 70, Weapon::heavy};
  for (auto _ : state) {
    state.PauseTiming();
    World w = start;
    state.ResumeTiming();
    benchmark::DoNotOptimize(shoot(w, w.turn, shot));
    then(w);
  }
}

void BM_Shoot2000(benchmark::State& state) {
  shots_over_crowded(state, [](World&) {});
}
BENCHMARK(BM_Shoot2000)->Unit(benchmark::kMicrosecond);

void BM_ShootAndNextGround2000(benchmark::State& state) {
  // What a station does per shot shown: the shot, then the ground after it to draw.
  shots_over_crowded(state, [](World& w) { benchmark::DoNotOptimize(ground(w)); });
}
BENCHMARK(BM_ShootAndNextGround2000)->Unit(benchmark::kMicrosecond);

void BM_FlyEmptyGround(benchmark::State& state) {
  World w = crowded_world(0);
  Ground top = ground(w);
  for (auto _ : state) benchmark::DoNotOptimize(fly(w, w.turn, {60, 70, Weapon::shell}, &top));
}
BENCHMARK(BM_FlyEmptyGround)->Unit(benchmark::kMicrosecond);

}  // namespace
