// The Updates window against the simulated station in this process, on a hand-driven clock.
#include <gtest/gtest.h>

#include "main.h"
#include "pellix/station/client.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"
#include "station_applet.h"

using pellix::Done;
using pellix::Value;

namespace {

TEST(UpdatesOnTheStation, AnAppletRowGoesThroughItsUpdateToInstalled) {
  auto clock = std::make_shared<pellix::station::ManualClock>();
  pellix::station::SimOptions options;
  options.traffic = false;
  options.clock = clock;
  auto station = pellix::station::in_process(options);
  pellix::testing::RecordingUi ui;
  pellix::testing::FakeRuntime runtime;
  pellix::test::NoPlaces places;
  auto link = station->link_for(pellix::test::granted_all("updates", &ui.press_mark()), places);
  station->poll();
  pellix::Host host{runtime, *link, ui};
  updates::Updates app(host);
  auto frame = [&] {
    station->poll();
    ui.draw(app, 780, 4000);
  };

  frame();
  frame();
  ASSERT_EQ(ui.at("button", "applet:checkers").label, "Update");
  EXPECT_TRUE(ui.shows("Pellix 3.2.0"));
  EXPECT_TRUE(ui.has("button", pellix::testing::Target::label("Install")));

  ui.press("applet:checkers");
  frame();
  frame();
  EXPECT_EQ(ui.find("hint").at(0)->text, "Checkers: updating.");
  EXPECT_TRUE(ui.shows("Updating..."));
  EXPECT_FALSE(ui.has("button", "applet:checkers"));

  bool installing = false;
  for (int i = 0; i < 20; ++i) {
    clock->advance(500);
    frame();
    installing = installing || ui.shows_part("Installing 1.2.0");
  }
  EXPECT_TRUE(installing);
  EXPECT_FALSE(ui.shows("Updating..."));
  EXPECT_TRUE(ui.shows_part("Up to date: Chat, Checkers, "));
  EXPECT_TRUE(ui.shows_part("  Checkers: updated (you pressed Update)"));
}

}  // namespace
