/*
 * Pins the game's integer arithmetic and rules to exact values, from the number helpers through
 * ground and flight up to turns, rounds and rematches. The order of play is new_match, then
 * next_round, then shoot or leave, and most tests get past the first two calls through
 * golden_round() or placed(). Two stations that make the same calls must reach the same state, so
 * results are compared exactly, without tolerances. Rows count downward, so a smaller row is
 * higher up, and places in the turn order count from 1.
 */
#include "world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pellix::ridgeburst {
namespace {

const Players kTwo = {"AA1AA", "BB2BB"};

// The match every golden value below comes from: seed 4242, round 1.
World golden_round() {
  World w = new_match({4242, 3}, kTwo);
  EXPECT_TRUE(next_round(w, kTwo));
  return w;
}

// A started round with tanks placed by hand, on the golden hills.
World placed(std::vector<Tank> tanks, int rounds = 3) {
  // The hills, wind and round seed stay those of the golden match; tanks, score lines and turn are
  // replaced. The score lines are rebuilt in tank order, so scores[i] belongs to tanks[i]. Passing
  // rounds = 1 makes the end of this round the end of the match.
  World w = golden_round();
  w.rounds = rounds;
  w.tanks = std::move(tanks);
  w.scores.clear();
  for (const Tank& t : w.tanks) w.scores.push_back({t.call, 0});
  w.turn = 1;
  return w;
}

// Fields not set here keep the defaults of Tank; the callers rely on such a tank being alive.
Tank tank(std::string call, int x, int hp = 100) {
  Tank t;
  t.call = std::move(call);
  t.x = x;
  t.hp = hp;
  return t;
}

TEST(WorldNumbers, DivisionRoundsDown) {
  struct Case {
    int64_t n, d, q, r;
  } cases[] = {
      {5, 256, 0, 5},       {-5, 256, -1, 251}, {-100, 256, -1, 156},   {-256, 256, -1, 0},
      {-257, 256, -2, 255}, {512, 256, 2, 0},   {-12240, 256, -48, 48}, {7, 3, 2, 1},
  };
  // C++ division truncates toward zero, so -5 / 256 would give 0 remainder -5. Rounding down gives
  // -1 remainder 251, and the remainder stays within 0 to 255 for a divisor of 256.
  for (const Case& c : cases) {
    EXPECT_EQ(floor_div(c.n, c.d), c.q) << c.n << " / " << c.d;
    EXPECT_EQ(floor_mod(c.n, c.d), c.r) << c.n << " mod " << c.d;
  }
}

TEST(WorldNumbers, IsqrtIsExact) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t n, r;
  } cases[] = {{-9, 0},
               {0, 0},
               {1, 1},
               {3, 1},
               {4, 2},
               {99, 9},
               {100, 10},
               {308, 17},
               {324, 18},
               {(int64_t{1} << 62), 1LL << 31},
               {max, 3037000499LL},
               {3037000499LL * 3037000499LL - 1, 3037000498LL}};
  // A negative number has root 0. The last two rows stand on either side of the largest square
  // that fits in 64 bits: 3037000499 squared has that root, and one less must give 3037000498,
  // where a root taken in floating point could round up.
  for (const Case& c : cases) EXPECT_EQ(isqrt(c.n), c.r) << c.n;
}

TEST(WorldNumbers, SineTableIsRoundedSine) {
  for (int a = 0; a <= 90; ++a) {
    double exact = 4096 * std::sin(a * 3.14159265358979323846 / 180);
    EXPECT_EQ(sine(a), static_cast<int>(std::floor(exact + 0.5))) << a;
  }
  // These two angles lie close to a half: 4096 times the sine is about 4006.49 for 78 degrees and
  // 4093.505 for 88, so one goes down and the other up.
  EXPECT_EQ(sine(78), 4006);
  EXPECT_EQ(sine(88), 4094);
  EXPECT_EQ(sine(135), 2896);
  EXPECT_EQ(cosine(0), 4096);
  EXPECT_EQ(cosine(135), -2896);
  EXPECT_EQ(cosine(180), -4096);
}

TEST(WorldNumbers, GeneratorAndMix) {
  Generator g(0x9E3779B9);
  // The seed is combined with 0x9E3779B9 by exclusive or, so this seed would give state 0, on
  // which shifts and exclusive ors stay stuck. It is replaced by 1.
  EXPECT_EQ(g.state(), 1u);
  // By hand from state 1: 1 ^ 1<<13 = 8193; >>17 changes nothing; 8193 ^ 8193<<5 = 270369.
  EXPECT_EQ(g.draw(int64_t{1} << 32), 270369);
  EXPECT_EQ(g.draw(int64_t{1} << 32), 67634689);
  EXPECT_EQ(g.draw(int64_t{1} << 32), 2647435461);
  EXPECT_EQ(Generator(0).state(), 0x9E3779B9u);
  EXPECT_EQ(Generator(-1).state(), 0xFFFFFFFFu ^ 0x9E3779B9u);

  // mix multiplies its arguments by 2654435761 and 40503, joins the products by exclusive or and
  // keeps 32 bits; with both arguments 1 the factors themselves show.
  EXPECT_EQ(mix(1, 1), 2654435761u ^ 40503u);
  EXPECT_EQ(mix(65535, 9), 3682339232u);
  // A 32-bit round seed times the first factor overflows a signed 64-bit product.
  EXPECT_EQ(mix(4294967295LL, 77), 1642533060u);
  // The same value as mix(4242, 1): 4242 * 2654435761 leaves 3007215346 modulo 2^32, and exclusive
  // or with 40503 gives 3007244485.
  EXPECT_EQ(round_seed(4242, 1), 3007244485u);
}

TEST(WorldGolden, HillsTanksAndGround) {
  World w = golden_round();
  ASSERT_TRUE(w.round_seed);
  EXPECT_EQ(*w.round_seed, 3007244485u);
  Hills expect = {212, 164, 174, 157, 138, 152, 132, 150, 139, 139, 131, 159};
  EXPECT_EQ(hills(*w.round_seed), expect);

  ASSERT_EQ(w.tanks.size(), 2u);
  EXPECT_EQ(w.tanks[0].x, 44);
  EXPECT_EQ(w.tanks[0].angle, 45);
  EXPECT_EQ(w.tanks[1].x, 590);
  EXPECT_EQ(w.tanks[1].angle, 135);
  EXPECT_EQ(w.turn, 1);
  EXPECT_EQ(wind(w), -1);
  EXPECT_EQ(whose_turn(w), "AA1AA");

  // Column 63: 212 + (-48 * 255) div 256 rounds down to 164 (truncation gives 165).
  Ground top = ground(w);
  // The hills stand 64 columns apart, so columns 0, 64 and 320 show entries 0, 1 and 5 of the
  // list: 212, 164 and 152. Column 32, halfway between the first two, has their mean, 188.
  struct Column {
    int x, top;
  } columns[] = {{0, 212},  {1, 212},   {32, 188},  {44, 175},  {63, 164},
                 {64, 164}, {100, 169}, {320, 152}, {590, 138}, {639, 131}};
  for (const Column& c : columns) EXPECT_EQ(top[c.x], c.top) << c.x;
}

TEST(WorldGolden, WholeFlightAndHit) {
  // Positions and speeds are in 256ths of a column or row. A point of power is worth 18 units of
  // speed, so power 80 gives 1440. Each step adds the wind to vx and 12 to vy, and the path
  // records every second step.
  World w = golden_round();
  std::vector<Point> path = {
      {50, 156},  {56, 147},  {63, 139},  {69, 130},  {76, 122},  {82, 113},  {88, 105},
      {95, 97},   {101, 90},  {107, 82},  {113, 75},  {120, 68},  {126, 61},  {132, 54},
      {138, 48},  {145, 41},  {151, 35},  {157, 29},  {163, 23},  {169, 18},  {175, 12},
      {182, 7},   {188, 2},   {194, -3},  {200, -7},  {206, -12}, {212, -16}, {218, -20},
      {224, -24}, {230, -28}, {236, -31}, {242, -35}, {248, -38}, {254, -41}, {260, -44},
      {266, -46}, {271, -49}, {277, -51}, {283, -53}, {289, -55}, {295, -56}, {301, -58},
      {306, -59}, {312, -60}, {318, -61}, {324, -62}, {329, -63}, {335, -63}, {341, -63},
      {346, -63}, {352, -63}, {358, -62}, {363, -62}, {369, -61}, {375, -60}, {380, -59},
      {386, -58}, {391, -56}, {397, -54}, {402, -52}, {408, -50}, {413, -48}, {419, -46},
      {424, -43}, {430, -40}, {435, -37}, {441, -34}, {446, -31}, {451, -27}, {457, -23},
      {462, -19}, {467, -15}, {473, -11}, {478, -6},  {483, -1},  {489, 3},   {494, 8},
      {499, 14},  {504, 19},  {509, 25},  {515, 31},  {520, 37},  {525, 43},  {530, 49},
      {535, 56},  {540, 63},  {545, 70},  {551, 77},  {556, 84},  {561, 92},  {566, 99},
      {571, 107}, {576, 115}, {581, 124}, {586, 132}, {586, 132}};

  // The first point by hand: vx = 1440 * 2349 div 4096 = 825, vy = -1179, wind -1; after
  // two steps x = 11264 + 825 + 824 = 12913 (column 50), y = 42496 - 1179 - 1167 = 40150
  // (row 156). The last point is both an even step and the hit, so it comes twice.
  auto r = shoot(w, 1, {55, 80, Weapon::shell});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->path, path);
  ASSERT_TRUE(r->hit);
  EXPECT_EQ(*r->hit, (Point{586, 132}));
  // Damage falls evenly from the weapon's full value at the centre to nothing at the blast radius
  // plus 7, the radius of a tank's circle. That reach is 18 + 7 = 25 for a shell and 30 + 7 = 37
  // for a heavy one, the divisors in the sums below.
  EXPECT_EQ(r->radius, 18);
  // dx 4, dy (138 - 4) - 132 = 2, d = isqrt(20) = 4: (25 - 4) * 60 div 25 = 50.
  ASSERT_EQ(r->hurt.size(), 1u);
  EXPECT_EQ(r->hurt[0].call, "BB2BB");
  EXPECT_EQ(r->hurt[0].damage, 50);
  EXPECT_TRUE(r->out.empty());
  EXPECT_FALSE(r->round_over);
  EXPECT_EQ(w.tanks[0].angle, 55);
  EXPECT_EQ(w.turn, 2);
  EXPECT_EQ(w.shots, 1);
  EXPECT_EQ(wind(w), -2);
  // The hole's half-height at dx 4 is isqrt(324 - 16) = 17, so it clears rows down to 132 + 17 =
  // 149 and the ground now begins at 150.
  EXPECT_EQ(ground(w)[590], 150);  // the hole cut 12 rows from the column under tank 2

  // Back to the left: vx = 1170 * -2349 div 4096 rounds down to -671 (truncation: -670).
  auto back = shoot(w, 2, {125, 65, Weapon::heavy});
  ASSERT_TRUE(back);
  ASSERT_EQ(back->path.size(), 84u);
  // A shell starts nine rows above the ground under its tank. Tank 2 has sunk from row 138 to 150,
  // so it fires from row 141: 36096 - 958 - 946 = 34192, which is row 133. Ground left over from
  // before the first shot would give another path.
  EXPECT_EQ(back->path[0], (Point{584, 133}));
  EXPECT_EQ(back->path[1], (Point{579, 126}));
  ASSERT_TRUE(back->hit);
  EXPECT_EQ(*back->hit, (Point{43, 165}));  // on tank 1's circle, above the ground
  ASSERT_EQ(back->hurt.size(), 1u);
  EXPECT_EQ(back->hurt[0].damage, 75);  // d = isqrt(1 + 36) = 6: 31 * 90 div 37
  EXPECT_EQ(w.tanks[1].heavy, 2);
  EXPECT_EQ(w.turn, 1);

  // A tank is listed as column, hit points, heavy shells, dirt loads and whether it is alive; a
  // hole as column, row and radius. The scores close the list.
  EXPECT_EQ(check_state(w), pellix::Value::parse("[1, 2, 1, [44, 25, 3, 3, true],"
                                                 " [590, 50, 2, 3, true], [586, 132, 18],"
                                                 " [43, 165, 30], 0, 0]"));
  Ground top = ground(w);
  EXPECT_EQ(top[0], 212);
  // Column 32 is 11 from the heavy hole's centre: isqrt(900 - 121) = 27, and 165 + 27 + 1 = 193.
  // Column 604 is 18 from the shell's centre, where the hole covers just row 132, above the ground
  // at 135, and so changes nothing.
  EXPECT_EQ(top[32], 193);
  EXPECT_EQ(top[72], 173);
  EXPECT_EQ(top[604], 135);
}

TEST(WorldGolden, DirectHitOnCentre) {
  // A third tank where the golden shell (angle 79, power 100) meets its centre exactly.
  for (Weapon weapon : {Weapon::shell, Weapon::heavy, Weapon::dirt}) {
    World w = golden_round();
    w.tanks.push_back(tank("CC3CC", 269));
    // A tank placed by hand gets its own score line, as a tank made by next_round would have.
    w.scores.push_back({"CC3CC", 0});
    auto r = shoot(w, 1, {79, 100, weapon});
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->hit);
    EXPECT_EQ(*r->hit, (Point{269, 135}));
    // At distance 0 nothing is taken off, so the weapon's full damage is due.
    EXPECT_EQ(w.tanks[2].hp, 100 - damage(weapon)) << weapon_name(weapon);
    EXPECT_EQ(w.holes.back().dirt, weapon == Weapon::dirt);
  }
}

TEST(WorldGround, HeapsAndHolesStayInTheField) {
  World w = golden_round();
  for (int i = 0; i < 40; ++i) {
    w.holes.push_back({300, 100, 24, true, Weapon::dirt});
    w.holes.push_back({20, 0, 24, true, Weapon::dirt});
  }
  Ground heaped = ground(w);
  for (int x = 0; x < kWidth; ++x) ASSERT_GE(heaped[x], 8) << x;
  // Heaping stops at row 8, and forty heaps are enough to reach it in this column.
  EXPECT_EQ(heaped[300], 8);

  w.holes.clear();
  for (int i = 0; i < 40; ++i) {
    // With radius 30 these holes would reach rows 420 and 445, but digging stops at kFloor.
    w.holes.push_back({300, 390, 30, false, Weapon::heavy});
    w.holes.push_back({639, 415, 30, false, Weapon::heavy});
  }
  Ground dug = ground(w);
  for (int x = 0; x < kWidth; ++x) ASSERT_LE(dug[x], kFloor) << x;
  EXPECT_EQ(dug[300], kFloor);

  // A hole above the ground in the air leaves the column alone.
  w.holes = {{320, 40, 18, false, Weapon::shell}};
  // The hole covers rows 22 to 58, far above the ground at 152, so there is no earth for it to
  // remove.
  EXPECT_EQ(ground(w)[320], 152);
}

TEST(WorldFlight, ShooterIsSafeForTwentySteps) {
  World w = golden_round();
  Ground top = ground(w);
  // Straight up at power 1 the shell stays inside the shooter's own circle for its first
  // twenty steps; it may meet the tank or the ground only after them.
  Flight slow = fly(w, 1, {90, 1, Weapon::shell});
  ASSERT_TRUE(slow.hit);
  // Every second step is recorded, so twenty steps give ten points; an eleventh shows that the
  // flight went on beyond them.
  EXPECT_GE(slow.path.size(), 11u);

  // After twenty steps its own shell can hit it in the air.
  Flight back = fly(w, 1, {90, 10, Weapon::shell});
  ASSERT_TRUE(back.hit);
  // A hit above the ground can only be on a tank. The circle's centre is four rows above the
  // ground, and 49 is its radius of 7 squared.
  EXPECT_LT(back.hit->y, top[back.hit->x]);
  int64_t dx = back.hit->x - 44, dy = back.hit->y - (top[44] - 4);
  EXPECT_LE(dx * dx + dy * dy, 49);

  // And the blast of its own shot always can.
  auto r = shoot(w, 1, {90, 1, Weapon::shell});
  ASSERT_TRUE(r);
  ASSERT_FALSE(r->hurt.empty());
  EXPECT_EQ(r->hurt[0].call, "AA1AA");
}

TEST(WorldFlight, LeavesTheField) {
  World w = golden_round();
  // Power 100 gives 1800 units, about 7 columns a step, so the 44 columns to the edge take 7 steps
  // and leave few points in the path.
  Flight f = fly(w, 1, {180, 100, Weapon::shell});  // off the left edge
  EXPECT_FALSE(f.hit);
  ASSERT_FALSE(f.path.empty());
  EXPECT_LT(f.path.size(), 10u);
}

TEST(WorldRound, TwoTanksOutTogetherIsNobodys) {
  // Four columns apart with 5 hit points each, both tanks fall to one blast. With nobody left no
  // point is given, yet the round still counts, and as it was the last one the match ends too.
  World w = placed({tank("AA1AA", 300, 5), tank("BB2BB", 304, 5)}, 1);
  auto r = shoot(w, 1, {90, 1, Weapon::shell});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, (std::vector<std::string>{"AA1AA", "BB2BB"}));
  ASSERT_TRUE(r->round_over);
  EXPECT_EQ(r->round_over->winner, "nobody");
  EXPECT_TRUE(r->round_over->match_over);
  EXPECT_TRUE(w.over);
  EXPECT_EQ(w.scores[0].points, 0);
  EXPECT_EQ(w.scores[1].points, 0);
  EXPECT_EQ(w.turn, 1);
  EXPECT_FALSE(whose_turn(w));
}

TEST(WorldRound, SurvivorScoresAndTheMatchGoesOn) {
  World w = placed({tank("AA1AA", 44), tank("BB2BB", 300, 5)}, 3);
  w.turn = 2;
  auto r = shoot(w, 2, {90, 1, Weapon::shell});  // BB2BB blows itself up
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->round_over);
  EXPECT_EQ(r->round_over->winner, "AA1AA");
  EXPECT_FALSE(r->round_over->match_over);
  EXPECT_FALSE(w.over);
  EXPECT_EQ(w.scores[0].points, 1);
  EXPECT_EQ(w.turn, 2);  // the turn stays until the caller begins the next round
}

TEST(WorldRound, TurnSkipsTanksThatAreOut) {
  World w = placed({tank("A", 60), tank("B", 200), tank("C", 400), tank("D", 560)});
  w.tanks[1].alive = false;
  w.tanks[1].hp = 0;
  w.turn = 1;
  // The shooter may be caught by its own blast, but a shell takes 60 at most, so from 100 hit
  // points it stays in and the turn can be followed.
  ASSERT_TRUE(shoot(w, 1, {0, 1, Weapon::shell}));
  EXPECT_EQ(w.turn, 3);
  w.tanks[3].alive = false;
  ASSERT_TRUE(shoot(w, 3, {0, 1, Weapon::shell}));
  EXPECT_EQ(w.turn, 1);  // round the end of the list
}

TEST(WorldRound, NextRound) {
  World w = new_match({4242, 3}, kTwo);
  EXPECT_FALSE(whose_turn(w));
  World before = w;
  EXPECT_FALSE(next_round(w, {}));  // no players: no remainder by zero, nothing changes
  EXPECT_EQ(check_state(w), check_state(before));
  EXPECT_FALSE(w.started);

  ASSERT_TRUE(next_round(w, kTwo));
  // The hole and the shot count are there to show that the next round clears them.
  w.holes.push_back({10, 10, 18, false, Weapon::shell});
  w.shots = 4;
  // A station that joined during round 1 plays from round 2, its score line appended.
  Players three = {"AA1AA", "BB2BB", "CC3CC"};
  ASSERT_TRUE(next_round(w, three));
  EXPECT_EQ(w.round, 2);
  // Round 2 repeats the sum with 2 * 40503 = 81006: 3007215346 exclusive or 81006 is 3007269532.
  EXPECT_EQ(*w.round_seed, 3007269532u);
  EXPECT_TRUE(w.holes.empty());
  EXPECT_EQ(w.shots, 0);
  ASSERT_EQ(w.scores.size(), 3u);
  EXPECT_EQ(w.scores[2].call, "CC3CC");
  ASSERT_EQ(w.tanks.size(), 3u);
  EXPECT_EQ(w.tanks[0].x, 31);
  EXPECT_EQ(w.tanks[1].x, 313);
  EXPECT_EQ(w.tanks[2].x, 613);
  EXPECT_EQ(w.turn, 2);  // the first shooter moves on by one place each round
}

TEST(WorldRound, SinglePlayerStandsMidField) {
  // The middle is column 320, and the place drawn may be up to 15 columns to either side, so many
  // seeds are tried.
  for (int seed = 0; seed < 500; ++seed) {
    World w = new_match({seed, 1}, {"SOLO"});
    ASSERT_TRUE(next_round(w, {"SOLO"}));
    ASSERT_EQ(w.tanks.size(), 1u);
    ASSERT_GE(w.tanks[0].x, 305) << seed;
    ASSERT_LE(w.tanks[0].x, 335) << seed;
  }
}

TEST(WorldRound, NoMoreTanksThanTheFormatsCarry) {
  Players many;
  for (int i = 1; i <= 10; ++i) many.push_back("P" + std::to_string(i));
  World w = new_match({7, 3}, many);
  ASSERT_TRUE(next_round(w, many));
  EXPECT_EQ(w.tanks.size(), static_cast<size_t>(kMaxTanks));
  // Players beyond the tank limit still keep a score line.
  EXPECT_EQ(w.scores.size(), 10u);
}

TEST(WorldRules, AllowedGivesTheFirstReason) {
  World w = golden_round();
  World unstarted = new_match({4242, 3}, kTwo);
  World over = w;
  over.over = true;
  World spent = w;
  spent.tanks[0].heavy = 0;
  spent.tanks[0].dirt = 0;
  World dead = w;
  dead.tanks[0].alive = false;
  // The order of the checks matters: a match not yet begun has no tanks, so the round is tested
  // before the place, and place 3 is reported as out although it is not its turn either.
  struct Case {
    const World* world;
    int place;
    Shot shot;
    const char* reason;
  } cases[] = {
      {&unstarted, 1, {45, 50, Weapon::shell}, "the round is not under way"},
      {&over, 1, {45, 50, Weapon::shell}, "the round is not under way"},
      {&w, 3, {45, 50, Weapon::shell}, "that tank is out"},
      {&w, 0, {45, 50, Weapon::shell}, "that tank is out"},
      {&dead, 1, {45, 50, Weapon::shell}, "that tank is out"},
      {&w, 2, {45, 50, Weapon::shell}, "not its turn"},
      {&spent, 1, {45, 50, Weapon::heavy}, "no heavy shells left"},
      {&spent, 1, {45, 50, Weapon::dirt}, "no dirt left"},
      {&w, 1, {-1, 50, Weapon::shell}, "the angle is not 0 to 180"},
      {&w, 1, {181, 50, Weapon::shell}, "the angle is not 0 to 180"},
      {&w, 1, {45, 0, Weapon::shell}, "the power is not 1 to 100"},
      {&w, 1, {45, 101, Weapon::shell}, "the power is not 1 to 100"},
      {&w, 1, {45, 50, static_cast<Weapon>(3)}, "no such weapon"},
  };
  for (const Case& c : cases) {
    Verdict v = allowed(*c.world, c.place, c.shot);
    EXPECT_FALSE(v.ok) << c.reason;
    EXPECT_EQ(v.reason, c.reason);
  }
  // Both ends of the angle and power ranges are allowed, and running out of heavy shells and dirt
  // does not stop an ordinary shell.
  EXPECT_TRUE(allowed(w, 1, {0, 1, Weapon::shell}).ok);
  EXPECT_TRUE(allowed(w, 1, {180, 100, Weapon::dirt}).ok);
  EXPECT_TRUE(allowed(spent, 1, {45, 50, Weapon::shell}).ok);
}

TEST(WorldRules, RefusedShotsChangeNothing) {
  World w = golden_round();
  pellix::Value before = check_state(w);
  EXPECT_FALSE(shoot(w, 1, {200, 50, Weapon::shell}));
  EXPECT_FALSE(shoot(w, 2, {45, 50, Weapon::shell}));
  EXPECT_EQ(check_state(w), before);
  // Out of the table's range the shell simply does not fly.
  EXPECT_TRUE(fly(w, 1, {-90, 50, Weapon::shell}).path.empty());
  EXPECT_TRUE(fly(w, 1, {45, 5000, Weapon::shell}).path.empty());
  EXPECT_TRUE(fly(w, 9, {45, 50, Weapon::shell}).path.empty());
}

TEST(WorldLeave, TurnPassesFromTheLeaver) {
  World w = placed({tank("A", 60), tank("B", 200), tank("C", 400), tank("D", 560)}, 1);
  EXPECT_FALSE(leave(w, "NOBODY"));
  // leave returns a result when the departure ends the round; while two or more tanks remain it
  // returns nothing, just as for an unknown callsign.
  EXPECT_FALSE(leave(w, "A"));  // on its own turn: the turn passes to B
  EXPECT_FALSE(w.tanks[0].alive);
  EXPECT_EQ(w.turn, 2);
  EXPECT_FALSE(leave(w, "a"));  // already out
  EXPECT_FALSE(leave(w, "C"));  // not its turn: B keeps it
  EXPECT_EQ(w.turn, 2);
  auto end = leave(w, "B");  // D is the last one in
  ASSERT_TRUE(end);
  EXPECT_EQ(end->winner, "D");
  EXPECT_TRUE(end->match_over);
  EXPECT_EQ(w.scores[3].points, 1);
}

TEST(WorldLeave, LastButOneEndsTheRound) {
  World w = placed({tank("A", 60), tank("B", 200)}, 1);
  // The callsign is matched ignoring case, and the leaver need not be the one whose turn it is.
  auto end = leave(w, "b");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->winner, "A");
  EXPECT_TRUE(end->match_over);
  EXPECT_TRUE(w.over);
  EXPECT_EQ(w.scores[0].points, 1);

  World unstarted = new_match({1, 3}, kTwo);
  unstarted.tanks = {tank("AA1AA", 60), tank("BB2BB", 200)};
  // Before a round is under way a departure takes the tank out, but the one left behind is not a
  // winner and scores nothing.
  EXPECT_FALSE(leave(unstarted, "AA1AA"));
  EXPECT_FALSE(unstarted.tanks[0].alive);
  EXPECT_EQ(unstarted.scores[1].points, 0);
}

TEST(WorldMatch, RematchSeedFollowsTheOldSeedAlone) {
  World a = golden_round();
  World b = golden_round();
  // Different scores and a finished match must not affect the new seed, or stations that disagree
  // on them would start different rematches. rematch also begins the first round itself.
  b.scores[0].points = 2;
  b.over = true;
  World next_a = rematch(a, kTwo);
  World next_b = rematch(b, kTwo);
  EXPECT_EQ(next_a.seed, 56345);
  EXPECT_EQ(next_b.seed, 56345);
  EXPECT_EQ(next_a.rounds, 3);
  EXPECT_EQ(next_a.round, 1);
  EXPECT_TRUE(next_a.started);
  EXPECT_FALSE(next_a.over);
  EXPECT_EQ(next_b.scores[0].points, 0);
  EXPECT_EQ(check_state(next_a), check_state(next_b));
}

TEST(WorldMatch, TwoStationsAgree) {
  World here = golden_round();
  World there = golden_round();
  Shot shots[] = {{55, 80, Weapon::shell}, {125, 65, Weapon::heavy}, {60, 85, Weapon::dirt}};
  for (const Shot& s : shots) {
    // One place is used for both worlds, so if their turns ever drifted apart the second would
    // refuse the shot. Comparing after every shot shows which one caused a difference.
    int place = here.turn;
    auto a = shoot(here, place, s);
    auto b = shoot(there, place, s);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->path, b->path);
    EXPECT_EQ(a->hit, b->hit);
    EXPECT_EQ(check_state(here), check_state(there));
    EXPECT_EQ(ground(here), ground(there));
  }
}

}  // namespace
}  // namespace pellix::ridgeburst
