// Two station daemons on free loopback ports that share one simulated air, a TCP client
// of each, and a link of each for one applet: for games played between two clients.
//
//   pellix::test::TwoStations two("checkers", "K1AAA", "K2BBB");
//   ASSERT_TRUE(two.up());
//   ... an applet on *two.la, another on *two.lb ...
//   two.pump([&] { return done(); }, 10);
//
// Needs daemon_harness.h (tests/station) and PELLIX_STATION_BIN.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "daemon_harness.h"
#include "pellix/station/client.h"
#include "station_applet.h"

namespace pellix::test {

struct TwoStations {
  using Daemon = station::testing::Daemon;

  TwoStations(const std::string& applet, const std::string& call_a, const std::string& call_b)
      : air(station::testing::fresh_air()),
        da({"--call", call_a, "--air", air, "--no-traffic"}),
        db({"--call", call_b, "--air", air, "--no-traffic"}) {
    if (da.port() <= 0 || db.port() <= 0) return;
    station::TcpOptions quiet;
    quiet.log = [](const std::string&) {};
    ca = station::tcp("127.0.0.1", da.port(), da.seat(quiet));
    cb = station::tcp("127.0.0.1", db.port(), db.seat(quiet));
    la = ca->link_for(granted_all(applet), actions);
    lb = cb->link_for(granted_all(applet), actions);
  }

  // Polls both clients until `done` or the time runs out (in seconds); true when done.
  bool pump(const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      ca->poll();
      cb->poll();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  // Both daemons started and both clients ready.
  bool up() {
    if (!ca || !cb) return false;
    return pump([this] { return ca->ready() && cb->ready(); }, 10);
  }

  std::string air;
  Daemon da, db;
  std::unique_ptr<station::StationClient> ca, cb;
  NoPlaces actions;
  std::unique_ptr<Link> la, lb;
};

}  // namespace pellix::test
