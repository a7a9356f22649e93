// Whole games over the simulated air, to the end: the applet (with the client's room over a
// real station link) against the station's own player, and two clients on two station
// daemons that share one air.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "applet.h"
#include "bot.h"
#include "pellix/station/client.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"
#include "player_station.h"
#include "room_over_link.h"
#include "rules_version.h"
#include "two_stations.h"

namespace pellix::checkers {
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

// The station's player takes the maker's three-move opening from the whole game it is sent
// and plays on from it: both hold the same game.
TEST(AirGame, TheStationsOwnPlayerPlaysOnFromTheMakersBallot) {
  pellix::test::PlayerStation<Bot> at("checkers", kBotCall, PELLIX_RULES_VERSION);
  ASSERT_TRUE(at.client->ready());
  Client me(*at.link);
  me.frame();
  me.ui.pick(Target::with_item("Over the air"), 1);
  me.frame();
  me.ui.pick(Target::with_item("I play White"), 1);  // White moves right after the opening
  me.frame();
  me.ui.tick("Start from a three-move ballot");
  me.frame();
  me.invite("n0ckrs");
  for (int step = 0; step < 100 && me.app->game().history.size() < 4; ++step) {
    at.clock->advance(100);
    me.runtime.advance(0.1);
    at.client->poll();
    me.move_if_its_turn(false);
  }
  ASSERT_GE(me.app->game().history.size(), 4u) << me.app->status_line();
  std::vector<std::string> opening(me.app->game().history.begin(),
                                   me.app->game().history.begin() + 3);
  for (int step = 0; step < 40; ++step) {  // N0CKRS answers the fourth move
    at.clock->advance(100);
    me.runtime.advance(0.1);
    at.client->poll();
  }
  const Game* theirs = at.player->game_with("N0CALL");
  ASSERT_NE(theirs, nullptr);
  ASSERT_GE(theirs->history.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(theirs->history.begin(), theirs->history.begin() + 3),
            opening);
  EXPECT_EQ(theirs->board, me.app->game().board);
}

// Play a move against N0CKRS, quit (the client and the station in it), start again: the
// saved game comes back, and so does N0CKRS's side of it from the station's store, so it
// moves again. Then the client alone restarts, losing a move on the way: within a minute it
// says N0CKRS has not answered, and asking for the game brings them back into step.
TEST(AirGame, TheGameGoesOnAfterTheClientAndTheStationRestart) {
  std::string dir = ::testing::TempDir() + "checkers_restart_" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto clock = std::make_shared<pellix::station::ManualClock>();
  auto start_station = [&] {
    pellix::station::SimOptions o = pellix::test::quiet_station();
    o.clock = clock;
    o.data_dir = dir;
    o.bots.push_back(bot_factory());
    return pellix::station::in_process(o);
  };
  pellix::test::NoPlaces places;
  // The applet in a run of the client, from what the run before saved.
  struct Run {
    Run(pellix::Link& l, const Value& saved) : link(l) {
      pellix::test::rooms_over(runtime, link, "checkers", PELLIX_RULES_VERSION);
      if (!saved.is_null()) runtime.set_saved(saved);
      app = std::make_unique<Checkers>(host);
      app->load(nullptr);
    }
    pellix::Link& link;
    pellix::testing::FakeRuntime runtime;
    pellix::testing::RecordingUi ui;
    pellix::Host host{runtime, link, ui};
    std::unique_ptr<Checkers> app;
  };
  auto run_for = [&](pellix::station::StationClient& c, Run& r, double secs) {
    for (double t = 0; t < secs; t += 0.1) {
      clock->advance(100);
      r.runtime.advance(0.1);
      c.poll();
    }
  };

  Value saved;
  size_t played = 0;
  {
    auto station = start_station();
    auto link = station->link_for(pellix::test::granted_all("checkers"), places);
    station->poll();
    Run me(*link, nullptr);
    me.ui.draw(*me.app, 760, 560);
    me.ui.pick(Target::with_item("Over the air"), 1);
    me.ui.draw(*me.app, 760, 560);
    me.ui.type("their callsign", "N0CKRS");
    me.ui.draw(*me.app, 760, 560);
    me.ui.press("Invite");
    me.ui.draw(*me.app, 760, 560);
    run_for(*station, me, 3);
    ASSERT_EQ(me.app->room()->status(), "live");
    ASSERT_TRUE(me.app->my_turn());
    Move m = moves(me.app->game().board, me.app->game().to_move).front();
    for (int sq : m.path) me.app->click(sq);
    played = me.app->game().history.size();
    run_for(*station, me, 0.5);  // the move reaches N0CKRS; both quit while it thinks
    saved = me.runtime.saved();
  }
  {
    auto station = start_station();
    auto link = station->link_for(pellix::test::granted_all("checkers"), places);
    station->poll();
    Run me(*link, saved);
    ASSERT_EQ(me.app->game().history.size(), played);
    ASSERT_FALSE(me.app->my_turn());
    run_for(*station, me, 5);
    EXPECT_EQ(me.app->game().history.size(), played + 1) << me.app->status_line();
    EXPECT_TRUE(me.app->my_turn());

    // This client quits alone; N0CKRS's answer to its next move is lost on the way.
    Move m = moves(me.app->game().board, me.app->game().to_move).front();
    for (int sq : m.path) me.app->click(sq);
    played = me.app->game().history.size();
    saved = me.runtime.saved();
    me.app.reset();
    run_for(*station, me, 3);  // N0CKRS moves while no client listens
    Run back(*link, saved);
    ASSERT_FALSE(back.app->my_turn());
    run_for(*station, back, 62);
    EXPECT_EQ(back.app->status_line(),
              "N0CKRS has not answered for a minute. If a move went missing, ask for the game.");
    back.ui.draw(*back.app, 760, 560);
    back.ui.press("Ask for the game");
    back.ui.draw(*back.app, 760, 560);
    EXPECT_EQ(back.app->status_line(), "Sent N0CKRS the game as it stands here.");
    run_for(*station, back, 5);
    EXPECT_EQ(back.app->game().history.size(), played + 1) << back.app->status_line();
    EXPECT_TRUE(back.app->my_turn());
  }
  std::filesystem::remove_all(dir);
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
}  // namespace pellix::checkers
