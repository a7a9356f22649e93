// The shots missed while away: kept whole or derived from a whole match, and shown again
// through the same show as a shot played now, only faster.
#include <gtest/gtest.h>

#include "away.h"

namespace pellix::ridgeburst {
namespace {

const Players kTwo = {"K1AAA", "K2BBB"};

World first_round(int seed = 4242) {
  World w = new_match({seed, 3}, kTwo);
  next_round(w, kTwo);
  return w;
}

// A shot that lands on the ground: down and a little to the side of the shooter.
Shot a_shot(const World& w, int i) {
  const Tank& t = w.tanks[static_cast<size_t>(w.turn - 1)];
  return {t.x < kWidth / 2 ? 60 + i % 20 : 120 - i % 20, 40 + 5 * (i % 10), Weapon::shell};
}

struct Played {
  std::vector<ShotResult> results;
  World end;
};

// Plays n shots on w, noting each in `a` as missed.
Played play_missed(Away& a, World w, int n) {
  Played p;
  for (int i = 0; i < n && !w.over; ++i) {
    std::string call = *whose_turn(w);
    Shot s = a_shot(w, i);
    note_shot(a, w, call, s, kTwo);
    auto r = shoot(w, tank_of(w, call)->place, s);
    if (!r) break;
    if (r->round_over && !w.over) next_round(w, kTwo);
    p.results.push_back(*r);
  }
  p.end = w;
  return p;
}

TEST(Away, ShotsKeptWholeReplayAsTheyWerePlayedAtThreeTimesThePace) {
  Away a;
  Played p = play_missed(a, first_round(), 4);
  std::vector<Showing> list = replay_list(a);
  ASSERT_EQ(list.size(), 4u);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].result.path, p.results[i].path) << i;
    EXPECT_EQ(list[i].result.hit, p.results[i].hit) << i;
    EXPECT_EQ(list[i].speed, kReplaySpeed);
  }
  // The pictures follow each other: each shot flies over the ground the one before left.
  EXPECT_EQ(list[1].before, list[0].after);

  Showing s = list[0];
  advance(s);
  EXPECT_EQ(s.step,
            std::min<int>(kPointsPerTick * kReplaySpeed, static_cast<int>(s.result.path.size())));
  int ticks = 1;
  while (advance(s) != ShowStep::done) ++ticks;
  Showing slow = list[0];
  slow.speed = 1;
  int slow_ticks = 1;
  while (advance(slow) != ShowStep::done) ++slow_ticks;
  EXPECT_LT(ticks * 2, slow_ticks);
}

TEST(Away, APlayerWhoLeftEndsTheRoundAndTheNextRoundsShotFollows) {
  World w = first_round();
  Away a;
  // K2BBB leaves while K1AAA's window is closed, which ends the round; then a shot of the
  // next round.
  note_left(a, w, "K2BBB", kTwo);
  World after = w;
  leave(after, "K2BBB");
  if (!after.over) next_round(after, kTwo);
  ASSERT_EQ(after.round, 2);  // the leaving ended round 1
  Played p = play_missed(a, after, 1);
  std::vector<Showing> list = replay_list(a);
  ASSERT_EQ(list.size(), 1u);  // a player who left shows nothing of their own
  EXPECT_EQ(list[0].result.path, p.results[0].path);
  EXPECT_EQ(list[0].before, ground(after));
}

TEST(Away, AWholeMatchAfterAGapShowsTheMarksOfTheShotsBetween) {
  World mine = first_round();
  Away ignored;
  Played p = play_missed(ignored, mine, 5);
  World theirs = p.end;
  ASSERT_EQ(theirs.round, mine.round);
  size_t landed = theirs.holes.size();
  ASSERT_GT(landed, 1u);

  Away a;
  note_snapshot(a, mine, theirs);
  std::vector<Showing> list = replay_list(a);
  ASSERT_EQ(list.size(), landed);  // a shot that hit nothing left no mark to tell
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(*list[i].result.hit, (Point{theirs.holes[i].x, theirs.holes[i].y}));
    EXPECT_EQ(list[i].result.weapon, theirs.holes[i].weapon);
  }
  EXPECT_EQ(list.front().before, ground(mine));
  EXPECT_EQ(list.back().after, ground(theirs));
  EXPECT_EQ(list.back().tanks.size(), theirs.tanks.size());
  for (size_t i = 0; i < theirs.tanks.size(); ++i)
    EXPECT_EQ(list.back().tanks[i].hp, theirs.tanks[i].hp);

  // Seen two of them already: only the rest.
  World partly = mine;
  partly.holes.assign(theirs.holes.begin(), theirs.holes.begin() + 2);
  Away b;
  note_snapshot(b, partly, theirs);
  EXPECT_EQ(replay_list(b).size(), landed - 2);
  // Nothing new: nothing to show.
  Away c;
  note_snapshot(c, theirs, theirs);
  EXPECT_TRUE(c.empty());
  // From another round or match: every mark of its own round, from its bare hills.
  World other = first_round(777);
  Away d = a;
  note_snapshot(d, other, theirs);
  ASSERT_EQ(replay_list(d).size(), landed);
  World bare = theirs;
  bare.holes.clear();
  EXPECT_EQ(replay_list(d).front().before, ground(bare));
}

TEST(Away, AtMostFortyAreKeptAndTheOldestFoldIntoTheStart) {
  Away a;
  World w = first_round();
  w.rounds = 9;
  Played p = play_missed(a, w, 45);
  ASSERT_EQ(p.results.size(), 45u);
  ASSERT_EQ(a.missed.size(), kMaxMissed);
  std::vector<Showing> list = replay_list(a);
  ASSERT_EQ(list.size(), kMaxMissed);
  EXPECT_EQ(list.back().result.path, p.results.back().path);
  EXPECT_EQ(list.front().result.path, p.results[5].path);
}

TEST(Away, KeptBetweenRunsAndAWrongRecordGivesNothingToReplay) {
  Away a;
  play_missed(a, first_round(), 3);
  World mine = first_round();
  Away b;
  note_snapshot(b, mine, play_missed(b, mine, 3).end);
  for (const Away& kept : {a, b}) {
    Away back = away_of(away_value(kept));
    std::vector<Showing> x = replay_list(kept), y = replay_list(back);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i].result.path, y[i].result.path);
  }
  pellix::Value good = away_value(a);
  pellix::Value bad_kind = good, bad_from = good, no_list = good, bad_then = away_value(b);
  bad_kind["missed"][0]["kind"] = "teleport";
  bad_from["from"] = "a world";
  no_list.erase("missed");
  bad_then["missed"].back()["then"] = pellix::Value{{"seed", "x"}};
  for (const pellix::Value& v :
       {bad_kind, bad_from, no_list, bad_then, pellix::Value(), pellix::Value(7)})
    EXPECT_TRUE(away_of(v).empty()) << pellix::dump(v).substr(0, 80);
  EXPECT_TRUE(away_value(Away{}).is_null());
}

}  // namespace
}  // namespace pellix::ridgeburst
