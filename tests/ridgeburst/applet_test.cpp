// The Ridgeburst applet through the recording toolkit: a whole match at one station, what
// it keeps, and play over a fake air with the client's room between applets.
#include <gtest/gtest.h>

#include <algorithm>

#include "air_player.h"
#include "applet.h"
#include "fake_air.h"
#include "layout.h"
#include "pellix/testing/fakes.h"
#include "pellix/util.h"
#include "saved.h"
#include "wire.h"

namespace pellix::ridgeburst {
namespace {

using pellix::Value;
using pellix::test::AirStation;
using pellix::test::FakeAir;
using pellix::testing::FakeRuntime;
using pellix::testing::Fakes;
using pellix::testing::Target;

// At this size the layout is the wide one, with the panel beside the field.
constexpr float kW = 980, kH = 560;

// Counts over the whole list the fake has kept, so the tests compare totals since the runtime was
// made and not just the latest sound.
int played(FakeRuntime& r, const std::string& name) {
  const auto& p = r.sounds().played;
  return static_cast<int>(
      std::count_if(p.begin(), p.end(), [&](const auto& s) { return s.name == name; }));
}

// Time enough for any shot to be shown to its end.
void show_out(const std::function<void(double)>& advance) {
  // Eighty steps of half a second make 40 seconds of fake time. The caller passes the clock to
  // move: the runtime's own in the tests at one station, the shared air's when several stations
  // must move together.
  for (int i = 0; i < 80; ++i) advance(0.5);
}

// The aim the simulated player would take, set through the sliders and tabs.
void aim(pellix::testing::RecordingUi& ui, const Shot& s) {
  ui.slide("Angle", s.angle);
  ui.slide("Power", s.power);
  // The weapon's enum value is passed as the item's index, so the tabs must stand in the order of
  // the enum.
  ui.pick(Target::with_item("Shell"), static_cast<int>(s.weapon));
}

// A match in its first round, the same every time.
World started_world(const Players& players, int rounds = 3) {
  // new_match alone gives a match that still waits for its first round, and next_round begins it.
  // The fixed seed makes the result repeatable, which the searches and comparisons in these tests
  // rest on.
  World w = new_match({1234, rounds}, players);
  next_round(w, players);
  return w;
}

// The shot of the tank at `place` that lands nearest the tank at `target`, by the world's
// own flights.
Shot shot_at(const World& w, int place, int target) {
  // A plain search over whole angles and powers: 179 angles times 91 powers is 16289 flights over
  // one ground, worked out once before the loops. Places count from 1, hence the target - 1 for
  // the index. Squared distances are enough to compare, and the strict < keeps the first of
  // equally near shots, so the same world gives the same shot.
  Ground top = ground(w);
  const Tank& t = w.tanks[target - 1];
  Shot best;
  int64_t best_d = INT64_MAX;
  for (int angle = 1; angle < 180; ++angle) {
    for (int power = 10; power <= 100; ++power) {
      Shot s{angle, power, Weapon::shell};
      Flight f = fly(w, place, s, &top);
      // A flight that hits nothing has no point to measure from. If no flight hit, the default
      // Shot would come back, so callers that need a certain result try the shot on a world first.
      if (!f.hit) continue;
      // Measured to a point 4 less than the ground's value at the tank's column, not to the ground
      // itself.
      int64_t dx = f.hit->x - t.x, dy = f.hit->y - (top[t.x] - 4);
      if (dx * dx + dy * dy < best_d) {
        best_d = dx * dx + dy * dy;
        best = s;
      }
    }
  }
  return best;
}

// --- at one station ----------------------------------------------------------------------

class Here : public ::testing::Test {
 protected:
  // Put in place before open(), because load reads it. Mode 2 is "Play here"; without it the
  // applet would start in its default mode 1, over the air.
  void SetUp() override { f.runtime.set_saved(Value{{"mode", 2}, {"rounds", 2}}); }
  void open() {
    // Draws one frame after loading, so that a test has widgets to look at and press straight
    // away.
    app = std::make_unique<Ridgeburst>(f.host);
    app->load(nullptr);
    f.frame(*app, kW, kH);
  }
  // The player whose turn it is aims as the simulated player would and fires.
  void take_turn() {
    // Input given to the recording toolkit reaches the applet when the next frame is drawn. The
    // aim therefore gets a frame of its own before Fire is pressed, and the last frame carries the
    // press; with the middle frame left out, the shot could go with the old aim.
    aim(f.ui, choose_shot(*app->world(), app->world()->turn));
    f.frame(*app, kW, kH);
    f.ui.press("Fire");
    f.frame(*app, kW, kH);
  }
  // Stands before the applet, which is built on f.host: members are destroyed in reverse order, so
  // the applet goes before its host.
  Fakes f;
  std::unique_ptr<Ridgeburst> app;
};

TEST_F(Here, AWholeMatchOfTwoPlayersToItsEnd) {
  open();
  EXPECT_TRUE(f.ui.shows("Waiting."));
  EXPECT_TRUE(f.ui.has("button", "Start"));
  EXPECT_FALSE(f.ui.at("button", "Fire").enabled);
  f.ui.press("Start");
  f.frame(*app, kW, kH);
  ASSERT_TRUE(app->world());
  EXPECT_EQ(app->status_line(), "PLAYER1 fires first.");
  f.frame(*app, kW, kH);
  EXPECT_TRUE(f.ui.shows("Your turn: PLAYER1."));
  EXPECT_TRUE(f.ui.has("button", "New match"));
  EXPECT_TRUE(f.ui.shows("Scores"));

  int shots = 0, rounds_seen = 1;
  // The cap turns a match that cannot end into a failed assertion below instead of a test that
  // hangs.
  while (!app->world()->over && shots < 200) {
    // Read before firing. The world moves on to the next turn, and perhaps the next round, as soon
    // as the shot is fired, while its picture follows over time.
    std::string shooter = *whose_turn(*app->world());
    int round = app->world()->round;
    take_turn();
    ++shots;
    ASSERT_TRUE(app->showing()) << "the shot was not played";
    EXPECT_FALSE(app->may_fire());
    show_out([&](double s) { f.advance(s); });
    ASSERT_FALSE(app->showing());
    if (app->world()->over) break;
    if (app->world()->round != round) {
      // With two rounds the number can change just once, from 1 to 2, which is why the text below
      // is fixed. PLAYER1 opened the first round, so PLAYER2 opens this one.
      ++rounds_seen;
      EXPECT_NE(app->status_line().find("Round 2: PLAYER2 fires first."), std::string::npos)
          << app->status_line();
    } else {
      // The round goes on, so the turn must have passed: the status names the player whose turn it
      // is now and not the one who fired.
      EXPECT_NE(app->status_line(), shooter + " to fire.");
      EXPECT_NE(app->status_line().find(*whose_turn(*app->world()) + " to fire."),
                std::string::npos)
          << app->status_line();
    }
  }
  ASSERT_TRUE(app->world()->over) << shots << " shots";
  EXPECT_EQ(rounds_seen, 2);
  // One sound for each shot fired, one bell for the change from round 1 to round 2, and one chime
  // for the end of the match.
  EXPECT_EQ(played(f.runtime, "shot"), shots);
  EXPECT_EQ(played(f.runtime, "bell"), 1);
  EXPECT_EQ(played(f.runtime, "chime"), 1);
  EXPECT_FLOAT_EQ(f.runtime.sounds().played.front().level, 0.7f);
  const auto& s = app->world()->scores;
  // Who wins depends on how the simulated shots fall, so the wanted text is built from the scores:
  // 1 and 1 give "a tie at 1.", 2 and 0 give "PLAYER1 wins with 2."
  std::string end = s[0].points == s[1].points
                        ? "The match is over: a tie at " + std::to_string(s[0].points) + "."
                        : "The match is over: " + (s[0].points > s[1].points ? s[0] : s[1]).call +
                              " wins with " + std::to_string(std::max(s[0].points, s[1].points)) +
                              ".";
  EXPECT_NE(app->status_line().find(end), std::string::npos) << app->status_line();
  // The round that ends the match is not announced as a round as well.
  EXPECT_EQ(app->status_line().find("Round"), std::string::npos) << app->status_line();
  f.frame(*app, kW, kH);
  EXPECT_TRUE(f.ui.shows("Waiting."));
  EXPECT_FALSE(f.ui.at("button", "Fire").enabled);
  // What was kept is the match as it ended.
  EXPECT_EQ(world_of(f.runtime.saved()["world"])->scores.size(), 2u);
  EXPECT_TRUE(pellix::flag(f.runtime.saved()["world"], "over"));
}

// PLAYER1 wins the last round in each row and gets one point for it: 0 and 0 end as a win with 1,
// 0 and 1 as a tie at 1, 2 and 1 as a win with 3. The match is built at its last round and loaded
// from the saved record, so one shot decides it.
TEST_F(Here, TheMatchEndsWithTheBestScoreOrATie) {
  struct Case {
    std::vector<int> points;  // before the last shot of the last round
    std::string end;
  };
  for (const Case& c : std::vector<Case>{
           {{0, 0}, "The match is over: PLAYER1 wins with 1."},
           {{0, 1}, "The match is over: a tie at 1."},
           {{2, 1}, "The match is over: PLAYER1 wins with 3."},
       }) {
    // Fresh fakes for each row: the chime is counted over the runtime's whole life and would add
    // up across rows.
    Fakes g;
    World w = started_world({"PLAYER1", "PLAYER2"}, 3);
    // The round and its seed belong together, as the seed is derived from the match seed and the
    // round number. Moving the round by hand therefore means deriving the seed again.
    w.round = 3;
    w.round_seed = round_seed(w.seed, 3);
    for (size_t i = 0; i < c.points.size(); ++i) w.scores[i].points = c.points[i];
    w.tanks[1].hp = 1;  // the next blast near it ends the round
    Shot shot = shot_at(w, 1, 2);
    // shoot changes the world it is given, so the shot is tried on a copy and w stays as it was
    // for saving. A shot that fails to end the round stops the test here, as a fault of the setup
    // and not of the applet.
    World probe = w;
    auto r = shoot(probe, 1, shot);
    ASSERT_TRUE(r && r->round_over) << "the chosen shot must end the round";
    g.runtime.set_saved(Value{{"mode", 2}, {"world", world_value(w)}});
    Ridgeburst app(g.host);
    app.load(nullptr);
    g.frame(app, kW, kH);
    aim(g.ui, shot);
    g.frame(app, kW, kH);
    g.ui.press("Fire");
    g.frame(app, kW, kH);
    show_out([&](double s) { g.advance(s); });
    EXPECT_EQ(app.status_line(), "PLAYER2 out. " + c.end);
    EXPECT_EQ(played(g.runtime, "chime"), 1);
  }
}

TEST_F(Here, ShotsAreShownThenTheStatusTellsWhoFiresNext) {
  open();
  f.ui.press("Start");
  f.frame(*app, kW, kH);
  take_turn();
  const Showing* s = app->showing();
  ASSERT_TRUE(s);
  f.frame(*app, kW, kH);
  // While a shot is shown Fire, the keys and the aim's keys do nothing.
  int shots = static_cast<int>(app->world()->shots);
  app->fire();
  app->keys({.angle = 5, .fire = true});
  EXPECT_EQ(app->world()->shots, shots);
  EXPECT_FALSE(f.ui.at("button", "Fire").enabled);
  // Taken from the showing before the clock moves, because the step check below needs the length
  // of the path.
  int points = static_cast<int>(s->result.path.size());
  f.advance(0.05);  // one tick
  ASSERT_TRUE(app->showing());
  // One tick moves the shell three points along its path, or to its end if the path is shorter.
  EXPECT_EQ(app->showing()->step, std::min(points, 3));
  show_out([&](double t) { f.advance(t); });
  EXPECT_EQ(app->status_line(), "PLAYER2 to fire.");
  // The timer that drives the picture must stop with it, or it would go on ticking with nothing to
  // show.
  EXPECT_EQ(f.runtime.timers(), 0);
}

TEST_F(Here, RefusedShotsAndKeys) {
  World w = started_world({"PLAYER1", "PLAYER2"});
  // The first tank has no heavy shells while the saved aim picks weapon 2, the heavy one. Fire
  // must then give the reason in the status line, count no shot and leave the turn where it is.
  w.tanks[0].heavy = 0;
  f.runtime.set_saved(
      Value{{"mode", 2}, {"world", world_value(w)}, {"aim", {{"angle", 45}, {"weapon", 2}}}});
  open();
  f.ui.press("Fire");
  f.frame(*app, kW, kH);
  EXPECT_EQ(app->status_line(), "no heavy shells left.");
  EXPECT_EQ(app->world()->shots, 0);
  EXPECT_TRUE(f.ui.shows("Heavy 0"));
  EXPECT_TRUE(f.ui.shows("Dirt 3"));
  // Left raises the angle, Right lowers it, Shift makes ten; the aim stays in its range.
  app->keys({.angle = 1});
  // Keys add to the angle that was saved: 45 + 1 = 46, and then 46 - 10 = 36.
  EXPECT_EQ(f.runtime.record()["aim"]["angle"], 46);
  app->keys({.angle = -10});
  EXPECT_EQ(f.runtime.record()["aim"]["angle"], 36);
  // Steps far past the ends stop at them: 36 + 500 is held to 180, and a power step of -500 is
  // held to 1.
  app->keys({.angle = 500, .power = -500, .weapon = 3});
  EXPECT_EQ(f.runtime.record()["aim"]["angle"], 180);
  EXPECT_EQ(f.runtime.record()["aim"]["power"], 1);
  EXPECT_EQ(f.runtime.record()["aim"]["weapon"], 3);
  app->keys({.fire = true});
  EXPECT_EQ(app->world()->shots, 1);
  // Weapon 3 is dirt, so the shot takes one of the three loads shown earlier and leaves 2.
  EXPECT_EQ(app->world()->tanks[0].dirt, 2);
}

TEST_F(Here, ANewMatchAndTheModeChange) {
  open();
  f.ui.slide("Tanks", 4);
  f.ui.slide("Rounds", 5);
  f.frame(*app, kW, kH);
  f.ui.press("Start");
  f.frame(*app, kW, kH);
  ASSERT_TRUE(app->world());
  EXPECT_EQ(app->world()->tanks.size(), 4u);
  EXPECT_EQ(app->world()->rounds, 5);
  EXPECT_EQ(f.runtime.saved()["locals"], 4);
  f.ui.pick(Target::with_item("Play here"), 0);  // to "Over the air": the match is dropped
  f.frame(*app, kW, kH);
  // The first frame carries the pick to the applet, and the second draws the panel of the new
  // mode.
  f.frame(*app, kW, kH);
  EXPECT_FALSE(app->world());
  // The match goes from the saved record too; otherwise it would come back when the window is next
  // opened.
  EXPECT_TRUE(f.runtime.saved()["world"].is_null());
  EXPECT_TRUE(f.ui.has("button", "Invite"));
  EXPECT_FALSE(f.ui.at("button", "Invite").enabled);
}

TEST_F(Here, TheWindowIsWideNarrowOrTooSmall) {
  Layout wide = layout(980, 560, 24, 6, first_aim_height(24, 6));
  EXPECT_TRUE(wide.wide);
  EXPECT_EQ(wide.panel.w, 294);  // floor(max(240, min(294, 360)))
  EXPECT_EQ(wide.field.h, 417);  // min(560 - 114 - 18, floor(668 * 400 / 640))
  // The field keeps the proportions 640 to 400, so its width follows from its height: floor(417 *
  // 640 / 400) = 667. The aim bar below has the full 980 - 294 - 18 = 668.
  EXPECT_EQ(wide.field.w, 667);
  EXPECT_EQ(wide.aim.w, 668);
  Layout narrow = layout(500, 700, 24, 6, 114);
  EXPECT_FALSE(narrow.wide);
  EXPECT_EQ(narrow.field.h, 305);  // min(floor(488 * 400 / 640), floor(0.45 * 700))
  // Here the width decides the height: 500 less 6 on either side is 488, and 488 * 400 / 640 is
  // exactly 305, under the 315 that 0.45 * 700 allows.
  EXPECT_EQ(narrow.field.w, 488);
  EXPECT_EQ(narrow.panel.y, narrow.aim.bottom() + 6);
  // 0.45 * 120 would give 54, so the lower bound takes over.
  EXPECT_EQ(layout(300, 120, 24, 6, 114).field.h, 60);  // never below 60

  open();
  f.frame(*app, 150, 300);
  EXPECT_TRUE(f.ui.shows("Make this window larger to use it."));
  EXPECT_FALSE(f.ui.has("canvas", "field"));
  // The message stands alone: no part of the game is drawn beside it.
  EXPECT_EQ(f.ui.widgets().size(), 1u);
  // Too small even for the message, so nothing is drawn at all.
  f.frame(*app, 30, 10);
  EXPECT_TRUE(f.ui.widgets().empty());
  // Too low for the panel: it scrolls; lower than a control, it is left out.
  f.frame(*app, 500, 420);
  // A new size gets two frames before it is looked at, so the checks see the settled panel and not
  // the first draw at that size.
  f.frame(*app, 500, 420);
  EXPECT_TRUE(f.ui.has("scroll", "panel"));
  f.frame(*app, 500, 220);
  f.frame(*app, 500, 220);
  EXPECT_FALSE(f.ui.has("section", "Match"));
  EXPECT_TRUE(f.ui.has("button", "Fire"));
  f.frame(*app, kW, kH);
  f.frame(*app, kW, kH);
  EXPECT_FALSE(f.ui.has("scroll", "panel"));
}

// --- what is kept ------------------------------------------------------------------------

TEST(Kept, FieldsOfAnotherKindOrOutOfRangeTakeTheirDefaults) {
  // Each row has a saved record with one field set, the name of that field, and the value it must
  // have after checking.
  struct Case {
    Value saved;
    const char* field;
    Value want;
  };
  Value d = defaults();
  // A field is kept when its kind and range fit. A double with a whole value counts as whole, so
  // mode 2.0 stays 2, while 1.5, the text "2" and 3 fall back to 1. Rounds of 9 and locals of 4
  // are still in range; 0 rounds and 5 locals are not. Text is not read as a number here, though
  // the angle may be a fraction such as 12.5. An invitee is put in capitals, and a room must be a
  // record.
  for (const Case& c : std::vector<Case>{
           {Value{{"mode", "2"}}, "mode", 1},
           {Value{{"mode", 2.0}}, "mode", 2},
           {Value{{"mode", 3}}, "mode", 1},
           {Value{{"mode", 1.5}}, "mode", 1},
           {Value{{"rounds", 0}}, "rounds", 3},
           {Value{{"rounds", 9}}, "rounds", 9},
           {Value{{"rounds", 4.5}}, "rounds", 3},
           {Value{{"locals", 5}}, "locals", 2},
           {Value{{"locals", 4}}, "locals", 4},
           {Value{{"invitee", 7}}, "invitee", ""},
           {Value{{"invitee", "k1abc"}}, "invitee", "K1ABC"},
           {Value{{"room", "live"}}, "room", nullptr},
           {Value{{"room", {{"status", "idle"}}}}, "room", Value{{"status", "idle"}}},
           {Value{{"aim", 5}}, "aim", d["aim"]},
           {Value{{"aim", {{"angle", 200}, {"power", 0}, {"weapon", 4}}}}, "aim", d["aim"]},
           {Value{{"aim", {{"angle", "90"}, {"power", 100.5}, {"weapon", 2.5}}}}, "aim", d["aim"]},
           {Value{{"aim", {{"angle", 12.5}, {"power", 100}, {"weapon", 3}}}}, "aim",
            Value{{"angle", 12.5}, {"power", 100}, {"weapon", 3}}},
       }) {
    EXPECT_EQ(checked_state(c.saved)[c.field], c.want) << c.saved.dump();
  }
  // A saved value that is no record at all gives the full set of defaults.
  EXPECT_EQ(checked_state("junk"), d);
}

TEST(Kept, AMatchOfTheWrongShapeIsDropped) {
  Value good = world_value(started_world({"K1AAA", "K2BBB"}));
  // The starting match must be good, or the broken copies below would be dropped for some other
  // reason and prove nothing.
  ASSERT_TRUE(world_of(good));
  // Changes a copy, so each case starts from the good match, and passes it through the same check
  // a loaded record gets. A null result means that the match was dropped.
  auto with = [&](const std::function<void(Value&)>& change) {
    Value w = good;
    change(w);
    return checked_state(Value{{"world", w}})["world"];
  };
  // The unchanged match must survive, which shows that the drops below come from the changes. A
  // seed saved as 1234.0 is still a whole number and is accepted.
  EXPECT_FALSE(with([](Value&) {}).is_null());
  EXPECT_FALSE(with([](Value& w) { w["seed"] = 1234.0; }).is_null());
  // One missing field or one of the wrong kind drops the whole match, whereas a bad setting just
  // takes its default. A fraction such as round 1.5 counts as the wrong kind.
  for (const auto& bad : std::vector<std::function<void(Value&)>>{
           [](Value& w) { w.erase("seed"); },
           [](Value& w) { w["round"] = 1.5; },
           [](Value& w) { w["turn"] = "1"; },
           [](Value& w) { w["shots"] = nullptr; },
           [](Value& w) { w["holes"] = Value::object(); },
           [](Value& w) { w["scores"][0]["call"] = 5; },
           [](Value& w) { w["scores"][1]["points"] = "0"; },
           [](Value& w) { w["tanks"][0].erase("hp"); },
           [](Value& w) { w["tanks"][1]["x"] = "300"; },
           [](Value& w) { w["holes"] = Value::array({3}); },
       }) {
    EXPECT_TRUE(with(bad).is_null());
  }
  // Numbers out of what the world works with are held to it.
  Value odd = with([](Value& w) {
    // The kinds are right and the values are not: x is held to the last column, hp to 0 and the
    // hole's y to 415, and the match is kept.
    w["tanks"][0]["x"] = 5000;
    w["tanks"][0]["hp"] = -3;
    w["holes"] = Value::array({Value{{"x", 100}, {"y", 9000}, {"weapon", "dirt"}}});
  });
  World kept = *world_of(odd);
  EXPECT_EQ(kept.tanks[0].x, kWidth - 1);
  EXPECT_EQ(kept.tanks[0].hp, 0);
  EXPECT_EQ(kept.holes[0].y, 415);
  // The hole's record names a weapon and no radius, so 24 is filled in when the match is read.
  EXPECT_EQ(kept.holes[0].r, 24);
}

TEST(Kept, AMatchGoesOnAfterTheWindowWasClosed) {
  Fakes f;
  f.runtime.set_saved(Value{{"mode", 2}});
  auto app = std::make_unique<Ridgeburst>(f.host);
  app->load(nullptr);
  f.frame(*app, kW, kH);
  f.ui.press("Start");
  f.frame(*app, kW, kH);
  app->fire();
  show_out([&](double s) { f.advance(s); });
  World before = *app->world();
  Value kept = f.runtime.saved();
  // A match without this field must still load. The value can be derived again from the match seed
  // and the round number, and load writes it back to the saved record, as the checks below show.
  kept["world"].erase("round_seed");  // an older record without it
  // The order matters: the old applet goes first, then the runtime restarts, then the changed
  // record is put in place, and last the new applet loads it. A record set after load would not be
  // seen.
  app.reset();
  f.runtime.restart();
  f.runtime.set_saved(kept);
  app = std::make_unique<Ridgeburst>(f.host);
  app->load(nullptr);
  ASSERT_TRUE(app->world());
  EXPECT_EQ(check_state(*app->world()), check_state(before));
  EXPECT_EQ(app->world()->round_seed, round_seed(before.seed, before.round));
  // The ground compares equal after loading, marks of the first shot included.
  EXPECT_EQ(ground(*app->world()), ground(before));
  EXPECT_EQ(f.runtime.saved()["world"]["round_seed"], *before.round_seed);
  f.frame(*app, kW, kH);
  EXPECT_TRUE(f.ui.shows("Your turn: PLAYER2."));
}

// --- the field ---------------------------------------------------------------------------

TEST(Field, TheRoundLineAndTheTanksOfAShotBeingShown) {
  // The arrow carries the sign of the wind, so -2 is written "<2". Calm has a blank in the arrow's
  // place, which keeps the line at one length.
  EXPECT_EQ(round_line(1, 3, -2), "ROUND 1/3   WIND <2");
  EXPECT_EQ(round_line(2, 9, 4), "ROUND 2/9   WIND >4");
  EXPECT_EQ(round_line(3, 3, 0), "ROUND 3/3   WIND  0");

  World w = started_world({"K1AAA", "K2BBB", "K3CCC"});
  // One tank is out from the start and another is about to be put out, so the scenes must tell a
  // tank lost earlier from one lost by the shot being shown.
  w.tanks[2].alive = false;  // out before this shot
  w.tanks[2].hp = 0;
  w.tanks[1].hp = 1;
  Shot shot = shot_at(w, 1, 2);
  Showing s;
  // Taken before shoot, which changes the world. The tanks and the ground after the shot are
  // copied once it has been played, so the showing holds both sides of it.
  s.before = ground(w);
  auto r = shoot(w, 1, shot);
  ASSERT_TRUE(r && !r->out.empty() && r->out.front() == "K2BBB");
  s.result = *r;
  s.tanks = w.tanks;
  s.after = ground(w);
  Ground now = ground(w);
  auto calls = [](const Scene& sc) {
    std::vector<std::string> out;
    for (const auto& t : sc.tanks) out.push_back(t.label);
    return out;
  };
  // K2BBB is already out in the result, but it is drawn until the blast, since the shell has not
  // landed yet in the picture. K3CCC was out before the shot and is left out.
  Scene flying = make_scene(&w, &now, &s, {});
  EXPECT_EQ(calls(flying), (std::vector<std::string>{"K1AAA", "K2BBB"}));
  EXPECT_EQ(flying.ground, &s.before);
  // The empty body is meant: the loop runs the flight to its end, and the call that stops it has
  // already made the first tick of the blast.
  while (advance(s) == ShowStep::flying) {
  }
  Scene blast = make_scene(&w, &now, &s, {});
  EXPECT_EQ(calls(blast), (std::vector<std::string>{"K1AAA"}));
  EXPECT_EQ(blast.ground, &s.after);
  EXPECT_FALSE(blast.shell);
  ASSERT_TRUE(blast.blast);
  // The blast grows from small: on its first tick it has an eighth of the shot's radius.
  EXPECT_FLOAT_EQ(blast.blast_r, r->radius / 8.0f);
  // Starts at 1 because the first tick of the blast was made by the call that ended the loop
  // above.
  int ticks = 1;
  while (advance(s) != ShowStep::done) ++ticks;
  EXPECT_EQ(ticks, kBlastTicks);
  // Without a shot: the live aim turns the barrel of the tank being aimed.
  Scene aiming = make_scene(&w, &now, nullptr, {.place = 1, .angle = 80});
  EXPECT_EQ(aiming.tanks[0].angle, 80);
  // The bar is 16 long at 100 hp and shrinks in whole steps: 50 hp would give 16 * 50 / 100 = 8.
  EXPECT_EQ(aiming.tanks[0].bar, 16 * aiming.tanks[0].hp / 100);
  // Without a match, or before its first round: only the title.
  EXPECT_TRUE(make_scene(nullptr, nullptr, nullptr, {}).ground == nullptr);
  // This match has ground to draw, yet before its first round the scene must leave out both the
  // ground and the round line.
  World waiting = new_match({77, 3}, {"K1AAA", "K2BBB"});
  Ground hills = ground(waiting);
  EXPECT_TRUE(make_scene(&waiting, &hills, nullptr, {}).ground == nullptr);
  EXPECT_TRUE(make_scene(&waiting, &hills, nullptr, {}).line.empty());
}

TEST_F(Here, TheShotThatEndsARoundIsShownOverItsOwnRound) {
  World w = started_world({"PLAYER1", "PLAYER2"});
  // With 1 hp left, the nearest shot that shot_at finds is enough to put PLAYER2 out and end the
  // round.
  w.tanks[1].hp = 1;
  Shot shot = shot_at(w, 1, 2);
  f.runtime.set_saved(Value{{"mode", 2}, {"world", world_value(w)}});
  open();
  aim(f.ui, shot);
  f.frame(*app, kW, kH);
  f.ui.press("Fire");
  f.frame(*app, kW, kH);
  ASSERT_TRUE(app->showing());
  EXPECT_EQ(app->world()->round, 2);  // the next round has begun behind the picture
  EXPECT_EQ(played(f.runtime, "bell"), 1);
  // The applet's world already holds round 2, so the scene has to come from what the showing kept:
  // the ground before the shot and the tanks where they stood in round 1. The test's own w was
  // saved before the shot and never played it, so it still holds that round to compare with.
  Scene s = app->scene();
  EXPECT_EQ(s.ground, &app->showing()->before);
  EXPECT_EQ(*s.ground, ground(w));
  ASSERT_EQ(s.tanks.size(), 2u);
  EXPECT_EQ(s.tanks[1].x, w.tanks[1].x);
  show_out([&](double t) { f.advance(t); });
  EXPECT_EQ(app->status_line(), "PLAYER2 out. Round to PLAYER1. Round 2: PLAYER2 fires first.");
  // With the picture over, the scene turns to the ground of the new round, which differs from the
  // old one.
  Scene next = app->scene();
  EXPECT_EQ(*next.ground, ground(*app->world()));
  EXPECT_NE(*next.ground, ground(w));
}

// --- over the air ------------------------------------------------------------------------

struct Station {
  // The air owns the fake station and st merely refers to it, so the air must outlive this object.
  // Loading at once opens the room, so invitations can arrive before the first frame.
  Station(FakeAir& air, const std::string& call)
      : st(air.add(call, pellix::test::kRulesVersion, "ridgeburst")) {
    app = std::make_unique<Ridgeburst>(st.host);
    app->load(nullptr);
  }
  void frame() { st.ui.draw(*app, kW, kH); }
  // The callbacks that the applet handed over for its room. Through them a test raises an event
  // directly, with nothing sent over the air and without the check that a received move would get.
  // They are there once load has run.
  const pellix::RoomEvents& events() { return st.runtime.room_options()->on; }
  const pellix::RoomOptions& options() { return *st.runtime.room_options(); }
  // Draws a frame before typing and after each input, so that the button is pressed on a panel
  // which already knows the callsign.
  void invite(const std::string& call) {
    frame();
    st.ui.type("callsign", call);
    frame();
    st.ui.press("Invite");
    frame();
  }
  void accept(const std::string& maker) {
    frame();
    // The button is looked up inside the maker's own invitation, as the label "Accept" alone does
    // not say whose it is.
    st.ui.press(Target("Accept").in("invite:" + maker));
    frame();
  }
  // Fires the simulated player's shot when it is this station's turn.
  bool take_turn() {
    frame();  // shots missed meanwhile are shown first; the operator skips them here
    if (app->replaying()) {
      st.ui.press("Skip");
      frame();
    }
    // False means that it is not this station's turn, which lets callers ask one station after
    // another until one has fired.
    if (!app->may_fire()) return false;
    aim(st.ui, choose_shot(*app->world(), app->world()->turn));
    frame();
    st.ui.press("Fire");
    frame();
    return true;
  }
  AirStation& st;
  std::unique_ptr<Ridgeburst> app;
};

class Air : public ::testing::Test {
 protected:
  // A invites B, B accepts; A starts the match.
  void start() {
    // The callsign is typed in small letters to show that it is put in capitals on the way. Each
    // advance of the air gives the records time to arrive, so the checks after it see the other
    // station's answer.
    a.invite("k2bbb");
    ASSERT_EQ(a.app->status_line(), "Invited K2BBB.");
    // The field is emptied once the invitation has gone out, ready for the next callsign.
    EXPECT_EQ(a.st.runtime.record()["invitee"], "");
    air.advance(1);
    EXPECT_EQ(b.app->status_line(), "K1AAA invites you to Ridgeburst (3 rounds).");
    b.frame();
    EXPECT_TRUE(b.st.ui.shows("K1AAA invites you: 3 rounds."));
    b.accept("K1AAA");
    air.advance(1);
    ASSERT_EQ(a.app->room()->status(), "live");
    ASSERT_EQ(b.app->room()->status(), "live");
    EXPECT_EQ(a.app->status_line(), "K2BBB is in. Invite more, or start the match.");
    EXPECT_EQ(b.app->status_line(), "You are in K1AAA's room. Waiting for the match to start.");
    a.frame();
    EXPECT_TRUE(a.st.ui.shows("K1AAA (maker), K2BBB"));
    a.st.ui.press("Start the match");
    a.frame();
    air.advance(1);
    ASSERT_EQ(a.app->status_line(), "The match begins: K1AAA fires first.");
    ASSERT_EQ(b.app->status_line(), "The match begins: K1AAA fires first.");
    EXPECT_EQ(played(b.st.runtime, "rise"), 1);
  }
  void turns(int n) {
    // Whoever has the turn fires. The air then carries the shot across and the picture runs to its
    // end at both stations, because a station may not fire while a shot is being shown.
    for (int i = 0; i < n; ++i) {
      if (!a.take_turn()) b.take_turn();
      air.advance(1);
      show_out([&](double s) { air.advance(s); });
    }
  }
  // Declared before the two stations, which refer into it, so it is made first and destroyed last.
  FakeAir air;
  Station a{air, "K1AAA"};
  Station b{air, "K2BBB"};
};

// A TCP station's first state line can come after the first frames.
TEST_F(Air, BeforeTheStationsStateThePanelWaitsAndInvitesOnceItComes) {
  a.st.link.set_state_known(false);
  for (int i = 0; i < 3; ++i) {
    a.frame();
    air.advance(0.5);
  }
  EXPECT_TRUE(a.st.ui.shows("Connect to the station to play over the air."));
  // One frame after the state is known must be enough to replace the waiting line with the
  // invitation field.
  a.st.link.set_state_known(true);
  a.frame();
  EXPECT_FALSE(a.st.ui.shows("Connect to the station to play over the air."));
  a.invite("K2BBB");
  EXPECT_EQ(a.app->status_line(), "Invited K2BBB.");
}

TEST_F(Air, AMatchOverTheAirKeepsBothStationsAlike) {
  start();
  a.frame();
  b.frame();
  EXPECT_TRUE(a.st.ui.shows("Your turn."));
  EXPECT_TRUE(b.st.ui.shows("K1AAA to fire."));
  EXPECT_FALSE(b.st.ui.at("button", "Fire").enabled);
  b.app->fire();  // not its turn: nothing goes out
  EXPECT_EQ(air.count(pellix::room::Kind::move, "K2BBB"), 0);
  turns(4);
  EXPECT_EQ(a.app->world()->shots + a.app->world()->round,
            b.app->world()->shots + b.app->world()->round);
  EXPECT_EQ(check_state(*a.app->world()), check_state(*b.app->world()));
  EXPECT_EQ(a.app->status_line(), b.app->status_line());
  a.frame();
  EXPECT_TRUE(a.st.ui.has("button", "Leave"));
  // The maker's match is the one the others are brought in step with, so the button to ask for it
  // appears at K2BBB and not here.
  EXPECT_FALSE(a.st.ui.has("button", "Ask for the match"));
  b.frame();
  EXPECT_TRUE(b.st.ui.has("button", "Ask for the match"));
  EXPECT_FALSE(b.st.ui.has("input", "callsign"));
}

TEST(AirRoom, ThreeStationsPlayOneMatchAndALateComerPlaysFromTheNextRound) {
  FakeAir air;
  Station a(air, "K1AAA"), b(air, "K2BBB"), c(air, "K3CCC"), d(air, "K4DDD");
  a.invite("K2BBB");
  a.invite("K3CCC");
  air.advance(1);
  b.accept("K1AAA");
  c.accept("K1AAA");
  air.advance(2);
  a.frame();
  EXPECT_TRUE(a.st.ui.shows("K1AAA (maker), K2BBB, K3CCC"));
  a.st.ui.press("Start the match");
  a.frame();
  air.advance(2);
  std::vector<Station*> all = {&a, &b, &c};
  // Everyone made the match anew for the members as they came in: all alike at the start.
  EXPECT_EQ(air.count(pellix::room::Kind::snapshot), 0);
  for (Station* s : all) {
    ASSERT_TRUE(s->app->world()) << s->st.call;
    EXPECT_EQ(s->app->status_line(), "The match begins: K1AAA fires first.") << s->st.call;
    EXPECT_EQ(check_state(*s->app->world()), check_state(*a.app->world())) << s->st.call;
    EXPECT_EQ(s->app->world()->tanks.size(), 3u) << s->st.call;
  }
  // The first station that may fire ends the search. Its shot is then carried to the others and
  // shown to its end everywhere before the next turn.
  auto turn = [&] {
    for (Station* s : all)
      if (s->take_turn()) break;
    air.advance(1);
    show_out([&](double t) { air.advance(t); });
  };
  for (int i = 0; i < 3; ++i) turn();
  // A fourth station comes in during the match: it waits for the next round.
  a.invite("K4DDD");
  air.advance(1);
  d.accept("K1AAA");
  air.advance(2);
  all.push_back(&d);
  EXPECT_EQ(b.app->status_line(), "K4DDD is in: they play from the next round.");
  EXPECT_EQ(check_state(*d.app->world()), check_state(*a.app->world()));
  // The latecomer has the same match as the others, but with three tanks: it watches until the
  // round ends.
  EXPECT_EQ(d.app->world()->tanks.size(), 3u);
  int round = a.app->world()->round;
  // Plays until the round changes, for at most 60 turns. A match that ended instead would leave
  // the loop too, and the assertion below then fails.
  for (int i = 0; i < 60 && a.app->world()->round == round && !a.app->world()->over; ++i) turn();
  ASSERT_GT(a.app->world()->round, round);
  EXPECT_EQ(a.app->world()->tanks.size(), 4u);
  EXPECT_EQ(a.app->world()->scores.size(), 4u);
  for (Station* s : all) {
    EXPECT_EQ(check_state(*s->app->world()), check_state(*a.app->world())) << s->st.call;
  }
}

TEST_F(Air, ShotsFromTheAirAreCheckedBeforeTheyArePlayed) {
  // The check is called directly, so each refusal can be read by its reason without a faulty
  // station on the air.
  auto check = a.options().check;
  EXPECT_EQ(check("K2BBB", wire::to_move({45, 50, Weapon::shell})).reason, "no match");
  start();
  EXPECT_EQ(check("K2BBB", wire::kStart()).reason, "only the room's maker starts the match");
  EXPECT_EQ(check("K2BBB", wire::to_move({45, 50, Weapon::shell})).reason, "not its turn");
  // A callsign without a tank is refused on that ground, before the question of turns comes up.
  EXPECT_EQ(check("K9ZZZ", wire::to_move({45, 50, Weapon::shell})).reason, "that tank is out");
  a.take_turn();
  air.advance(1);
  show_out([&](double s) { air.advance(s); });
  EXPECT_TRUE(check("K2BBB", wire::to_move({45, 50, Weapon::heavy})));
  // A shot from a station with no tank is ignored.
  World before = *b.app->world();
  // Raised past the check on purpose: the applet itself must also ignore a shot from a callsign
  // that has no tank.
  b.events().move("K9ZZZ", wire::to_move({45, 50, Weapon::shell}));
  EXPECT_EQ(check_state(*b.app->world()), check_state(before));
  EXPECT_FALSE(b.app->showing());
  // A refused move is not played here.
  b.st.link.refuse("room_send", "busy", "8 requests wait");
  b.frame();
  b.st.ui.press("Fire");
  b.frame();
  EXPECT_EQ(b.app->status_line(), "Not sent: 8 requests wait.");
  EXPECT_EQ(check_state(*b.app->world()), check_state(before));
}

TEST_F(Air, AStationOutOfStepGetsTheMatchFromTheMaker) {
  start();
  turns(1);
  // At this point the record holds the start and A's first shot. The three turns that follow are
  // B, A and B again, so the match goes on to four shots without this record.
  Value kept = b.st.runtime.saved();  // B's record at its first turn
  turns(3);
  ASSERT_EQ(check_state(*a.app->world()), check_state(*b.app->world()));
  // B's client comes back with the older record and fires from it.
  b.app.reset();
  // The older record is put back after the restart and before load, so the new applet believes
  // that B still has its first shot to fire.
  b.st.runtime.restart();
  b.st.runtime.set_saved(kept);
  b.app = std::make_unique<Ridgeburst>(b.st.host);
  b.app->load(nullptr);
  World at_maker = *a.app->world();
  ASSERT_TRUE(b.take_turn());
  // Fired from the same world, B's shot is the one it made then: it saw that mark.
  size_t seen = b.app->world()->holes.size();
  air.advance(2);
  EXPECT_EQ(air.count(pellix::room::Kind::snapshot, "K1AAA", "K2BBB"), 1);
  EXPECT_EQ(check_state(*a.app->world()), check_state(at_maker));  // not played at the maker
  EXPECT_EQ(check_state(*b.app->world()), check_state(at_maker));
  EXPECT_EQ(ground(*b.app->world()), ground(at_maker));
  EXPECT_FALSE(b.app->showing());
  EXPECT_EQ(b.app->status_line(), "In step with K1AAA's match.");
  // The start counts as a move: A has the start and four shots, which makes 5, and B's older
  // record has the start and one shot, which makes 2. The count is the one from before the shot
  // that B has just sent.
  EXPECT_EQ(a.app->status_line(),
            "Out of step with K2BBB (the move count is 5 here and 2 there): sending them the "
            "match.");
  // B shows where the shots it missed landed before it plays on.
  ASSERT_EQ(at_maker.round, world_of(kept["world"])->round);
  size_t marks = at_maker.holes.size() - seen;
  ASSERT_GT(marks, 0u);
  b.frame();
  EXPECT_TRUE(b.app->replaying());
  EXPECT_EQ(b.app->status_line(),
            pellix::util::format("While you were away: shot 1 of %zu.", marks));
  EXPECT_TRUE(b.st.ui.has("button", "Skip"));
  show_out([&](double s) { air.advance(s); });
  EXPECT_FALSE(b.app->replaying());
  // rfind with position 0 tests for a beginning, since the rest of the line depends on the match.
  EXPECT_EQ(b.app->status_line().rfind("Back to now: ", 0), 0u);
  EXPECT_EQ(ground(*b.app->world()), ground(at_maker));
  // And they play on alike.
  turns(2);
  EXPECT_EQ(check_state(*a.app->world()), check_state(*b.app->world()));
}

TEST_F(Air, ShotsPlayedWhileTheWindowWasOutOfViewAreShownAgainWhenItComesBack) {
  start();
  // Out of view, B still plays A's shot into its world and stays in step. What is put off is the
  // picture, which waits in away().missed.
  b.st.runtime.set_in_view(false);
  ASSERT_TRUE(a.take_turn());
  air.advance(1);
  show_out([&](double s) { air.advance(s); });
  ASSERT_EQ(b.app->away().missed.size(), 1u);
  EXPECT_TRUE(b.st.runtime.saved()["away"].is_object());  // it outlives a closed window
  World now = *b.app->world();

  // The window is closed and opened again: the missed shot comes back with it.
  b.app.reset();
  b.st.runtime.restart();
  b.app = std::make_unique<Ridgeburst>(b.st.host);
  b.app->load(nullptr);
  // Set after load, so the new applet starts out of view with the missed shot read from its
  // record. The next frame, drawn in view, starts the replay.
  b.st.runtime.set_in_view(true);
  b.frame();
  ASSERT_TRUE(b.app->replaying());
  ASSERT_TRUE(b.app->showing());
  EXPECT_EQ(b.app->showing()->speed, kReplaySpeed);
  EXPECT_EQ(b.app->status_line(), "While you were away: shot 1 of 1.");
  EXPECT_TRUE(b.st.runtime.saved()["away"].is_null());  // shown once
  b.frame();
  EXPECT_FALSE(b.st.ui.at("button", "Skip").label.empty());
  EXPECT_FALSE(b.app->may_fire());  // not while the past is shown
  show_out([&](double s) { air.advance(s); });
  EXPECT_FALSE(b.app->replaying());
  EXPECT_EQ(b.app->status_line(), "Back to now: K2BBB to fire.");
  EXPECT_EQ(check_state(*b.app->world()), check_state(now));  // the match itself is untouched
  EXPECT_TRUE(b.app->may_fire());
}

TEST_F(Air, SkipJumpsToNowAndTheStationsOwnShotsKeepTheChain) {
  start();
  b.st.runtime.set_in_view(false);
  // In the first pass A fires, and B has not heard of it when may_fire is asked. In the second the
  // turn is B's: it fires by fire() without a frame, and A answers in the same pass. That makes A,
  // B, A: three shots.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(a.take_turn() || b.app->may_fire());
    if (b.app->may_fire()) {
      b.app->fire();  // B's operator fires from the taskbar; A's next shot is missed again
      air.advance(1);
      show_out([&](double s) { air.advance(s); });
      ASSERT_TRUE(a.take_turn());
    }
    air.advance(1);
    show_out([&](double s) { air.advance(s); });
  }
  ASSERT_EQ(b.app->away().missed.size(), 3u);  // its own shot is kept too, between the two
  b.st.runtime.set_in_view(true);
  b.frame();
  ASSERT_TRUE(b.app->replaying());
  EXPECT_EQ(b.app->status_line(), "While you were away: shot 1 of 3.");
  b.st.ui.press("Skip");
  b.frame();
  // Skip drops the whole replay, not just the shot on show.
  EXPECT_FALSE(b.app->replaying());
  EXPECT_FALSE(b.app->showing());
  EXPECT_TRUE(b.app->away().empty());
}

TEST_F(Air, AStartTurnAfterTheMatchMakesTheNextMatchFromTheOldSeed) {
  start();
  World over = *b.app->world();
  // Ends a copy of the running match by hand and gives it to B as the maker's snapshot, so B has a
  // finished match when the start arrives.
  over.over = true;
  int seed = over.seed;
  b.events().snapshot("K1AAA", wire::to_record(over));
  EXPECT_EQ(b.app->status_line(), "In step with K1AAA's match.");
  b.events().move("K1AAA", wire::kStart());
  ASSERT_TRUE(b.app->world());
  // The next seed is derived from the old one and kept below 65536. Stations that agree on the
  // finished match therefore make the same next match from a start that carries no seed.
  EXPECT_EQ(b.app->world()->seed, static_cast<int>(mix(seed, 0x5EED) % 65536));
  EXPECT_EQ(b.app->world()->round, 1);
  EXPECT_EQ(b.app->world()->scores[0].points, 0);
  EXPECT_EQ(check_state(*b.app->world()), check_state(rematch(over, Players{"K1AAA", "K2BBB"})));
}

TEST_F(Air, RoomEventsAndTheirStatusLines) {
  start();
  const auto& on = b.events();
  const auto& at_maker = a.events();
  struct Case {
    std::function<void()> event;
    Station* at;
    std::string status;
  };
  // The rows run in order on one live match, and the event that ends the room comes last. Seconds
  // of silence are cut to whole minutes, so 900 and 959 both read as 15. The maker is also told
  // that it can drop the silent station, while the other side just hears of the silence.
  for (const Case& c : std::vector<Case>{
           {[&] { on.withdrawn("K1AAA"); }, &b, "K1AAA withdrew the invitation."},
           {[&] { at_maker.declined("K3CCC", std::nullopt); }, &a, "K3CCC declined."},
           {[&] { at_maker.declined("K3CCC", std::string("busy")); }, &a, "K3CCC declined: busy."},
           {[&] { at_maker.joined("K3CCC"); }, &a, "K3CCC is in: they play from the next round."},
           {[&] { on.out_of_step("K1AAA", "the rules differ"); }, &b,
            "Out of step with K1AAA (the rules differ): asking for the match."},
           {[&] { at_maker.quiet("K2BBB", 900); }, &a,
            "K2BBB has not been heard for 15 minutes: you can drop them from the room below."},
           {[&] { on.quiet("K1AAA", 959); }, &b, "K1AAA has not been heard for 15 minutes."},
           {[&] { on.ended("K1AAA left the game"); }, &b,
            "The room has ended: K1AAA left the game."},
       }) {
    c.event();
    EXPECT_EQ(c.at->app->status_line(), c.status);
  }
  // These fakes stand apart from the shared air and have no rooms, so pressing Invite must end in
  // a status line that gives the reason.
  Fakes f;
  Ridgeburst idle(f.host);
  idle.load(nullptr);
  f.frame(idle, kW, kH);
  EXPECT_TRUE(f.ui.has("slider", "Rounds"));
  f.link.set_connected(false);
  f.frame(idle, kW, kH);
  EXPECT_TRUE(f.ui.shows("Connect to the station to play over the air."));
  f.ui.type("callsign", "k1aaa");
  f.frame(idle, kW, kH);
  f.ui.press("Invite");
  f.frame(idle, kW, kH);
  EXPECT_EQ(idle.status_line(), "Not sent: this client has no rooms.");
}

TEST_F(Air, AStationSilentOnItsTurnCanBeDroppedByTheMaker) {
  start();
  a.take_turn();
  air.advance(1);
  show_out([&](double s) { air.advance(s); });
  // B has the turn and says nothing for fifteen minutes.
  air.advance(900);
  // B has been silent for a little over 900 seconds by now, as the time for the shot counts too;
  // cut to whole minutes that is still 15.
  EXPECT_EQ(a.app->status_line(),
            "K2BBB has not been heard for 15 minutes: you can drop them from the room below.");
  a.frame();
  ASSERT_TRUE(a.st.ui.has("button", "Drop K2BBB (quiet)"));
  a.st.ui.press("Drop K2BBB (quiet)");
  a.frame();
  air.advance(1);
  // With B dropped, the maker is alone in the room, so the room ends at both stations.
  EXPECT_EQ(a.app->room()->status(), "ended");
  EXPECT_EQ(b.app->room()->status(), "ended");
  EXPECT_NE(b.app->status_line().find("quiet too long"), std::string::npos) << b.app->status_line();
  // K2BBB left the round: K1AAA is the last tank in and takes it.
  EXPECT_EQ(a.app->world()->scores[0].points, 1);
}

// Leaving a live match: nothing of it stays live here (no turn, no Fire, no old status),
// and the station left behind cannot fire into the ended room either.
TEST_F(Air, AfterLeaveNoLiveMatchIsShownAndFireIsOff) {
  start();
  a.frame();
  ASSERT_TRUE(a.app->may_fire());
  EXPECT_TRUE(a.st.ui.shows("Your turn."));
  EXPECT_TRUE(a.st.ui.at("button", "Fire").enabled);
  a.st.ui.press("Leave");
  a.frame();
  // The first frame carries the press, and this one draws the panel as it is after leaving.
  a.frame();
  // The station that leaves drops its match, so nothing is left from which a turn or a live Fire
  // button could be drawn.
  EXPECT_FALSE(a.app->world().has_value());
  EXPECT_FALSE(a.app->may_fire());
  EXPECT_FALSE(a.st.ui.shows("Your turn."));
  EXPECT_FALSE(a.st.ui.at("button", "Fire").enabled);
  EXPECT_EQ(a.app->status_line(), "You left the match.");
  air.advance(1);
  b.frame();
  EXPECT_EQ(b.app->room()->status(), "ended");
  EXPECT_FALSE(b.app->may_fire());
  EXPECT_FALSE(b.st.ui.at("button", "Fire").enabled);
}

TEST_F(Air, TheModeCannotChangeWhileInAroom) {
  // A room counts as soon as its maker has invited someone: K1AAA is still alone in it, and the
  // mode is already locked. The button reads "Stop" until the room is live, then "Leave".
  a.invite("K2BBB");
  a.frame();
  EXPECT_TRUE(a.st.ui.shows("K1AAA (maker)"));
  EXPECT_TRUE(a.st.ui.has("button", "Stop"));
  a.st.ui.pick(Target::with_item("Play here"), 1);
  a.frame();
  EXPECT_EQ(a.app->status_line(), "Leave the room first.");
  // The refused pick must leave the saved mode as it was too, or the applet would open in the
  // other mode next time.
  EXPECT_EQ(a.st.runtime.record()["mode"], 1);
  air.advance(1);
  b.accept("K1AAA");
  // Joining counts as being in a room as well, so B is held to the same rule before it is in.
  EXPECT_EQ(b.app->room()->status(), "joining");
  b.frame();
  EXPECT_TRUE(b.st.ui.shows("Joining K1AAA's room."));
  b.st.ui.pick(Target::with_item("Play here"), 1);
  b.frame();
  EXPECT_EQ(b.app->status_line(), "Leave the room first.");
  air.advance(1);
  a.frame();
  a.st.ui.press("Leave");
  a.frame();
  air.advance(1);
  EXPECT_EQ(a.app->room()->status(), "ended");
  a.st.ui.pick(Target::with_item("Play here"), 1);
  a.frame();
  // Once the room has ended the same pick goes through: one frame carries it, and this one draws
  // the panel for playing here.
  a.frame();
  EXPECT_EQ(a.st.runtime.record()["mode"], 2);
  EXPECT_TRUE(a.st.ui.has("slider", "Tanks"));
}

}  // namespace
}  // namespace pellix::ridgeburst
