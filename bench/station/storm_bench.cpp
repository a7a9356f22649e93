// A connect storm: 200 clients dial one daemon at once, then the daemon is stopped (and
// later killed) and started again under all of them. Prints how long until every client
// was served each time, and how often the clients had to hang up on a silent station.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "daemon_harness.h"

using namespace pellix::station;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kClients = 200;

// Seconds from t0 until every client is connected (at most a minute).
double until_all_connected(std::vector<std::unique_ptr<StationClient>>& clients,
                           Steady::time_point t0, size_t& up) {
  up = testing::all_connected(clients, 60);
  return std::chrono::duration<double>(Steady::now() - t0).count();
}

}  // namespace

int main() {
  testing::Daemon d({"--call", "K1STM", "--no-traffic"});
  std::atomic<int> silent{0};
  TcpOptions o;
  o.log = [&](const std::string& l) { silent += l.find("said nothing") != std::string::npos; };
  std::vector<std::unique_ptr<StationClient>> clients;
  size_t up = 0;
  auto t0 = Steady::now();
  for (int i = 0; i < kClients; ++i) clients.push_back(tcp("127.0.0.1", d.port(), d.seat(o)));
  double first = until_all_connected(clients, t0, up);
  std::printf("%d clients dialing at once: %zu served in %.2f s\n", kClients, up, first);
  bool all = up == clients.size();

  for (int sig : {SIGTERM, SIGKILL}) {
    d.stop(sig);
    for (auto& c : clients)
      while (c->connected()) c->poll();
    auto t1 = Steady::now();
    d.restart();
    double again = until_all_connected(clients, t1, up);
    std::printf("daemon %s and started again: %zu served again in %.2f s\n",
                sig == SIGTERM ? "stopped" : "killed", up, again);
    all = all && up == clients.size();
  }
  std::printf("clients that hung up on a silent station: %d\n", silent.load());
  return all ? 0 : 1;
}
