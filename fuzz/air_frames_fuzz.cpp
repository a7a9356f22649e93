// Frames from the air into the simulated station, as its air hands them on: each line of
// the input is one datagram. Whatever they hold, the station must stay whole, and answer
// a seat after them.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "pellix/station/sim.h"
#include "station_bench.h"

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

struct Bench {
  Bench() {
    station = std::make_unique<SimStation>(fuzzing::quiet_options(clock));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bench* bench = &fuzzing::bench_for_input<Bench>();
  SimStation& station = *bench->station;
  fuzzing::for_each_line(data, size, [&](std::string_view datagram) {
    if (datagram.size() > 65536) return;
    auto frame = pellix::parse(datagram);
    if (!frame || !pellix::is_record(*frame) || !pellix::field(*frame, "type").is_string()) return;
    station.heard(*frame);
    bench->clock->advance(500);
    station.run_due();
  });
  bench->seat.answered = false;
  station.command(bench->session, 2, "get_messages", Value{{"limit", 50}, {"include_body", true}});
  if (!bench->seat.answered || bench->seat.failed) std::abort();
  bench->clock->advance(60000);
  station.run_due();
  return 0;
}
