// Whole matches over the simulated air, to their end: the applet (with the client's room
// over a real station link) against the station's own Ridgeburst player, and two clients
// on two station daemons that share one air, with a record lost and a player leaving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

#include "air_player.h"
#include "applet.h"
#include "lossy_link.h"
#include "pellix/station/client.h"
#include "pellix/testing/fake_runtime.h"
#include "pellix/testing/recording_ui.h"
#include "player_station.h"
#include "room_over_link.h"
#include "rules_version.h"
#include "two_stations.h"

namespace pellix::ridgeburst {
namespace {

using pellix::Value;
using pellix::testing::Target;

struct Client : pellix::test::RoomClient<Ridgeburst> {
  explicit Client(pellix::Link& l) : RoomClient(l, "ridgeburst", PELLIX_RULES_VERSION) {}
  void frame() { ui.draw(*app, 980, 560); }
  // The window closed and opened again: a new run from what was saved.
  void reopen() {
    app.reset();
    runtime.restart();
    app = std::make_unique<Ridgeburst>(host);
    app->load(nullptr);
  }
  // The shots missed after a lost record are shown first; the operator skips them here.
  void skip_missed() {
    frame();
    if (!app->replaying()) return;
    ui.press("Skip");
    frame();
  }
  // Fires the station's own player's shot for the tank whose turn it is, by the aim bar;
  // dirt instead when asked and some is left.
  void fire_chosen(bool dirt = false) {
    skip_missed();
    const World& w = *app->world();
    Shot s = choose_shot(w, w.turn);
    if (dirt && w.tanks[w.turn - 1].dirt > 0) s.weapon = Weapon::dirt;
    ui.slide("Angle", s.angle);
    ui.slide("Power", s.power);
    ui.pick(Target::with_item("Shell"), static_cast<int>(s.weapon));
    frame();
    ui.press("Fire");
    frame();
  }
};

// A shot at N0RIDGE, then the client quits with the station inside it, and starts again:
// the match comes back on both sides, N0RIDGE from the station's store, and it fires.
TEST(AirMatch, TheMatchGoesOnAfterTheClientAndTheStationRestart) {
  std::string dir = ::testing::TempDir() + "ridgeburst_restart_" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto clock = std::make_shared<pellix::station::ManualClock>();
  pellix::test::NoPlaces places;
  auto start_station = [&] {
    pellix::station::SimOptions o = pellix::test::quiet_station();
    o.clock = clock;
    o.data_dir = dir;
    o.bots.push_back(bot_factory());
    auto c = pellix::station::in_process(o);
    return c;
  };
  Value saved;
  int64_t count = 0;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    auto station = start_station();
    auto link = station->link_for(pellix::test::granted_all("ridgeburst"), places);
    station->poll();
    Client me(*link);
    if (run == 1) {
      me.app.reset();
      me.runtime.set_saved(saved);
      me.runtime.restart();
      me.app = std::make_unique<Ridgeburst>(me.host);
      me.app->load(nullptr);
    }
    auto pump = [&](int steps, const std::function<bool()>& done) {
      for (int i = 0; i < steps && !done(); ++i) {
        clock->advance(100);
        me.runtime.advance(0.1);
        station->poll();
      }
      return done();
    };
    if (run == 0) {
      me.frame();
      me.ui.type("callsign", "n0ridge");
      me.frame();
      me.ui.press("Invite");
      me.frame();
      ASSERT_TRUE(pump(100, [&] { return me.app->room()->status() == "live"; }));
      me.frame();
      me.ui.press("Start the match");
      me.frame();
      ASSERT_TRUE(pump(100, [&] { return me.app->may_fire(); }));
      me.fire_chosen();
      pump(5, [] { return false; });  // the shot reaches N0RIDGE; quit while it is shown
      count = pellix::whole(me.app->room()->data(), "count");
      saved = me.runtime.saved();
      continue;
    }
    ASSERT_EQ(pellix::whole(me.app->room()->data(), "count"), count);
    EXPECT_TRUE(pump(300, [&] { return pellix::whole(me.app->room()->data(), "count") > count; }))
        << me.app->status_line();
  }
  std::filesystem::remove_all(dir);
}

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
      me.fire_chosen();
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

// Two clients on two daemons that share one air: K1AAA makes the room and invites K2BBB.
// K2BBB's link can lose the records that come to it.
class TwoStations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(two.up());
    lossy = std::make_unique<pellix::test::LossyLink>(*two.lb);
    a = std::make_unique<Client>(*two.la);
    b = std::make_unique<Client>(*lossy);
  }

  // Polls both stations and runs both clients' timers; each status line K2BBB shows is
  // kept in `b_said`.
  bool pump(const std::function<bool()>& done, double seconds = 10) {
    return two.pump(
        [&] {
          a->runtime.advance(0.05);
          b->runtime.advance(0.05);
          b_said.insert(b->app->status_line());
          return done();
        },
        seconds);
  }

  // K2BBB accepts K1AAA's invitation to a match of `rounds`; both are in the live room.
  void meet(int rounds) {
    a->frame();
    a->ui.type("callsign", "k2bbb");
    a->ui.slide("Rounds", rounds);
    a->frame();
    a->ui.press("Invite");
    a->frame();
    ASSERT_EQ(a->app->status_line(), "Invited K2BBB.");
    ASSERT_TRUE(pump([&] { return !b->app->status_line().empty(); }));
    EXPECT_EQ(b->app->status_line(),
              "K1AAA invites you to Ridgeburst (" + std::to_string(rounds) + " rounds).");
    b->frame();
    b->ui.press(Target("Accept").in("invite:K1AAA"));
    b->frame();
    ASSERT_TRUE(pump([&] { return live(*a) && live(*b); }));
    EXPECT_EQ(a->app->status_line(), "K2BBB is in. Invite more, or start the match.");
    EXPECT_EQ(b->app->status_line(), "You are in K1AAA's room. Waiting for the match to start.");
  }

  void start() {
    a->frame();
    a->ui.press("Start the match");
    a->frame();
    ASSERT_EQ(a->app->status_line(), "The match begins: K1AAA fires first.");
  }

  // One shot, by the side that may fire; it and the other side then have the same world.
  // K2BBB throws dirt now and then, so heaps are laid too.
  void one_shot() {
    ASSERT_TRUE(pump([&] { return a->app->may_fire() || b->app->may_fire(); }))
        << a->app->status_line() << " | " << b->app->status_line();
    Client& shooter = a->app->may_fire() ? *a : *b;
    Client& other = &shooter == a.get() ? *b : *a;
    EXPECT_FALSE(other.app->may_fire());
    Value before = check_state(*shooter.app->world());
    shooter.fire_chosen(&shooter == b.get() && shots % 3 == 1);
    Value after = check_state(*shooter.app->world());
    ASSERT_NE(after, before) << shooter.app->status_line();
    ASSERT_TRUE(pump([&] {
      return other.app->world() && check_state(*other.app->world()) == after;
    })) << "shot "
        << shots << ": " << other.app->status_line();
    ++shots;
  }

  void play_to_the_end() {
    while (!a->app->world()->over && shots < 400) {
      one_shot();
      if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(pump([&] { return over(*a) && over(*b); }));
  }

  static bool live(Client& c) { return c.app->room()->status() == "live"; }
  static bool over(Client& c) {
    return c.app->world() && c.app->world()->over && !c.app->showing();
  }

  pellix::test::TwoStations two{"ridgeburst", "K1AAA", "K2BBB"};
  std::unique_ptr<pellix::test::LossyLink> lossy;
  std::unique_ptr<Client> a, b;
  std::set<std::string> b_said;
  int shots = 0;
};

TEST_F(TwoStations, PlayAMatchShotByShotToTheSameEnd) {
  ASSERT_NO_FATAL_FAILURE(meet(2));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(pump([&] { return b->app->world() && b->app->world()->started; }));
  EXPECT_EQ(b->app->status_line(), "The match begins: K1AAA fires first.");
  EXPECT_EQ(check_state(*b->app->world()), check_state(*a->app->world()));

  // K2BBB's window closes mid-match and opens again: the room and the match go on.
  ASSERT_NO_FATAL_FAILURE(one_shot());
  ASSERT_NO_FATAL_FAILURE(one_shot());
  b->reopen();
  EXPECT_TRUE(live(*b));
  ASSERT_TRUE(b->app->world());
  EXPECT_EQ(check_state(*b->app->world()), check_state(*a->app->world()));

  ASSERT_NO_FATAL_FAILURE(play_to_the_end());
  const World& wa = *a->app->world();
  const World& wb = *b->app->world();
  EXPECT_EQ(wa.round, 2);
  EXPECT_EQ(check_state(wb), check_state(wa));
  ASSERT_EQ(wa.scores.size(), 2u);
  for (size_t i = 0; i < wa.scores.size(); ++i) {
    EXPECT_EQ(wb.scores[i].call, wa.scores[i].call);
    EXPECT_EQ(wb.scores[i].points, wa.scores[i].points);
  }
  EXPECT_EQ(b->app->status_line(), a->app->status_line());
  EXPECT_NE(a->app->status_line().find("The match is over: "), std::string::npos)
      << a->app->status_line();
  EXPECT_TRUE(std::any_of(b_said.begin(), b_said.end(), [](const std::string& s) {
    return s.find("Round to ") != std::string::npos &&
           s.find("Round 2: K2BBB fires first.") != std::string::npos;
  }));

  // The next match: the maker starts it, and the other makes the same one from the old.
  a->frame();
  a->ui.press("Play another match");
  a->frame();
  ASSERT_EQ(a->app->status_line(), "The match begins: K1AAA fires first.");
  ASSERT_TRUE(pump([&] { return !b->app->world()->over; }));
  EXPECT_EQ(b->app->status_line(), a->app->status_line());
  EXPECT_EQ(b->app->world()->seed, a->app->world()->seed);
  EXPECT_EQ(check_state(*b->app->world()), check_state(*a->app->world()));
  ASSERT_NO_FATAL_FAILURE(one_shot());
}

// Records lost on the way to K2BBB. The start: K1AAA's first shot comes out of step
// there, K2BBB asks for the match itself, and from the match K1AAA sends both go on alike.
// A shot: both wait for the other until K2BBB asks for the match.
TEST_F(TwoStations, LostRecordsAreMendedByTheMatchFromTheMaker) {
  ASSERT_NO_FATAL_FAILURE(meet(2));
  lossy->lose_next = 1;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(pump([&] { return lossy->lost == 1; }));
  EXPECT_FALSE(b->app->world()->started);

  ASSERT_NO_FATAL_FAILURE(one_shot());
  EXPECT_EQ(b->app->status_line(), "In step with K1AAA's match.");
  EXPECT_TRUE(b_said.count(
      "Out of step with K1AAA (the move count is 0 here and 1 there): asking for the match."));

  ASSERT_NO_FATAL_FAILURE(one_shot());  // K2BBB's
  ASSERT_TRUE(pump([&] { return a->app->may_fire(); }));
  lossy->lose_next = 1;
  a->fire_chosen();
  ASSERT_TRUE(pump([&] { return lossy->lost == 2; }));
  EXPECT_NE(check_state(*b->app->world()), check_state(*a->app->world()));
  EXPECT_FALSE(b->app->may_fire());
  b->frame();
  b->ui.press("Ask for the match");
  b->frame();
  ASSERT_TRUE(pump([&] { return check_state(*b->app->world()) == check_state(*a->app->world()); }));
  EXPECT_EQ(b->app->status_line(), "In step with K1AAA's match.");

  ASSERT_NO_FATAL_FAILURE(play_to_the_end());
  EXPECT_EQ(check_state(*b->app->world()), check_state(*a->app->world()));
  EXPECT_EQ(b->app->status_line(), a->app->status_line());
}

// K2BBB leaves mid-match: K1AAA takes the round and its room ends, with the reason given.
TEST_F(TwoStations, APlayerLeavingMidMatchEndsTheRoomAtTheOther) {
  ASSERT_NO_FATAL_FAILURE(meet(2));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(one_shot());
  ASSERT_TRUE(pump([&] { return b->app->may_fire(); }));
  b->frame();
  b->ui.press("Leave");
  b->frame();
  EXPECT_EQ(b->app->room()->status(), "ended");
  ASSERT_TRUE(pump([&] { return a->app->room()->status() == "ended"; }));
  EXPECT_EQ(a->app->status_line(), "The room has ended: K2BBB left the game.");
  const World& w = *a->app->world();
  ASSERT_EQ(w.scores.size(), 2u);
  EXPECT_EQ(w.scores[0].call, "K1AAA");
  EXPECT_EQ(w.scores[0].points, 1);
  EXPECT_EQ(w.scores[1].points, 0);
}

}  // namespace
}  // namespace pellix::ridgeburst
