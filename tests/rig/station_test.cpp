// The window against the simulated station in this process: a press tunes the radio and the
// new reading comes back to the dial.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "applet.h"
#include "pellix/station/client.h"
#include "pellix/testing/fakes.h"
#include "station_applet.h"

namespace pellix::rig::testing {
namespace {

using pellix::Value;

TEST(RigOnTheStation, APressTunesTheRadioAndTheNewReadingShows) {
  pellix::test::StationSeat at("rig");
  RigControl applet(at.host);
  applet.load(nullptr);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      at.ui.draw(applet, 760, 560);
      at.clock->advance(500);
      at.client->poll();
    }
    at.ui.draw(applet, 760, 560);
  };
  auto dial = [&] { return at.ui.find("heading").front()->text; };

  frames(4);
  EXPECT_EQ(dial(), "14.074.000  MHz");
  EXPECT_TRUE(at.ui.shows("Kestrel KX-710"));
  EXPECT_TRUE(at.ui.shows("ready"));
  EXPECT_TRUE(at.ui.has("button", "Antenna tuner") || at.ui.shows("Antenna tuner"));

  at.ui.type("freq", "7.074");
  at.ui.press("Tune VFO");
  frames(2);
  EXPECT_EQ(dial(), "7.074.000  MHz");
  EXPECT_TRUE(at.ui.shows("40 m  (USB part)"));
  EXPECT_EQ(at.runtime.saved()["last"], (Value{{"40 m", 7074000}}));
}

// The same window on Hamlib's dummy rig: what it offers is what the dummy's caps say.
TEST(RigOnTheStation, OnHamlibsDummyRigTheWindowOffersWhatItsCapsSay) {
  auto o = pellix::test::quiet_station();
  o.rig.kind = pellix::station::RigOption::Kind::hamlib;
  o.rig.model = 1;
  pellix::test::StationSeat at("rig", o);
  RigControl applet(at.host);
  applet.load(nullptr);
  // The radio answers from its own thread: real time passes between the frames.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      at.ui.draw(applet, 760, 560);
      at.clock->advance(500);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      at.client->poll();
    }
    at.ui.draw(applet, 760, 560);
  };
  frames(14);  // the rig file is asked again 5 s after an early refusal
  EXPECT_TRUE(at.ui.shows("Hamlib Dummy"));
  EXPECT_TRUE(at.ui.shows("ready"));
  auto mode = at.ui.find("dropdown");
  const pellix::testing::Widget* modes = nullptr;
  for (auto* w : mode)
    if (w->key == "mode") modes = w;
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->items, (std::vector<std::string>{"USB", "FM", "LSB", "AM", "CW", "CW reverse"}));
  // The attenuator's steps are the dummy's own list.
  EXPECT_TRUE(at.ui.shows("Attenuator"));
  using pellix::testing::Target;
  ASSERT_TRUE(at.ui.has("button", Target::label("20 dB")));
  at.ui.press(Target::label("20 dB"));
  frames(8);
  EXPECT_TRUE(at.ui.has("button", Target::label("[20 dB]")));
}

// Tune, then Stop within three seconds, while the tune waits for clear air and while it
// transmits: the first press reaches the station, which unkeys at once.
TEST(RigOnTheStation, StopEndsATuneOnTheFirstPressAndTheRadioUnkeys) {
  for (double after : {0.5, 2.5}) {
    SCOPED_TRACE(after);
    pellix::test::StationSeat at("rig");
    RigControl applet(at.host);
    applet.load(nullptr);
    auto step = [&](double secs) {
      at.ui.draw(applet, 760, 560);
      at.clock->advance(static_cast<int64_t>(secs * 1000));
      at.client->poll();
    };
    for (int i = 0; i < 4; ++i) step(0.5);
    at.ui.draw(applet, 760, 560);
    std::string scope;
    for (const auto* b : at.ui.find("button"))
      if (b->label == "Tune the antenna") scope = b->scope;
    ASSERT_FALSE(scope.empty());
    at.ui.press(pellix::testing::Target("press").in(scope));
    for (double t = 0; t < after; t += 0.25) step(0.25);
    at.ui.draw(applet, 760, 560);
    ASSERT_TRUE(at.ui.has("button", pellix::testing::Target("stop").in(scope)));
    EXPECT_EQ(at.ui.shows("TRANSMITTING"), after > 1.5);

    at.ui.press(pellix::testing::Target("stop").in(scope));
    at.ui.draw(applet, 760, 560);
    at.client->poll();
    // Asked straight from the station, before any window poll: the tune is over.
    Value controls, status;
    at.link->request("get_rig_controls", Value{{"refresh", true}},
                     [&](const Value& r, const std::string&) { controls = r; });
    at.link->request("rig_status", {}, [&](const Value& r, const std::string&) { status = r; });
    at.client->poll();
    EXPECT_EQ(controls["tune_state"], "off");
    EXPECT_EQ(controls["tx_active"], false);
    EXPECT_EQ(status["keyed"], false);
    step(0.25);
    step(0.25);
    at.ui.draw(applet, 760, 560);
    EXPECT_FALSE(at.ui.has("button", pellix::testing::Target("stop").in(scope)));
    EXPECT_TRUE(at.ui.shows("The tune was stopped before the tuner matched the antenna.") ||
                at.ui.shows("Tune stopped."));
  }
}

}  // namespace
}  // namespace pellix::rig::testing
