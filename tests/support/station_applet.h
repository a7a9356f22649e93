// For an applet on the simulated station in this process: client actions that go nowhere
// and say yes, the applet's access with every `asks` entry granted, and a seat for the
// applet on a station of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pellix/station/client.h"
#include "pellix/station/clock.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"

namespace pellix::test {

class NoPlaces : public station::ClientActions {
 public:
  Done navigate(std::string_view) override { return Done::yes(); }
  Done open_applet(std::string_view, const Value&) override { return Done::yes(); }
  Done open_station(std::string_view) override { return Done::yes(); }
  Done show_on_map(std::string_view) override { return Done::yes(); }
  Done compose_mail(std::string_view, std::string_view, std::string_view) override {
    return Done::yes();
  }
  Done friend_(std::string_view) override { return Done::yes(); }
  bool is_friend(std::string_view) override { return false; }
  Done offer_contact_log(std::string_view) override { return Done::yes(); }
};

// `press` is the frame's press mark, for commands that need the operator's press.
inline station::AppletAccess granted_all(std::string name, const PressMark* press = nullptr) {
  station::AppletAccess a;
  a.name = std::move(name);
  a.granted = [](std::string_view) { return true; };
  a.press = press;
  return a;
}

// A station without traffic that logs nowhere.
inline station::SimOptions quiet_station() {
  station::SimOptions o;
  o.traffic = false;
  o.log = [](const std::string&) {};
  return o;
}

// An applet's seat on the simulated station in this process, on a hand-driven clock: a
// link that grants every ask (the frame's press mark its own), a FakeRuntime and a
// RecordingUi, and the Host to make the applet with.
struct StationSeat {
  explicit StationSeat(const std::string& applet, station::SimOptions o = quiet_station())
      : client(start(clock, std::move(o))),
        link(client->link_for(granted_all(applet, &ui.press_mark()), places)) {
    client->poll();
  }

  std::shared_ptr<station::ManualClock> clock = std::make_shared<station::ManualClock>();
  NoPlaces places;
  testing::RecordingUi ui;
  testing::FakeRuntime runtime;
  std::unique_ptr<station::StationClient> client;
  std::unique_ptr<Link> link;
  Host host{runtime, *link, ui};

 private:
  static std::unique_ptr<station::StationClient> start(std::shared_ptr<station::Clock> clock,
                                                       station::SimOptions o) {
    o.clock = std::move(clock);
    return station::in_process(o);
  }
};

}  // namespace pellix::test
