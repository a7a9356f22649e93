// A whole match over the simulated air, to its end: the applet, with the client's room
// over a real station link, against the station's own Ridgeburst player.
#include <gtest/gtest.h>

#include "air_player.h"
#include "main.h"
#include "pellix/station/client.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"
#include "player_station.h"
#include "room_over_link.h"
#include "rules_version.h"

namespace ridgeburst {
namespace {

using pellix::Value;
using pellix::testing::Target;

struct Client : pellix::test::RoomClient<Ridgeburst> {
  explicit Client(pellix::Link& l) : RoomClient(l, "ridgeburst", PELLIX_RULES_VERSION) {}
  void frame() { ui.draw(*app, 980, 560); }
};

TEST(AirMatch, TheAppletPlaysTheStationsOwnPlayerToTheEnd) {
  pellix::test::PlayerStation<AirPlayer> at("ridgeburst", kBotCall, PELLIX_RULES_VERSION);
  ASSERT_TRUE(at.client->ready());
  ASSERT_NE(at.player, nullptr);
  AirPlayer* player = at.player;

  Client me(*at.link);
  auto pump = [&](int steps, const std::function<bool()>& done) {
    for (int i = 0; i < steps && !done(); ++i) {
      at.clock->advance(100);
      me.runtime.advance(0.1);
      at.client->poll();
    }
    return done();
  };
  me.frame();
  me.ui.type("callsign", "n0ridge");
  me.ui.slide("Rounds", 2);
  me.frame();
  me.ui.press("Invite");
  me.frame();
  ASSERT_EQ(me.app->status_line(), "Invited N0RIDGE.");
  ASSERT_TRUE(pump(100, [&] { return me.app->room()->status() == "live"; }));
  EXPECT_EQ(me.app->status_line(), "N0RIDGE is in. Invite more, or start the match.");
  me.frame();
  me.ui.press("Start the match");
  me.frame();
  ASSERT_EQ(me.app->status_line(), "The match begins: N0CALL fires first.");

  int mine = 0;
  bool over = pump(60000, [&] {
    if (me.app->may_fire()) {
      const World& w = *me.app->world();
      Shot s = choose_shot(w, w.turn);
      me.ui.slide("Angle", s.angle);
      me.ui.slide("Power", s.power);
      me.ui.pick(Target::with_item("Shell"), static_cast<int>(s.weapon));
      me.frame();
      me.ui.press("Fire");
      me.frame();
      ++mine;
    }
    return me.app->world()->over && !me.app->showing();
  });
  ASSERT_TRUE(over) << me.app->status_line();
  EXPECT_GT(mine, 0);
  EXPECT_GT(me.app->world()->round, 1);
  const World* theirs = player->world_with("N0CALL");
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(check_state(*theirs), check_state(*me.app->world()));
  EXPECT_TRUE(theirs->over);
  EXPECT_NE(me.app->status_line().find("The match is over: "), std::string::npos)
      << me.app->status_line();
  me.frame();
  EXPECT_TRUE(me.ui.has("button", "Play another match"));
  // The player plays the next match too.
  me.ui.press("Play another match");
  me.frame();
  ASSERT_TRUE(pump(100, [&] {
    const World* w = player->world_with("N0CALL");
    return w && !w->over && check_state(*w) == check_state(*me.app->world());
  }));
  EXPECT_EQ(player->world_with("N0CALL")->seed, me.app->world()->seed);
  EXPECT_EQ(me.app->status_line(), "The match begins: N0CALL fires first.");
}

}  // namespace
}  // namespace ridgeburst
