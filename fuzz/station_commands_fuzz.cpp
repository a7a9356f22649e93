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

// A station takes a while to open, so one serves many inputs (a crash found this way is
// replayed alone on a fresh one).
struct Bench {
  Bench() {
    SimOptions o;
    o.traffic = false;
    o.clock = clock;
    o.log = [](const std::string&) {};
    station = std::make_unique<SimStation>(o);
    session = station->attach(seat);
  }
  ~Bench() { station->detach(session); }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<SimStation> station;
  CountingSeat seat;
  int64_t session = 0;
};

constexpr int kInputsPerStation = 500;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<Bench> bench;
  static int inputs = 0;
  if (!bench || ++inputs % kInputsPerStation == 0) {
    bench.reset();
    bench = std::make_unique<Bench>();
  }
  SimStation& station = *bench->station;
  CountingSeat& seat = bench->seat;
  auto& clock = bench->clock;
  int64_t session = bench->session;
  seat.text = size % 2 == 1;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    std::string why;
    auto cmd = read_command_line(line, why);
    clock->advance(static_cast<int64_t>(line.size()) * 37);
    station.run_due();
    // The daemon answers these itself: no command given, or a change of its faults.
    if (!cmd || cmd->cmd.empty() || cmd->cmd == "sim_fault") continue;
    int before = seat.answers[cmd->id];
    station.command(session, cmd->id, cmd->cmd, cmd->params);
    if (seat.answers[cmd->id] != before + 1) std::abort();  // unanswered, or twice
  }
  clock->advance(60000);
  station.run_due();
  if (seat.answers.size() > 100000) seat.answers.clear();
  return 0;
}
