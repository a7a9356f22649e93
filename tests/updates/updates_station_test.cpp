// The Updates window against the simulated station in this process, on a hand-driven clock.
#include <gtest/gtest.h>

#include "applet.h"
#include "pellix/station/client.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"
#include "pellix/util.h"
#include "station_applet.h"

using pellix::Value;

namespace {

// The window on a seat of the simulated station; a frame reads what came and draws.
class UpdatesOnTheStation : public ::testing::Test {
 protected:
  void frame() {
    at.client->poll();
    at.ui.draw(app, 780, 4000);
  }

  pellix::test::StationSeat at{"updates"};
  pellix::updates::Updates app{at.host};
};

TEST_F(UpdatesOnTheStation, AnAppletRowGoesThroughItsUpdateToInstalled) {
  frame();
  frame();
  ASSERT_EQ(at.ui.at("button", "applet:checkers").label, "Update");
  EXPECT_TRUE(at.ui.shows("Pellix 3.2.0"));
  EXPECT_TRUE(at.ui.has("button", pellix::testing::Target::label("Install")));

  at.ui.press("applet:checkers");
  frame();
  frame();
  EXPECT_EQ(at.ui.find("hint").at(0)->text, "Checkers: updating.");
  EXPECT_TRUE(at.ui.shows("Updating..."));
  EXPECT_FALSE(at.ui.has("button", "applet:checkers"));

  bool installing = false;
  for (int i = 0; i < 20; ++i) {
    at.clock->advance(500);
    frame();
    installing = installing || at.ui.shows_part("Installing 1.2.0");
  }
  EXPECT_TRUE(installing);
  EXPECT_FALSE(at.ui.shows("Updating..."));
  EXPECT_TRUE(at.ui.shows_part("  Checkers: updated (you pressed Update)"));

  // The version it replaced is kept, so the row stays with its way back.
  EXPECT_TRUE(at.ui.shows_part("Up to date: Chat, Ridgeburst, "));
  EXPECT_EQ(at.ui.at("button", "applet:checkers:back").label, "Go back to 1.1.0");
  EXPECT_TRUE(
      at.ui.shows("1.1.0, the version before the update, is kept: Go back to 1.1.0 puts "
                  "it back."));
  at.ui.press("applet:checkers:back");
  frame();
  frame();
  frame();
  EXPECT_EQ(at.ui.find("hint").at(0)->text, "Checkers: back to 1.1.0.");
  EXPECT_TRUE(at.ui.shows_part("Installed: 1.1.0"));
  EXPECT_TRUE(at.ui.shows("1.2.0 available"));
  EXPECT_TRUE(at.ui.shows("You went back from 1.2.0; it waits until you press Update."));
  EXPECT_FALSE(at.ui.has("button", "applet:checkers:back"));
  EXPECT_TRUE(at.ui.shows_part("  Checkers: back to 1.1.0, the version before the update"));

  // "Update all" is no press on that row: the newer one still waits for one.
  ASSERT_TRUE(at.ui.at("button", "update_all").enabled);
  at.ui.press("update_all");
  frame();
  frame();
  EXPECT_EQ(at.ui.at("button", "applet:checkers").label, "Update");
  EXPECT_TRUE(at.ui.shows_part("Installed: 1.1.0"));
}

TEST_F(UpdatesOnTheStation, ARigFileGoesBackToTheVersionBeforeItsUpdate) {
  frame();
  frame();
  std::string key = pellix::util::format("rig%08x:", pellix::util::crc32("marlin-m100.ini"));
  at.ui.press(key + "install");
  for (int i = 0; i < 30; ++i) {  // the rig list is read again every 10 s
    at.clock->advance(500);
    frame();
  }
  ASSERT_EQ(at.ui.at("button", key + "go_back").label, "Go back to version 6");
  at.ui.press(key + "go_back");
  for (int i = 0; i < 4; ++i) {
    at.clock->advance(500);
    frame();
  }
  EXPECT_TRUE(at.ui.shows("Marlin M-100: back to version 6."));
  EXPECT_TRUE(at.ui.shows("Version 7 available"));
  EXPECT_FALSE(at.ui.has("button", key + "go_back"));
  EXPECT_TRUE(at.ui.shows_part("  Marlin M-100: back to version 6, the one before the update"));
}

// MeshCore Manager, which the operator changed, asks before its update, keeps the changed
// copy, and goes back to it on a press.
TEST_F(UpdatesOnTheStation, AnEditedAppletKeepsTheOperatorsCopyToGoBackTo) {
  frame();
  frame();
  at.ui.press("applet:meshcore");
  frame();
  frame();
  EXPECT_TRUE(at.ui.shows("You changed your copy"));
  at.ui.press("replace_yes");
  for (int i = 0; i < 20; ++i) {
    at.clock->advance(500);
    frame();
  }
  EXPECT_TRUE(at.ui.shows_part("Your changed copy (1.2.0) is kept"));
  EXPECT_TRUE(at.ui.shows_part("MeshCore Manager: your changed copy was kept"));
  EXPECT_TRUE(at.ui.shows("Installed: 1.3.0 (from Pellix)"));

  at.ui.press("applet:meshcore:restore");
  frame();
  frame();
  frame();
  EXPECT_TRUE(at.ui.shows("You changed your copy"));
  EXPECT_TRUE(at.ui.shows("Installed: 1.2.0 (from Pellix)"));
  EXPECT_FALSE(at.ui.shows_part("is kept: Go back"));
  EXPECT_TRUE(at.ui.shows_part("MeshCore Manager: back to your changed copy"));
}

}  // namespace
