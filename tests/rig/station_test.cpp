// The window against the simulated station in this process: a press tunes the radio and the
// new reading comes back to the dial.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rig::testing
