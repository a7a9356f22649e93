// The time from chat_post at one station to the line's inet_chat event at another, both
// on an ngircd of our own on loopback: median and p99 over N lines (default 200).
//   irc_rooms_bench [N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../tests/station/harness.h"
#include "../tests/support/ngircd.h"
#include "pellix/station/client.h"

using namespace pellix;
using namespace pellix::station;
using Steady = std::chrono::steady_clock;

namespace {

struct Side {
  Side(const std::string& call, const std::string& url, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    SimOptions o;
    o.callsign = call;
    o.traffic = false;
    o.data_dir = dir.string();
    o.inet = url;
    o.log = [](const std::string&) {};
    station = in_process(o);
    link = station->link_for(testing::access("chat"), actions);
    station->poll();
  }
  void request(const std::string& cmd, const Value& params) {
    link->request(cmd, params, [](const Value&, const std::string&) {});
  }
  testing::RecordingActions actions;
  std::unique_ptr<StationClient> station;
  std::unique_ptr<Link> link;
};

// Pumps both stations until `done` or `seconds` pass.
template <class Done>
bool pump(Side& a, Side& b, Done done, double seconds) {
  auto end = Steady::now() + std::chrono::duration<double>(seconds);
  while (Steady::now() < end) {
    a.station->poll();
    b.station->poll();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  test::IrcServer irc;
  if (!irc.ok()) {
    std::fprintf(stderr, "ngircd did not start\n");
    return 1;
  }
  auto dir = std::filesystem::temp_directory_path() / ("irc-bench-" + std::to_string(getpid()));
  Side a("N0AAA", irc.url(), dir / "a"), b("N0BBB", irc.url(), dir / "b");
  int heard = 0;
  Handle on = b.link->on("inet_chat", [&](const Value& e) {
    if (text(e, "what") == "chat_posted") ++heard;
  });
  // Both in the room: lines go until the first crosses.
  b.request("chat_fetch", Value{{"channel", "bench"}});
  a.request("chat_fetch", Value{{"channel", "bench"}});
  bool met = false;
  for (int i = 0; i < 30 && !met; ++i) {
    a.request("chat_post", Value{{"channel", "bench"}, {"text", "hello"}});
    met = pump(
        a, b, [&] { return heard > 0; }, 1);
  }
  if (!met) {
    std::fprintf(stderr, "the stations never met in the room\n");
    return 1;
  }
  pump(
      a, b, [] { return false; }, 2);
  // Lines a little slower than the pace a station keeps for the server, so none queues.
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    heard = 0;
    auto t0 = Steady::now();
    a.request("chat_post", Value{{"channel", "bench"}, {"text", "line " + std::to_string(i)}});
    if (!pump(
            a, b, [&] { return heard > 0; }, 5)) {
      std::fprintf(stderr, "line %d never arrived\n", i);
      continue;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
    pump(
        a, b, [] { return false; }, 0.55 - ms.back() / 1000);
  }
  on.off();
  std::filesystem::remove_all(dir);
  if (ms.empty()) return 1;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))];
  };
  std::printf("chat_post at one station to inet_chat at the other, through ngircd on loopback\n");
  std::printf("lines %zu of %d  median %.2f ms  p99 %.2f ms  max %.2f ms\n", ms.size(), n, at(0.5),
              at(0.99), ms.back());
  return 0;
}
