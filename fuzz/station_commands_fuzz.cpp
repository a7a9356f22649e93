// A seat's lines into the simulated station's command table, as the daemon takes them:
// every line with an id must be answered exactly once, whatever the rest of it holds.
// Lines are cut at newlines; each one also moves the station's clock on a little, so its
// timers (lines on the air, the board's actions, late answers) run between commands.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>

#include "link/json_lines.h"
#include "pellix/station/sim.h"
#include "station_bench.h"

using namespace pellix::station;
using pellix::Value;

namespace {

// Half the inputs are answered as the daemon's seats are: with results already written,
// which must read back as a record.
class CountingSeat : public Seat {
 public:
  void answer(int64_t id, const Value&, const std::string&) override { ++answers[id]; }
  void event(const std::string&, const Value&) override {}
  bool takes_text() override { return text; }
  void answer_text(int64_t id, const std::string& result) override {
    auto v = pellix::parse(result);
    if (!v || !v->is_object()) std::abort();
    ++answers[id];
  }
  std::map<int64_t, int> answers;
  bool text = false;
};

struct Bench {
  Bench() {
    station = std::make_unique<SimStation>(fuzzing::quiet_options(clock));
    session = station->attach(seat);
  }
  ~Bench() { station->detach(session); }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<SimStation> station;
  CountingSeat seat;
  int64_t session = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bench& bench = fuzzing::bench_for_input<Bench>();
  SimStation& station = *bench.station;
  CountingSeat& seat = bench.seat;
  auto& clock = bench.clock;
  int64_t session = bench.session;
  seat.text = size % 2 == 1;
  fuzzing::for_each_line(data, size, [&](std::string_view line) {
    std::string why;
    auto cmd = read_command_line(line, why);
    clock->advance(static_cast<int64_t>(line.size()) * 37);
    station.run_due();
    // The daemon answers these itself: no command given, or a change of its faults.
    if (!cmd || cmd->cmd.empty() || cmd->cmd == "sim_fault") return;
    int before = seat.answers[cmd->id];
    station.command(session, cmd->id, cmd->cmd, cmd->params);
    if (seat.answers[cmd->id] != before + 1) std::abort();  // unanswered, or twice
  });
  clock->advance(60000);
  station.run_due();
  if (seat.answers.size() > 100000) seat.answers.clear();
  return 0;
}
