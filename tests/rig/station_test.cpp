// The window against the simulated station in this process: a press tunes the radio and the
// new reading comes back to the dial.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "applet.h"
#include "pellix/station/client.h"
#include "pellix/testing/fakes.h"
#include "station_applet.h"

namespace rig::testing {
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

}  // namespace
}  // namespace rig::testing
