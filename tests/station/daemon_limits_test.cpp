// The daemon against what would exhaust it: deep lines, numbers past every range.
#include <gtest/gtest.h>

#include <memory>

#include "daemon_harness.h"

namespace pellix::station {
namespace {

using testing::Daemon;
using testing::RawSeat;

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A raw client that has shown the daemon's token (the station speaks once it read it).
std::unique_ptr<RawSeat> seat_on(const Daemon& d, int receive_buffer = 0) {
  auto seat = std::make_unique<RawSeat>(d.port(), receive_buffer);
  seat->say(dump(Value{{"token", d.token()}}));
  return seat;
}

// Whether the station's log holds a line with `part`, asked with request `id`.
bool logged(RawSeat& seat, int64_t id, const std::string& part) {
  for (const Value& l : records(field(seat.command(id, "get_log"), "result"), "lines"))
    if (text(l, "message").find(part) != std::string::npos) return true;
  return false;
}

TEST(DaemonLimits, ADeeplyNestedLineIsDroppedAndTheSeatStillServed) {
  Daemon d({"--call", "K1DEP", "--no-traffic"});
  auto seat = seat_on(d);
  ASSERT_TRUE(seat->ok());
  // 400 KB, under the line bound: refused before any tree is built.
  ASSERT_TRUE(seat->say(R"({"id":1,"cmd":"get_status","params":{"deep":)" + nested(200000) + "}}"));
  EXPECT_EQ(text(field(seat->command(2, "get_status"), "result"), "callsign"), "K1DEP");
  EXPECT_TRUE(logged(*seat, 3, "dropped a line: nested deeper than 64 levels"));
}

}  // namespace
}  // namespace pellix::station
