/*
 * Sends game values through the packed format and back: a World or a turn becomes a record, the
 * record is packed to bytes, and the reverse path must give an equal value. Exact bit counts pin
 * the layout, so a changed field width fails here. Other tests try the limits at which packing or
 * rebuilding refuses a value, and the last one feeds damaged and random bytes along the same path.
 * Several tests start from the match built by played(), made afresh for each use.
 */
#include "wire.h"

#include <gtest/gtest.h>

#include <random>

namespace pellix::ridgeburst::wire {
namespace {

using pellix::Value;

const Players kTwo = {"AA1AA", "BB2BB"};

// The golden match after a shell, a heavy shell and a dirt load.
World played() {
  // The round must be begun before the first shot, and the shooters go 1, 2, 1 because a shot out
  // of turn is refused. The match is left with three holes, and the last shot sets tank 1's barrel
  // to 60.
  World w = new_match({4242, 3}, kTwo);
  EXPECT_TRUE(next_round(w, kTwo));
  EXPECT_TRUE(shoot(w, 1, {55, 80, Weapon::shell}));
  EXPECT_TRUE(shoot(w, 2, {125, 65, Weapon::heavy}));
  EXPECT_TRUE(shoot(w, 1, {60, 85, Weapon::dirt}));
  return w;
}

// A gtest ASSERT cannot stand in a function that returns a value, so each stage records its
// failure with EXPECT. If the record cannot be rebuilt, the caller gets a default World instead of
// reading an empty optional.
World through_the_air(const World& w) {
  pellix::bits::Packed p = Match()->pack(to_record(w));
  EXPECT_TRUE(p) << p.error;
  pellix::bits::Unpacked u = Match()->unpack(p.bytes);
  EXPECT_TRUE(u) << u.error;
  std::optional<World> back = from_record(u.record);
  EXPECT_TRUE(back);
  return back.value_or(World{});
}

TEST(WireWidths, TurnsAndInvitations) {
  // The largest seed, 65535, takes 16 bits and the round count takes 4; those 20 bits fill three
  // bytes, the last one in part.
  auto setup = wire::Setup()->pack(to_setup({65535, 9}));
  ASSERT_TRUE(setup) << setup.error;
  EXPECT_EQ(setup.bits, 20u);
  EXPECT_EQ(setup.bytes.size(), 3u);

  // An angle up to 180, a power up to 100 and three weapons need 8 + 7 + 2 = 17 bits. The start
  // message has the same size, so what tells the two apart is their content and not their length.
  auto shot = Move()->pack(to_move({180, 100, Weapon::dirt}));
  ASSERT_TRUE(shot) << shot.error;
  EXPECT_EQ(shot.bits, 17u);
  auto start = Move()->pack(kStart());
  ASSERT_TRUE(start) << start.error;
  EXPECT_EQ(start.bits, 17u);
  EXPECT_EQ(start.bytes.size(), shot.bytes.size());

  EXPECT_TRUE(is_start(kStart()));
  EXPECT_TRUE(is_start(Move()->unpack(start.bytes).record));
  // The smallest legal shot, angle 0 at power 1, must not be mistaken for a start.
  EXPECT_FALSE(is_start(to_move({0, 1, Weapon::shell})));
  EXPECT_FALSE(shot_of(kStart()));  // power 0 is never a shot
}

TEST(WireWidths, MatchGrowsByTheTableWidths) {
  World w = new_match({1, 3}, {});
  auto bits_of = [](const World& w) {
    auto p = Match()->pack(to_record(w));
    EXPECT_TRUE(p) << p.error;
    return p.bits;
  };
  // 16 + 4 + 4 + 1 + 1 + 8 (a small varint) + 3 + 5 + 4 + 11
  EXPECT_EQ(bits_of(w), 57u);
  // The score line has to go in before the tank, because a tank travels as a reference to its
  // player's line and is refused without one. The two letters of "AB" cost six bits each, and the
  // line adds 20 bits altogether.
  w.scores.push_back({"AB", 0});
  EXPECT_EQ(bits_of(w), 57u + 4 + 2 * 6 + 4);
  w.tanks.push_back({"AB", 300});
  EXPECT_EQ(bits_of(w), 57u + 20 + 26);
  w.holes.push_back({300, 200, 18, false, Weapon::shell});
  EXPECT_EQ(bits_of(w), 57u + 20 + 26 + 21);
}

TEST(WireMatch, RoundTripKeepsGroundChecksAndTurn) {
  World w = played();
  ASSERT_EQ(w.holes.size(), 3u);
  World back = through_the_air(w);
  EXPECT_EQ(ground(back), ground(w));
  // check_state takes no account of barrel angles, so it agrees here even though the angles
  // compared below do not.
  EXPECT_EQ(check_state(back), check_state(w));
  EXPECT_EQ(back.turn, w.turn);
  EXPECT_EQ(whose_turn(back), whose_turn(w));
  EXPECT_EQ(back.round_seed, w.round_seed);
  EXPECT_EQ(wind(back), wind(w));
  EXPECT_TRUE(back.holes[2].dirt);
  EXPECT_EQ(back.holes[2].r, 24);
  // Barrel angles do not travel: they return to their side's default.
  EXPECT_EQ(w.tanks[0].angle, 60);
  EXPECT_EQ(back.tanks[0].angle, 45);
  EXPECT_EQ(back.tanks[1].angle, 135);
  EXPECT_EQ(back.tanks[1].call, "BB2BB");

  // The next shot goes the same way on both.
  Shot next{125, 70, Weapon::shell};
  auto a = shoot(w, w.turn, next);
  auto b = shoot(back, back.turn, next);
  // Both shots must have been accepted before their paths are read through the optionals.
  // Comparing the state once more afterwards also covers the damage, the new hole and the turn.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->path, b->path);
  EXPECT_EQ(check_state(back), check_state(w));
}

TEST(WireMatch, BeforeTheFirstRound) {
  World w = new_match({77, 5}, kTwo);
  World back = through_the_air(w);
  EXPECT_FALSE(back.round_seed);
  EXPECT_FALSE(back.started);
  EXPECT_EQ(back.rounds, 5);
  ASSERT_EQ(back.scores.size(), 2u);
  EXPECT_EQ(back.scores[1].call, "BB2BB");
}

TEST(WireMatch, EdgesOfTheFormat) {
  World w = played();
  // Rows beyond the format's range are clamped by to_record, not refused: 500 becomes 415 and -40
  // becomes -16. played() leaves three holes, so these two are at indexes 3 and 4.
  w.holes.push_back({10, 500, 18, false, Weapon::shell});
  w.holes.push_back({10, -40, 30, false, Weapon::heavy});
  Value rec = to_record(w);
  EXPECT_EQ(rec["holes"][3]["y"], 415);
  EXPECT_EQ(rec["holes"][4]["y"], -16);

  // The air carries capital callsigns; a tank finds its line ignoring case.
  w.scores[0].call = "aa1aa";
  World back = through_the_air(w);
  EXPECT_EQ(back.scores[0].call, "AA1AA");
  EXPECT_EQ(back.tanks[0].call, "AA1AA");

  // A tank whose player has no score line comes back as "?" and its place.
  Value odd = to_record(played());
  // The reference is spoiled in the record because a World whose tank has no score line would
  // already be refused when packed.
  odd["tanks"][1]["player"] = 9;
  auto u = Match()->unpack(Match()->pack(odd).bytes);
  ASSERT_TRUE(u) << u.error;
  auto rebuilt = from_record(u.record);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->tanks[1].call, "?2");
}

TEST(WireMatch, PackerRefusesWhatTheFormatCannotCarry) {
  struct Case {
    const char* what;
    void (*spoil)(World&);
    const char* field;
  } cases[] = {
      {"2001 holes",
       [](World& w) {
         w.holes.assign(2001, {100, 200, 18, false, Weapon::shell});
       },
       "holes"},
      {"17 score lines",
       [](World& w) {
         for (int i = 0; i < 15; ++i) w.scores.push_back({"P" + std::to_string(i), 0});
       },
       "scores"},
      {"a callsign of 13", [](World& w) { w.scores[0].call = "ABCDEFGHIJKLM"; }, "scores"},
      {"a tank with no score line", [](World& w) { w.tanks[0].call = "ZZ9ZZ"; }, "tanks"},
  };
  // Each case spoils a fresh match, so one fault cannot hide another. The error must also name the
  // field at fault: a tank without a score line is blamed on "tanks", not on "scores".
  for (const Case& c : cases) {
    World w = played();
    c.spoil(w);
    auto p = Match()->pack(to_record(w));
    EXPECT_FALSE(p) << c.what;
    EXPECT_NE(p.error.find(c.field), std::string::npos) << c.what << ": " << p.error;
  }
  World full = played();
  // 2000 holes is the largest count that packs; the first case above goes one over it.
  full.holes.assign(2000, {100, 200, 18, false, Weapon::shell});
  EXPECT_TRUE(Match()->pack(to_record(full)));
}

TEST(WireRecords, ShotsAndSetupsFromRecords) {
  struct Case {
    Value turn;
    bool shot;
  } cases[] = {
      {{{"angle", 0}, {"power", 1}, {"weapon", "shell"}}, true},
      {{{"angle", 180}, {"power", 100}, {"weapon", "dirt"}}, true},
      {{{"angle", 181}, {"power", 50}, {"weapon", "shell"}}, false},
      {{{"angle", -1}, {"power", 50}, {"weapon", "shell"}}, false},
      {{{"angle", 90}, {"power", 101}, {"weapon", "shell"}}, false},
      {{{"angle", 90}, {"power", 0}, {"weapon", "shell"}}, false},
      {{{"angle", 90}, {"power", 50}, {"weapon", "laser"}}, false},
      {{{"angle", 90.0}, {"power", 50}, {"weapon", "heavy"}}, false},
      {{{"power", 50}, {"weapon", "heavy"}}, false},
      {"not a record", false},
  };
  // Among the refused turns are 90.0, because a floating-point angle is not accepted even when its
  // value is whole, and a record with no angle at all.
  for (const Case& c : cases) EXPECT_EQ(shot_of(c.turn).has_value(), c.shot) << c.turn.dump();
  auto s = shot_of(to_move({33, 44, Weapon::heavy}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->angle, 33);
  EXPECT_EQ(s->power, 44);
  EXPECT_EQ(s->weapon, Weapon::heavy);

  auto setup = setup_of(to_setup({4242, 7}));
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->seed, 4242);
  EXPECT_EQ(setup->rounds, 7);
  // to_setup builds these records without complaint; it is setup_of that refuses ten rounds, or a
  // seed that 16 bits cannot hold.
  EXPECT_FALSE(setup_of(to_setup({4242, 10})));
  EXPECT_FALSE(setup_of(to_setup({70000, 3})));
  EXPECT_FALSE(from_record(Value{{"seed", -1}}));
}

// Whatever arrives, a rebuilt world must bear every rule without a fault.
void exercise(const World& w) {
  Ground top = ground(w);
  (void)top;
  (void)check_state(w);
  (void)whose_turn(w);
  (void)wind(w);
  // shoot, leave and next_round change the world they are given, so they work on a copy.
  World copy = w;
  // Places count from 1, and an unpacked turn may name no tank at all. Without this test the index
  // turn - 1 could run outside the list.
  if (copy.turn >= 1 && copy.turn <= static_cast<int>(copy.tanks.size())) {
    (void)shoot(copy, copy.turn, {45, 60, Weapon::heavy});
    (void)leave(copy, copy.tanks[copy.turn - 1].call);
  }
  (void)next_round(copy, {"A", "B"});
}

// Unpacks a byte string with the schema; what is taken must pack back to the same bytes and
// give a usable value.
void feed(const SchemaPtr& schema, const std::string& bytes) {
  auto u = schema->unpack(bytes);
  if (!u) {
    EXPECT_FALSE(u.error.empty());
    return;
  }
  auto again = schema->pack(u.record);
  ASSERT_TRUE(again) << again.error;
  // Each accepted string must be the one and only packing of its record. If unpack ignored surplus
  // bytes, for example, the repacked string would come out shorter and fail here.
  ASSERT_EQ(again.bytes, bytes);
  if (schema == Match()) {
    auto w = from_record(u.record);
    ASSERT_TRUE(w);
    exercise(*w);
  } else if (schema == Move()) {
    // An accepted move is either a start or a shot, never both and never neither.
    auto s = shot_of(u.record);
    EXPECT_EQ(s.has_value(), !is_start(u.record));
  } else {
    EXPECT_TRUE(setup_of(u.record));
  }
}

TEST(WireFuzz, UnpackTakesAnyBytes) {
  // The fixed seed gives the same byte strings on every run, so a failure can be repeated.
  std::mt19937 rng(20261222);
  auto random_bytes = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
  };
  const std::string samples[] = {
      wire::Setup()->pack(to_setup({4242, 3})).bytes,
      Move()->pack(to_move({125, 65, Weapon::heavy})).bytes,
      Match()->pack(to_record(played())).bytes,
  };
  // The order must match samples, since one index picks from both lists.
  const SchemaPtr schemas[] = {wire::Setup(), Move(), Match()};
  for (int k = 0; k < 3; ++k) {
    const SchemaPtr& schema = schemas[k];
    const std::string& good = samples[k];
    ASSERT_FALSE(good.empty());
    // Every truncation, and the sample with bytes added.
    for (size_t n = 0; n <= good.size(); ++n) feed(schema, good.substr(0, n));
    feed(schema, good + '\0');
    feed(schema, good + random_bytes(40));
    for (int i = 0; i < 5000; ++i) {
      // Random strings of every short length, and the sample with bits flipped.
      feed(schema, random_bytes(rng() % (good.size() + 8)));
      std::string flipped = good;
      // One to three bits are flipped. Two flips can land on the same bit and cancel out, which
      // merely feeds the good sample again.
      for (int f = 1 + rng() % 3; f > 0; --f) flipped[rng() % flipped.size()] ^= 1 << (rng() % 8);
      feed(schema, flipped);
    }
  }
}

}  // namespace
}  // namespace pellix::ridgeburst::wire
