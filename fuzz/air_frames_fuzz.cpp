// Frames from the air into the simulated station, as its air hands them on: each line of
// the input is one datagram. Whatever they hold, the station must stay whole, and answer
// a seat after them.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "pellix/station/sim.h"

using namespace pellix::station;
using pellix::Value;

namespace {

class Sink : public Seat {
 public:
  void answer(int64_t, const Value&, const std::string& error) override {
    answered = true;
    failed = !error.empty();
  }
  void event(const std::string&, const Value&) override {}
  bool answered = false, failed = false;
};

class NoAir : public Air {
 public:
  void transmit(const Value&) override {}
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
    station->set_air(&air);
    session = station->attach(seat);
    // A line of ours waits for its acknowledgment, so acks have something to find.
    station->command(session, 1, "send_chat", Value{{"to", "K1ABC"}, {"text", "hello"}});
  }
  ~Bench() {
    station->set_air(nullptr);
    station->detach(session);
  }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  NoAir air;
  std::unique_ptr<SimStation> station;
  Sink seat;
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
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view datagram = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (datagram.size() > 65536) continue;
    auto frame = pellix::parse(datagram);
    if (!frame || !pellix::is_record(*frame) || !pellix::field(*frame, "type").is_string())
      continue;
    station.heard(*frame);
    bench->clock->advance(500);
    station.run_due();
  }
  bench->seat.answered = false;
  station.command(bench->session, 2, "get_messages", Value{{"limit", 50}, {"include_body", true}});
  if (!bench->seat.answered || bench->seat.failed) std::abort();
  bench->clock->advance(60000);
  station.run_due();
  return 0;
}
