// The simulated station in this process on a hand-driven clock, with one game's player on
// its air, and a link for the game's applet.
#pragma once

#include <memory>
#include <string>

#include "pellix/station/client.h"
#include "pellix/station/clock.h"
#include "station_applet.h"

namespace pellix::test {

template <class Player>
struct PlayerStation {
  // `call` and `rules` are the player's callsign and rules version.
  PlayerStation(const std::string& applet, const std::string& call, const std::string& rules) {
    station::SimOptions o = quiet_station();
    o.clock = clock;
    o.bots.push_back([this, call, rules] {
      auto p = std::make_unique<Player>(call, rules);
      player = p.get();
      return p;
    });
    client = station::in_process(o);
    link = client->link_for(granted_all(applet), actions);
    client->poll();
  }

  std::shared_ptr<station::ManualClock> clock = std::make_shared<station::ManualClock>();
  Player* player = nullptr;  // the station owns it
  std::unique_ptr<station::StationClient> client;
  NoPlaces actions;
  std::unique_ptr<Link> link;
};

}  // namespace pellix::test
