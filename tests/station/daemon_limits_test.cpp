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

using testing::all_connected;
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

// Asks until the log holds it or the time runs out; request ids from `id` up.
bool logged_within(RawSeat& seat, int64_t id, const std::string& part, double seconds = 120) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!logged(seat, id++, part)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// The session number of a seat that just showed its token, from its first line.
int64_t session_of(RawSeat& seat) {
  auto first = seat.next();
  return first ? whole(field(field(*first, "data"), "me"), "session") : 0;
}

// 200 station chat lines of 250 bytes, so each get_station_chat answer is about 64 KB.
void fill_station_chat(RawSeat& talker) {
  std::string lines;
  for (int i = 1; i <= 200; ++i)
    lines += R"({"id":)" + std::to_string(i) + R"(,"cmd":"send_station_chat","params":{"text":")" +
             std::string(250, 'x') + "\"}}\n";
  ASSERT_TRUE(talker.say(lines, false));
  ASSERT_TRUE(field(talker.answer(200), "result").is_object());
}

std::string asks_for_chat(int n) {
  std::string lines;
  for (int i = 1; i <= n; ++i)
    lines += R"({"id":)" + std::to_string(i) + R"(,"cmd":"get_station_chat"})" + "\n";
  return lines;
}

TEST(DaemonLimits, ASeatThatReadsNothingIsCutOffAndTheCutLogged) {
  Daemon d({"--call", "K1MEM", "--no-traffic"});
  auto talker = seat_on(d);
  fill_station_chat(*talker);

  auto sleeper = seat_on(d, 4096);
  int64_t session = session_of(*sleeper);
  ASSERT_GT(session, 0);
  // About 64 KB an answer, 25 MB in all, none of it read.
  sleeper->say(asks_for_chat(400), false);
  EXPECT_TRUE(sleeper->gone(20));
  EXPECT_TRUE(logged(
      *talker, 201,
      "seat " + std::to_string(session) + " left: cut off: it left 16 MiB of output unread"));
}

TEST(DaemonLimits, SeatsThatReadNothingPastTheTotalAreCutLargestFirst) {
  Daemon d({"--call", "K1MEM", "--no-traffic"});
  auto talker = seat_on(d);
  fill_station_chat(*talker);
  // Eight seats of 15 MiB each, under their own bound but past the 64 MiB of all.
  std::vector<std::unique_ptr<RawSeat>> sleepers;
  for (int i = 0; i < 8; ++i) {
    sleepers.push_back(seat_on(d, 4096));
    ASSERT_TRUE(sleepers.back()->next());
  }
  for (auto& s : sleepers) s->say(asks_for_chat(15 * 16), false);
  ASSERT_TRUE(
      logged_within(*talker, 201, "left more than 64 MiB of output unread and it held the most"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int cut = 0;
  for (auto& s : sleepers) cut += s->gone(0);
  EXPECT_GE(cut, 1);
  EXPECT_FALSE(logged(*talker, 1000, "it left 16 MiB of output unread"));
}

TEST(DaemonLimits, UnfinishedLinesPastTheirTotalCutTheLargest) {
  Daemon d({"--call", "K1MEM", "--no-traffic"});
  auto watcher = seat_on(d);
  ASSERT_TRUE(watcher->next());
  // 40 lines of almost 1 MiB each, none finished: more than the 32 MiB all may hold.
  std::vector<std::unique_ptr<RawSeat>> seats;
  std::string part = R"({"id":1,"cmd":"get_status","params":{"pad":")" + std::string(1000000, 'p');
  for (int i = 0; i < 40; ++i) {
    seats.push_back(seat_on(d));
    ASSERT_TRUE(seats.back()->next());
  }
  for (auto& s : seats) s->say(part, false);
  // Once the daemon has read it all, at least 7 of them were let go.
  std::vector<bool> cut(seats.size(), false);
  auto count = [&] {
    for (size_t i = 0; i < seats.size(); ++i) cut[i] = cut[i] || seats[i]->gone(0);
    return std::count(cut.begin(), cut.end(), true);
  };
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (count() < 7 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GE(count(), 7);
  EXPECT_LE(count(), 9);
  // Those left finish their lines and are answered.
  for (size_t i = 0; i < seats.size(); ++i) {
    if (cut[i]) continue;
    seats[i]->say("\"}}");
    EXPECT_EQ(text(field(seats[i]->answer(1), "result"), "callsign"), "K1MEM") << i;
  }
  EXPECT_TRUE(logged(*watcher, 1, "cut off: the seats sent more than 32 MiB of unfinished lines"));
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
