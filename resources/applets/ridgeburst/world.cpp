/*
 * Plays the match by whole-number rules, so that stations holding the same world work out the same
 * hills, wind, flight and damage. The ground is not stored: ground() rebuilds it from the round's
 * seed and then lays the holes in the order they were made. new_match only sets up seed and
 * scores; next_round must place the tanks before a shot is allowed. shoot then checks the shot,
 * flies it, records the hole, hurts tanks, and either ends the round or passes the turn. Random
 * values come from a seeded Generator, so the order of draws is part of the rules.
 */
#include "world.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pellix/util.h"

namespace pellix::ridgeburst {

namespace {

// 4096 * sin(a degrees) rounded, for a = 0 to 90. Constants, so that no station's maths
// library can make it differ.
constexpr std::array<int, 91> kSine = {
    0,    71,   143,  214,  286,  357,  428,  499,  570,  641,  711,  782,  852,  921,  991,  1060,
    1129, 1198, 1266, 1334, 1401, 1468, 1534, 1600, 1666, 1731, 1796, 1860, 1923, 1986, 2048, 2110,
    2171, 2231, 2290, 2349, 2408, 2465, 2522, 2578, 2633, 2687, 2741, 2793, 2845, 2896, 2946, 2996,
    3044, 3091, 3138, 3183, 3228, 3271, 3314, 3355, 3396, 3435, 3474, 3511, 3547, 3582, 3617, 3650,
    3681, 3712, 3742, 3770, 3798, 3824, 3849, 3873, 3896, 3917, 3937, 3956, 3974, 3991, 4006, 4021,
    4034, 4046, 4056, 4065, 4074, 4080, 4086, 4090, 4094, 4095, 4096};

// Added to the falling speed at each step, in the same units as the shell's position, kSub to a
// pixel.
constexpr int kGravity = 12;
constexpr int kMaxSteps = 4000;
constexpr int kSafeSteps = 20;  // the shooter's own shell passes it this long
constexpr int kHeapTop = 8;     // a heap never lifts the ground above this row

bool valid_shot(const Shot& s) {
  return s.angle >= 0 && s.angle <= 180 && s.power >= 1 && s.power <= 100 &&
         static_cast<size_t>(s.weapon) < kWeapons.size();
}

bool valid_place(const World& w, int place) {
  return place >= 1 && place <= static_cast<int>(w.tanks.size());
}

int alive_count(const World& w) {
  return static_cast<int>(
      std::count_if(w.tanks.begin(), w.tanks.end(), [](const Tank& t) { return t.alive; }));
}

// The turn moves on from `from` (a place from 1) to the next tank still in.
void pass_turn(World& w, int from) {
  int n = static_cast<int>(w.tanks.size());
  for (int k = 1; k <= n; ++k) {
    // Places count from 1 while the modulo works from 0. With four tanks and from = 3, k = 1 gives
    // place 4 and k = 2 wraps to place 1; k = 4 comes back to 3, so a lone survivor keeps the
    // turn.
    int place = static_cast<int>(floor_mod(from - 1 + k, n)) + 1;
    if (w.tanks[place - 1].alive) {
      w.turn = place;
      return;
    }
  }
}

// With at most one tank still in, the round is over: the survivor gains a point.
std::optional<RoundEnd> end_round_if_decided(World& w) {
  if (alive_count(w) > 1) return std::nullopt;
  // One blast can put out the last tanks together; the loop below then finds no survivor and
  // nobody scores, but the round still counts towards the match.
  RoundEnd end{"nobody", false};
  for (const Tank& t : w.tanks) {
    if (!t.alive) continue;
    end.winner = t.call;
    for (ScoreLine& s : w.scores) {
      if (pellix::util::iequals(s.call, t.call)) {
        s.points += 1;
        break;
      }
    }
  }
  if (w.round >= w.rounds) {
    w.over = true;
    end.match_over = true;
  }
  return end;
}

// The top of column x; a column off the field (only in a world built by hand) reads as
// its nearest edge rather than outside the array.
int top_at(const Ground& top, int64_t x) { return top[std::clamp<int64_t>(x, 0, kWidth - 1)]; }

// Wide arithmetic throughout: a kept world may carry any numbers.
void lay_hole(Ground& top, const Hole& h) {
  const int64_t r = h.r;
  const int64_t from = std::max<int64_t>(0, h.x - r);
  const int64_t to = std::min<int64_t>(kWidth - 1, h.x + r);
  for (int64_t x = from; x <= to; ++x) {
    int64_t dx = x - h.x;
    // Half the height of the disc in this column. x stays within r of the centre, so the root is
    // never of a negative number.
    int64_t dy = isqrt(r * r - dx * dx);
    int64_t a = h.y - dy;
    int64_t b = h.y + dy;
    int64_t t = top[x];
    if (h.dirt) {
      // Rows count downwards, so a heap lowers the row number by the disc's full height in this
      // column, wherever the burst was.
      t = std::max<int64_t>(kHeapTop, t - (b - a + 1));
    } else {
      // Only the part of the disc below the surface is removed, and soil above it drops by that
      // much. With a disc over rows 190 to 210, a surface at 195 loses 16 rows and ends at 211;
      // one at 180 loses 21 and ends at 201.
      int64_t lo = std::max(a, t);
      int64_t hi = std::min<int64_t>(b, kFloor);
      if (hi >= lo) t = std::min<int64_t>(kFloor, t + (hi - lo + 1));
    }
    top[x] = static_cast<int>(t);
  }
}

}  // namespace

std::optional<Weapon> weapon_named(std::string_view name) {
  for (size_t i = 0; i < kWeapons.size(); ++i) {
    if (kWeapons[i] == name) return static_cast<Weapon>(i);
  }
  return std::nullopt;
}

int64_t floor_div(int64_t n, int64_t d) {
  // C++ division cuts towards zero, so an inexact negative quotient needs one less: -7 / 2 gives
  // -3, and the floor is -4. d must not be 0.
  int64_t q = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return q;
}

int64_t floor_mod(int64_t n, int64_t d) { return n - floor_div(n, d) * d; }

int64_t isqrt(int64_t n) {
  if (n <= 0) return 0;
  // The floating root is only a first guess; the corrections make the answer exact on
  // every machine. Unsigned, so that (r + 1)^2 cannot overflow near the int64 limit.
  const uint64_t u = static_cast<uint64_t>(n);
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > u) --r;
  while ((r + 1) * (r + 1) <= u) ++r;
  return static_cast<int64_t>(r);
}

int sine(int degrees) {
  if (degrees < 0 || degrees > 180) return 0;
  // The table ends at 90, and the rest mirrors it: sine(150) reads kSine[30], 2048.
  return degrees <= 90 ? kSine[degrees] : kSine[180 - degrees];
}

int cosine(int degrees) {
  if (degrees < 0 || degrees > 180) return 0;
  return degrees <= 90 ? kSine[90 - degrees] : -kSine[degrees - 90];
}

uint32_t mix(int64_t a, int64_t b) {
  // Unsigned 32-bit products wrap modulo 2^32 by definition.
  uint32_t pa = static_cast<uint32_t>(a) * 2654435761u;
  uint32_t pb = static_cast<uint32_t>(b) * 40503u;
  return pa ^ pb;
}

Generator::Generator(int64_t seed) : state_(static_cast<uint32_t>(seed) ^ 0x9E3779B9u) {
  // A state of 0 would stay 0 through every shift and xor, and each draw would give 0.
  if (state_ == 0) state_ = 1;
}

// Gives 0 to n - 1. With n of 0 or less the state does not move, so such a call leaves later draws
// as they were.
int64_t Generator::draw(int64_t n) {
  if (n <= 0) return 0;
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<int64_t>(state_ % static_cast<uint64_t>(n));
}

Hills hills(uint32_t seed) {
  Generator g(seed);
  Hills points{};
  int64_t y = 200 + g.draw(120);
  for (int i = 0; i < kHillPoints; ++i) {
    // Each point lies up to 60 rows from the last. Passing 130 or 340 costs an extra draw, so
    // changing either bound can shift all the points after it.
    y = y + g.draw(121) - 60;
    if (y < 130) y = 130 + g.draw(30);
    if (y > 340) y = 340 - g.draw(30);
    points[i] = static_cast<int>(y);
  }
  return points;
}

Ground ground(const World& w) {
  Hills p = hills(w.round_seed.value_or(round_seed(w.seed, w.round)));
  Ground top{};
  for (int x = 0; x < kWidth; ++x) {
    int i = x / kHillStep;
    int64_t t = floor_mod(x, kHillStep) * 256 / kHillStep;
    // The curve eases between two hill points: t = 128 gives s = 128, so halfway between heights
    // 200 and 300 the row is 250.
    int64_t s = t * t * (768 - 2 * t) / 65536;  // smoothstep, 0 to 255
    top[x] = static_cast<int>(p[i] + floor_div((p[i + 1] - p[i]) * s, 256));
  }
  // Order matters: digging depends on where the surface is by then, so holes must stay in firing
  // order.
  for (const Hole& h : w.holes) lay_hole(top, h);
  return top;
}

uint32_t round_seed(int seed, int round) { return mix(seed, round); }

World new_match(const Setup& setup, const Players& players) {
  World w;
  w.seed = setup.seed;
  w.rounds = setup.rounds;
  for (const std::string& call : players) w.scores.push_back({call, 0});
  return w;
}

bool next_round(World& w, const Players& players) {
  if (players.empty()) return false;
  w.round += 1;
  w.round_seed = round_seed(w.seed, w.round);
  w.holes.clear();
  w.shots = 0;
  w.started = true;

  for (const std::string& call : players) {
    bool known = std::any_of(w.scores.begin(), w.scores.end(), [&](const ScoreLine& s) {
      return pellix::util::iequals(s.call, call);
    });
    if (!known) w.scores.push_back({call, 0});
  }

  // The formats carry at most kMaxTanks tanks: players past that sit the round out.
  int64_t n = std::min<int64_t>(static_cast<int64_t>(players.size()), kMaxTanks);
  // Mixing in 77 gives the tanks a draw sequence of their own, apart from the hills, which start
  // from the round's seed itself.
  Generator g(mix(*w.round_seed, 77));
  w.tanks.clear();
  for (int64_t i = 1; i <= n; ++i) {
    // Three tanks get spreads of 0, 280 and 560, so they stand near columns 40, 320 and 600, each
    // moved by up to 15. A lone tank takes the middle, which also avoids dividing by 0.
    int64_t spread = n > 1 ? floor_div((i - 1) * 560, n - 1) : 280;
    int64_t x = std::clamp<int64_t>(40 + spread + g.draw(31) - 15, 20, 619);
    Tank t;
    t.call = players[i - 1];
    t.x = static_cast<int>(x);
    t.angle = x < 320 ? 45 : 135;
    w.tanks.push_back(t);
  }
  // The first turn moves along with the rounds: with three tanks, rounds 1 to 4 open with places
  // 1, 2, 3 and 1.
  w.turn = static_cast<int>(floor_mod(w.round - 1, n)) + 1;
  return true;
}

int wind(const World& w) {
  if (!w.round_seed) return 0;
  // Only the low 32 bits of 1000 + shots reach the mix; unsigned, so that a received shot
  // count near the int64 limit cannot overflow.
  Generator g(mix(*w.round_seed, static_cast<int64_t>(1000u + static_cast<uint64_t>(w.shots))));
  // From -4 to 4. The shot count is in the seed, so the wind holds while a player aims and is
  // drawn anew after each shot.
  return static_cast<int>(g.draw(9) - 4);
}

std::optional<TankPlace> tank_of(const World& w, std::string_view call) {
  for (size_t i = 0; i < w.tanks.size(); ++i) {
    if (pellix::util::iequals(w.tanks[i].call, call)) {
      // The pointer leads into w.tanks and is good only until that vector is changed.
      return TankPlace{static_cast<int>(i) + 1, &w.tanks[i]};
    }
  }
  return std::nullopt;
}

std::optional<std::string> whose_turn(const World& w) {
  if (!w.started || w.over || !valid_place(w, w.turn)) return std::nullopt;
  const Tank& t = w.tanks[w.turn - 1];
  if (!t.alive) return std::nullopt;
  return t.call;
}

Flight fly(const World& w, int place, const Shot& shot, const Ground* given) {
  Flight f;
  if (!valid_place(w, place) || !valid_shot(shot)) return f;
  Ground own;
  // The ground is rebuilt only when the caller has none at hand; a given one must match the world.
  if (!given) own = ground(w);
  const Ground& top = given ? *given : own;
  const Tank& shooter = w.tanks[place - 1];

  int64_t v = int64_t{shot.power} * 18;
  int64_t vx = floor_div(v * cosine(shot.angle), 4096);
  // Rows grow downwards, so a rising shell has a negative vy. Power 50 at 45 degrees gives v =
  // 900, vx = 636 and vy = -636.
  int64_t vy = -floor_div(v * sine(shot.angle), 4096);
  int64_t x = int64_t{std::clamp(shooter.x, 0, kWidth - 1)} * kSub;
  int64_t y = (int64_t{top_at(top, shooter.x)} - 9) * kSub;
  int64_t w_x = wind(w);

  for (int step = 1; step <= kMaxSteps; ++step) {
    // The shell moves first, and gravity and wind act on the next step. Swapping these lines would
    // bend every path.
    x += vx;
    y += vy;
    vy += kGravity;
    vx += w_x;
    int64_t px = floor_div(x, kSub);
    int64_t py = floor_div(y, kSub);
    Point p{static_cast<int>(px), static_cast<int>(py)};
    // Every second step is kept for showing; the point of a hit is added in any case, so it can
    // stand twice at the end.
    if (step % 2 == 0) f.path.push_back(p);
    if (px >= 0 && px < kWidth && py >= 0 && py >= top[px]) {
      f.path.push_back(p);
      f.hit = p;
      return f;
    }
    // A shell above the field flies on and may come down again; past the sides or below the bottom
    // it is lost, with a path but no hit.
    if (px < 0 || px >= kWidth || py > kHeight) return f;
    for (size_t i = 0; i < w.tanks.size(); ++i) {
      const Tank& t = w.tanks[i];
      if (!t.alive || (static_cast<int>(i) == place - 1 && step <= kSafeSteps)) continue;
      int64_t dx = px - t.x;
      int64_t dy = py - (top_at(top, t.x) - 4);
      if (dx * dx + dy * dy <= kTankRadius * kTankRadius) {
        f.path.push_back(p);
        f.hit = p;
        return f;
      }
    }
  }
  return f;
}

Verdict allowed(const World& w, int place, const Shot& shot) {
  if (!w.started || w.over) return {false, "the round is not under way"};
  // This must come before anything reads w.tanks[place - 1].
  if (!valid_place(w, place) || !w.tanks[place - 1].alive) return {false, "that tank is out"};
  if (place != w.turn) return {false, "not its turn"};
  const Tank& t = w.tanks[place - 1];
  if (shot.weapon == Weapon::heavy && t.heavy <= 0) return {false, "no heavy shells left"};
  if (shot.weapon == Weapon::dirt && t.dirt <= 0) return {false, "no dirt left"};
  // Shots come from other stations: refuse what the sine table cannot take.
  if (shot.angle < 0 || shot.angle > 180) return {false, "the angle is not 0 to 180"};
  if (shot.power < 1 || shot.power > 100) return {false, "the power is not 1 to 100"};
  if (static_cast<size_t>(shot.weapon) >= kWeapons.size()) return {false, "no such weapon"};
  return {true, {}};
}

std::optional<ShotResult> shoot(World& w, int place, const Shot& shot) {
  if (!allowed(w, place, shot).ok) return std::nullopt;
  // Flight and damage both use the ground as it was before the burst, so tanks are hurt where they
  // stood, not where the new hole would drop them.
  Ground before = ground(w);
  Flight f = fly(w, place, shot, &before);

  ShotResult r;
  r.path = std::move(f.path);
  r.hit = f.hit;
  r.weapon = shot.weapon;
  r.radius = radius(shot.weapon);

  Tank& shooter = w.tanks[place - 1];
  shooter.angle = shot.angle;
  // The shell is spent even when it flies off the field.
  if (shot.weapon == Weapon::heavy) shooter.heavy -= 1;
  if (shot.weapon == Weapon::dirt) shooter.dirt -= 1;

  if (r.hit) {
    const Point hit = *r.hit;
    w.holes.push_back({hit.x, hit.y, r.radius, shot.weapon == Weapon::dirt, shot.weapon});
    int full = damage(shot.weapon);
    if (full > 0) {
      int64_t reach = r.radius + kTankRadius;
      for (Tank& t : w.tanks) {
        if (!t.alive) continue;
        int64_t dx = t.x - hit.x;
        int64_t dy = (top_at(before, t.x) - 4) - hit.y;
        int64_t d = isqrt(dx * dx + dy * dy);
        if (d >= reach) continue;
        // Damage falls evenly from full at the centre to nothing at reach: at half the reach, a
        // full damage of 60 would take 30.
        int hurt = static_cast<int>(floor_div((reach - d) * full, reach));
        t.hp -= hurt;
        r.hurt.push_back({t.call, hurt});
        if (t.hp <= 0) {
          t.hp = 0;
          t.alive = false;
          r.out.push_back(t.call);
        }
      }
    }
  }
  if (w.shots < std::numeric_limits<int64_t>::max()) w.shots += 1;

  // This has to follow the damage, since it counts the tanks left. When the round ends, the turn
  // stays as it is until next_round sets it.
  r.round_over = end_round_if_decided(w);
  if (!r.round_over) pass_turn(w, w.turn);
  return r;
}

std::optional<RoundEnd> leave(World& w, std::string_view call) {
  auto found = tank_of(w, call);
  if (!found || !found->tank->alive) return std::nullopt;
  w.tanks[found->place - 1].alive = false;
  // Outside a running match the tank is only marked out: no point is given and no turn passes.
  if (!w.started || w.over) return std::nullopt;
  if (auto end = end_round_if_decided(w)) return end;
  if (w.turn == found->place) pass_turn(w, found->place);
  return std::nullopt;
}

World rematch(const World& w, const Players& players) {
  // Held to 16 bits, the width the wire's setup and match records give the seed.
  Setup next{static_cast<int>(mix(w.seed, 0x5EED) % 65536), w.rounds};
  World fresh = new_match(next, players);
  next_round(fresh, players);
  return fresh;
}

pellix::Value check_state(const World& w) {
  // The order of entries is part of the result. Callsigns and barrel angles are left out; a world
  // rebuilt by from_record may differ in both.
  pellix::Value list = pellix::Value::array({w.round, w.shots, w.turn});
  for (const Tank& t : w.tanks) {
    list.push_back(pellix::Value::array({t.x, t.hp, t.heavy, t.dirt, t.alive}));
  }
  for (const Hole& h : w.holes) list.push_back(pellix::Value::array({h.x, h.y, h.r}));
  for (const ScoreLine& s : w.scores) list.push_back(s.points);
  return list;
}

}  // namespace pellix::ridgeburst
