// The Manager against the simulated station in this process, on a hand-driven clock: the
// board is connected again from the Connection page, a setting goes to the radio, and the
// radio's late answer comes back to the action.
#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/station/client.h"
#include "pellix/testing/fakes.h"
#include "station_applet.h"

namespace pellix::meshcore {
namespace {

using pellix::Value;
using pellix::testing::Target;

class NoPlaces : public pellix::station::ClientActions {
 public:
  pellix::Done navigate(std::string_view) override { return pellix::Done::no("none"); }
  pellix::Done open_applet(std::string_view, const Value&) override { return {}; }
  pellix::Done open_station(std::string_view) override { return {}; }
  pellix::Done show_on_map(std::string_view) override { return {}; }
  pellix::Done compose_mail(std::string_view, std::string_view, std::string_view) override {
    return {};
  }
  pellix::Done friend_(std::string_view) override { return {}; }
  bool is_friend(std::string_view) override { return false; }
  pellix::Done offer_contact_log(std::string_view) override { return {}; }
};

struct AtTheStation {
  AtTheStation() {
    pellix::station::SimOptions o = pellix::test::quiet_station();
    o.clock = clock;
    station = pellix::station::in_process(o);
    link = station->link_for(pellix::test::granted_all("meshcore", &ui.press_mark()), places);
    station->poll();
    host = std::make_unique<pellix::Host>(pellix::Host{runtime, *link, ui});
    app = std::make_unique<Manager>(*host);
  }
  void frame() {
    ui.draw(*app, 780, 600);
    station->poll();
  }
  // Simulated time passes in frames a quarter second apart.
  void run(double secs) {
    for (double t = 0; t < secs; t += 0.25) {
      clock->advance(250);
      station->poll();
      frame();
    }
  }

  std::shared_ptr<pellix::station::ManualClock> clock =
      std::make_shared<pellix::station::ManualClock>();
  NoPlaces places;
  pellix::testing::FakeRuntime runtime;
  pellix::testing::RecordingUi ui;
  std::unique_ptr<pellix::station::StationClient> station;
  std::unique_ptr<pellix::Link> link;
  std::unique_ptr<pellix::Host> host;
  std::unique_ptr<Manager> app;
};

TEST(AtTheStation, ConnectTheBoardChangeItsPowerAndSeeTheRadiosAnswer) {
  AtTheStation at;
  at.run(1);
  ASSERT_TRUE(at.ui.shows("connected by USB cable"));

  at.ui.press("Turn the link off");
  at.run(1);
  EXPECT_TRUE(at.ui.toasted("The MeshCore link is off."));
  EXPECT_TRUE(at.ui.shows("off"));

  // The board's port is chosen again from the list; nothing else is offered but a plain port.
  const auto& ports = at.ui.at("dropdown", "port");
  EXPECT_EQ(ports.text, "CP2102 USB to UART  (/dev/ttyACM0)");
  at.ui.press("Turn the link on");
  at.frame();
  at.ui.press("Turn it on");
  at.run(3);
  EXPECT_TRUE(at.ui.toasted(
      "The station is connecting to the MeshCore radio; this page shows when it is connected."));
  at.run(5);
  EXPECT_TRUE(at.ui.shows("connected by USB cable"));

  at.ui.pick(Target("tabs"), "Radio");
  at.frame();
  EXPECT_TRUE(at.ui.shows("20 dBm (most this radio allows: 22)"));
  at.ui.type("Power (dBm)", "14");
  at.frame();
  at.ui.press("Set power");
  at.frame();
  EXPECT_TRUE(at.ui.toasted("Transmit power: sent to the radio..."));
  EXPECT_FALSE(at.ui.toasted("Transmit power: done."));
  at.run(2);  // the radio answers about 0.8 s later
  EXPECT_TRUE(at.ui.toasted("Transmit power: done."));
  EXPECT_TRUE(at.ui.shows("14 dBm (most this radio allows: 22)"));

  at.ui.pick(Target("tabs"), "Actions");
  at.frame();
  EXPECT_TRUE(at.ui.shows("Transmit power"));
  EXPECT_EQ(at.ui.with_text("done: the radio accepted it")->tone, "ok");

  // With the link off the pages stay readable, and a change is not sent.
  at.ui.pick(Target("tabs"), "Connection");
  at.frame();
  at.ui.press("Turn the link off");
  at.run(1);
  at.ui.pick(Target("tabs"), "Radio");
  at.frame();
  EXPECT_EQ(at.ui.at("notice", Target::nth("notice", 0)).title, "The MeshCore link is off");
  at.ui.press("Set power");
  at.run(1);
  EXPECT_TRUE(at.ui.toasted("MeshCore: the MeshCore link is off"));
  EXPECT_EQ(at.app->core().log().entries().at(0)->text, "not sent: the MeshCore link is off");
}

// The settings go to a file and back to the simulated board: the keys of its private
// channel come from the station, and the import's commands are ones the board takes.
TEST(AtTheStation, SettingsToAFileAndBack) {
  AtTheStation at;
  at.run(1);
  at.ui.pick(Target("tabs"), "Actions");
  at.frame();
  at.ui.press("Export settings");
  at.run(1);
  auto text = at.runtime.files().text("meshcore-settings.json");
  ASSERT_TRUE(text);
  ASSERT_TRUE(at.runtime.files().is_private("meshcore-settings.json"));
  Value doc = *pellix::parse(*text);
  ASSERT_EQ(doc["channels"].size(), 4u);
  EXPECT_EQ(pellix::text(doc["channels"][2], "name"), "Club");
  EXPECT_EQ(pellix::text(doc["channels"][2], "key").size(), 32u);

  doc["identity"]["name"] = "N0CALL portable";
  doc["radio"]["sf"] = 9;
  doc["channels"][2]["key"] = "0123456789abcdef0123456789abcdef";
  doc["channels"].push_back(Value{{"slot", 5}, {"name", "#emcomm"}});
  at.runtime.files().put("meshcore-settings.json", pellix::dump(doc));
  at.run(4);
  at.ui.press("Preview the import");
  at.run(1);
  ASSERT_TRUE(at.ui.has("Import settings?"));
  EXPECT_TRUE(at.ui.shows("\"Club\"  →  \"Club\" with another key"));
  at.ui.press("Apply all");
  at.run(8);
  EXPECT_TRUE(at.ui.shows("All 4 changes were applied."));
  Value st = at.app->core().status() ? *at.app->core().status() : Value();
  EXPECT_EQ(pellix::text(st, "name"), "N0CALL portable");
  EXPECT_EQ(pellix::whole(st, "sf"), 9);
  EXPECT_EQ(pellix::records(st, "channels").size(), 5u);
  Value keys;
  at.link->request("get_meshcore_channel_keys", Value::object(),
                   [&](const Value& r, const std::string&) { keys = r; });
  at.station->poll();
  EXPECT_EQ(pellix::text(keys["channels"][2], "key"), "0123456789abcdef0123456789abcdef");
}

}  // namespace
}  // namespace pellix::meshcore
