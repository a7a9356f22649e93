// The daemon against what would exhaust it: deep lines, running out of descriptors, storms
// of connections, seats that read nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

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

TEST(DaemonLimits, OutOfDescriptorsItRestsAndTakesTheWaitingAsSeatsLeave) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's checks of a virtual call open a pipe: with no descriptor free they fail.
  GTEST_SKIP() << "needs descriptors the sanitizer would take";
#endif
  Daemon d({"--call", "K1FDS", "--no-traffic"}, 0, 24);
  std::vector<std::unique_ptr<RawSeat>> seats;
  for (int i = 0; i < 40; ++i) seats.push_back(seat_on(d));
  ASSERT_TRUE(seats[0]->next(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<RawSeat*> served = {seats[0].get()}, waiting;
  for (size_t i = 1; i < seats.size(); ++i)
    (seats[i]->next(0) ? served : waiting).push_back(seats[i].get());
  ASSERT_GE(waiting.size(), 10u);

  // The listener stays readable all along; the daemon must not spin on it.
  double before = d.cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(d.cpu_seconds() - before, 0.3);

  int told = 0;
  for (const Value& l : records(field(served[0]->command(1, "get_log"), "result"), "lines"))
    told += text(l, "message").find("cannot take more seats") != std::string::npos;
  EXPECT_EQ(told, 1);

  // As seats leave, those that waited are taken.
  for (RawSeat* s : served) s->hang_up();
  size_t expected = std::min(served.size(), waiting.size()), taken = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (taken < expected && std::chrono::steady_clock::now() < end) {
    for (RawSeat*& s : waiting)
      if (s && s->next(0)) {
        ++taken;
        s = nullptr;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(taken, expected) << served.size() << " were served at first";
}

// Polls every client until all are connected; how many are.
size_t all_connected(std::vector<std::unique_ptr<StationClient>>& clients, double seconds) {
  size_t up = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    up = 0;
    for (auto& c : clients) {
      c->poll();
      up += c->connected();
    }
    if (up == clients.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return up;
}

TEST(DaemonLimits, ConnectStormsServeEveryClient) {
  Daemon d({"--call", "K1STM", "--no-traffic"});
  std::vector<std::unique_ptr<StationClient>> clients;
  TcpOptions o;
  o.log = [](const std::string&) {};
  for (int i = 0; i < 200; ++i) clients.push_back(tcp("127.0.0.1", d.port(), d.seat(o)));
  EXPECT_EQ(all_connected(clients, 30), clients.size());
  // A restart: all of them come back together.
  d.stop();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (auto& c : clients)
    while (c->connected() && std::chrono::steady_clock::now() < end) c->poll();
  d.restart();
  EXPECT_EQ(all_connected(clients, 30), clients.size());
}

}  // namespace
}  // namespace pellix::station
