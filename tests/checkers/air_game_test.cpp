// Whole games over the simulated air, to the end: the applet (with the client's room over a
// real station link) against the station's own player, and two clients on two station
// daemons that share one air.
#include <gtest/gtest.h>

#include "bot.h"
#include "main.h"
#include "pellix/station/client.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"
#include "player_station.h"
#include "room_over_link.h"
#include "rules_version.h"
#include "two_stations.h"

namespace checkers {
namespace {

using pellix::Value;
using pellix::testing::Target;

// One client's Checkers: the applet on a station link, its room the client's own.
struct Client : pellix::test::RoomClient<Checkers> {
  explicit Client(pellix::Link& l) : RoomClient(l, "checkers", PELLIX_RULES_VERSION) {}
  void frame() { ui.draw(*app, 760, 560); }
  void invite(const std::string& call) {
    frame();
    ui.pick(Target::with_item("Over the air"), 1);
    frame();
    ui.type("their callsign", call);
    frame();
    ui.press("Invite");
    frame();
  }
  // Its move by clicks, when it is its turn: the first legal one, or the player's choice.
  void move_if_its_turn(bool think) {
    if (!app->my_turn()) return;
    Move m =
        think ? choose_move(app->game()) : moves(app->game().board, app->game().to_move).front();
    for (int sq : m.path) app->click(sq);
  }
};

TEST(AirGame, TheAppletPlaysTheStationsOwnPlayerToTheEnd) {
  pellix::test::PlayerStation<Bot> at("checkers", kBotCall, PELLIX_RULES_VERSION);
  ASSERT_TRUE(at.client->ready());
  ASSERT_NE(at.player, nullptr);
  Bot* bot = at.player;

  Client me(*at.link);
  me.invite("n0ckrs");
  ASSERT_EQ(me.app->status_line(), "Invited N0CKRS.");
  for (int step = 0; step < 20000 && !me.app->game().over; ++step) {
    at.clock->advance(100);
    me.runtime.advance(0.1);
    at.client->poll();
    me.move_if_its_turn(false);
  }
  ASSERT_TRUE(me.app->game().over) << me.app->status_line();
  EXPECT_EQ(me.app->room()->status(), "live");
  const Game* theirs = bot->game_with("N0CALL");
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(theirs->history, me.app->game().history);
  EXPECT_EQ(theirs->over, me.app->game().over);
  me.frame();
  EXPECT_TRUE(me.ui.shows(side_name(*me.app->game().over) + " wins."));
}

TEST(AirGame, TwoClientsOnTwoDaemonsSharingOneAirPlayToTheEnd) {
  pellix::test::TwoStations two("checkers", "K1AAA", "K2BBB");
  ASSERT_TRUE(two.up());

  Client a(*two.la), b(*two.lb);
  a.invite("K2BBB");
  ASSERT_EQ(a.app->status_line(), "Invited K2BBB.");
  ASSERT_TRUE(two.pump(
      [&] { return b.app->room()->status() == "idle" && b.app->status_line() != ""; }, 10));
  b.frame();
  b.ui.press(Target("Accept").in("invite:K1AAA"));
  b.frame();
  ASSERT_TRUE(two.pump(
      [&] { return a.app->room()->status() == "live" && b.app->room()->status() == "live"; }, 10));
  EXPECT_EQ(b.app->status_line(), "Playing K1AAA: you are White.");

  bool done = two.pump(
      [&] {
        a.move_if_its_turn(false);
        b.move_if_its_turn(true);
        return a.app->game().over && b.app->game().over;
      },
      60);
  ASSERT_TRUE(done) << a.app->game().history.size() << " moves at K1AAA, "
                    << b.app->game().history.size() << " at K2BBB";
  EXPECT_EQ(a.app->game().history, b.app->game().history);
  EXPECT_EQ(a.app->game().board, b.app->game().board);
  EXPECT_EQ(a.app->game().over, b.app->game().over);
}

}  // namespace
}  // namespace checkers
