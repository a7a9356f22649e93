// The station's radio through rigctld, measured: a frequency set and read back (through the
// station's command and, for comparison, through Hamlib alone), and the station's command
// loop while a CAT call is stuck (rigctld paused), which must stay as fast as without one.
// Starts its own `rigctld -m 1` on a free loopback port; prints its figures.
#include <hamlib/rig.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pellix/station/sim.h"
#include "rigctld.h"

namespace {

using namespace pellix;
using namespace pellix::station;
using Steady = std::chrono::steady_clock;

double ms_since(Steady::time_point t0) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

struct Figures {
  std::vector<double> ms;
  void print(const char* what) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    auto at = [&](double q) {
      return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))];
    };
    std::printf("%-58s n=%zu  median %.3f ms  p99 %.3f ms  max %.3f ms\n", what, ms.size(), at(0.5),
                at(0.99), ms.back());
  }
};

class BenchSeat : public Seat {
 public:
  void answer(int64_t id, const Value& result, const std::string& error) override {
    last_id = id;
    last_result = result;
    last_error = error;
  }
  void event(const std::string&, const Value&) override {}
  int64_t last_id = 0;
  Value last_result;
  std::string last_error;
};

// One command through the station, its loop turned until the answer is there.
double round_trip(SimStation& st, BenchSeat& seat, int64_t session, int64_t id,
                  const std::string& cmd, const Value& params, std::string* error = nullptr) {
  auto t0 = Steady::now();
  st.command(session, id, cmd, params);
  while (seat.last_id != id && ms_since(t0) < 10000) {
    st.run_due();
    std::this_thread::yield();
  }
  if (error) *error = seat.last_id == id ? seat.last_error : "no answer";
  return ms_since(t0);
}

}  // namespace

int main() {
  test::Rigctld rigctld;
  std::printf("rigctld -m 1 on %s\n", rigctld.where().c_str());

  // Hamlib alone, through NET rigctl: the floor under everything the station adds.
  {
    rig_set_debug(RIG_DEBUG_NONE);
    RIG* rig = rig_init(RIG_MODEL_NETRIGCTL);
    rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), rigctld.where().c_str());
    if (rig_open(rig) != RIG_OK) {
      std::printf("rigctld did not open\n");
      return 1;
    }
    rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
    Figures f;
    for (int i = 0; i < 200; ++i) {
      auto t0 = Steady::now();
      freq_t back = 0;
      rig_set_freq(rig, RIG_VFO_CURR, 7000000 + 100 * i);
      rig_get_freq(rig, RIG_VFO_CURR, &back);
      f.ms.push_back(ms_since(t0));
    }
    f.print("Hamlib alone: rig_set_freq + rig_get_freq");
    rig_close(rig);
    rig_cleanup(rig);
  }

  SimOptions o;
  o.traffic = false;
  o.log = [](const std::string&) {};
  o.rig.kind = RigOption::Kind::rigctld;
  o.rig.model = 2;
  o.rig.device = rigctld.where();
  SimStation st(o);
  BenchSeat seat;
  int64_t session = st.attach(seat);
  int64_t id = 0;
  auto t0 = Steady::now();
  while (ms_since(t0) < 5000) {
    st.run_due();
    round_trip(st, seat, session, ++id, "rig_status", Value::object());
    if (text(seat.last_result, "cat_state") == "ready") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  Figures set;
  std::string error;
  int failed = 0;
  for (int i = 0; i < 200; ++i) {
    set.ms.push_back(round_trip(st, seat, session, ++id, "set_rig_freq",
                                Value{{"hz", 14000000 + 100 * i}}, &error));
    if (!error.empty() && failed++ == 0) std::printf("set_rig_freq: %s\n", error.c_str());
  }
  if (failed > 0) std::printf("%d of the sets failed\n", failed);
  set.print("Station: set_rig_freq answered (set, then read back)");

  // The same loop twice, paced alike (10 ms apart, across the worker's 1 s timeouts).
  auto loop = [&](const char* what) {
    Figures answer, turn;
    for (int i = 0; i < 200; ++i) {
      answer.ms.push_back(round_trip(st, seat, session, ++id, "get_status", Value::object()));
      auto t1 = Steady::now();
      st.run_due();
      turn.ms.push_back(ms_since(t1));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    answer.print((std::string("Command loop, ") + what + ": get_status").c_str());
    turn.print((std::string("Command loop, ") + what + ": one run_due()").c_str());
  };
  loop("CAT answering");
  // A CAT call stuck: rigctld stops answering, and a change waits on the worker for it.
  rigctld.pause();
  st.command(session, ++id, "set_rig_freq", Value{{"hz", 14074000}});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  loop("a CAT call stuck");
  rigctld.resume();
  st.detach(session);
  return 0;
}
