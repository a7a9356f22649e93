// The window against the simulated station in this process: a press tunes the radio and the
// new reading comes back to the dial.
#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/station/client.h"
#include "pellix/testing/fakes.h"
#include "station_applet.h"

namespace rig::testing {
namespace {

using pellix::Done;
using pellix::Value;

TEST(RigOnTheStation, APressTunesTheRadioAndTheNewReadingShows) {
  auto clock = std::make_shared<pellix::station::ManualClock>();
  pellix::station::SimOptions o;
  o.traffic = false;
  o.clock = clock;
  auto station = pellix::station::in_process(o);
  pellix::testing::RecordingUi ui;
  pellix::testing::FakeRuntime runtime;
  pellix::test::NoPlaces places;
  auto link = station->link_for(pellix::test::granted_all("rig", &ui.press_mark()), places);
  station->poll();
  pellix::Host host{runtime, *link, ui};
  RigControl applet(host);
  applet.load(nullptr);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      ui.draw(applet, 760, 560);
      clock->advance(500);
      station->poll();
    }
    ui.draw(applet, 760, 560);
  };
  auto dial = [&] { return ui.find("heading").front()->text; };

  frames(4);
  EXPECT_EQ(dial(), "14.074.000  MHz");
  EXPECT_TRUE(ui.shows("Kestrel KX-710"));
  EXPECT_TRUE(ui.shows("ready"));
  EXPECT_TRUE(ui.has("button", "Antenna tuner") || ui.shows("Antenna tuner"));

  ui.type("freq", "7.074");
  ui.press("Tune VFO");
  frames(2);
  EXPECT_EQ(dial(), "7.074.000  MHz");
  EXPECT_TRUE(ui.shows("40 m  (USB part)"));
  EXPECT_EQ(runtime.saved()["last"], (Value{{"40 m", 7074000}}));
}

}  // namespace
}  // namespace rig::testing
