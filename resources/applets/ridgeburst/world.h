// The rules of Ridgeburst: ground, tanks, wind, flights and turns. Every station runs
// these on the same shots and must get the same answers, so everything here is whole
// numbers with division rounding down, and nothing reads a clock or draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/value.h"

namespace pellix::ridgeburst {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 400;
inline constexpr int kFloor = kHeight - 6;  // bedrock: no hole reaches below it
inline constexpr int kMaxTanks = 8;
inline constexpr int kSub = 256;  // a flying shell's position is in 256ths of a pixel
inline constexpr int kTankRadius = 7;
inline constexpr int kHillStep = 64;
inline constexpr int kHillPoints = 12;

// In the order of the air and of the aim's weapon numbers 1 to 3.
enum class Weapon : uint8_t { shell, heavy, dirt };
inline constexpr std::array<std::string_view, 3> kWeapons = {"shell", "heavy", "dirt"};
inline constexpr std::array<int, 3> kRadius = {18, 30, 24};
inline constexpr std::array<int, 3> kDamage = {60, 90, 0};

inline int radius(Weapon w) { return kRadius[static_cast<int>(w)]; }
inline int damage(Weapon w) { return kDamage[static_cast<int>(w)]; }
inline std::string_view weapon_name(Weapon w) { return kWeapons[static_cast<int>(w)]; }
std::optional<Weapon> weapon_named(std::string_view name);

// Division and remainder rounding towards minus infinity (C++'s own truncate towards
// zero); d must be positive for the remainder.
int64_t floor_div(int64_t n, int64_t d);
int64_t floor_mod(int64_t n, int64_t d);

// 0 for n <= 0, else the largest r with r * r <= n.
int64_t isqrt(int64_t n);

// 4096 * sin and cos of whole degrees 0 to 180, from the constant table.
int sine(int degrees);
int cosine(int degrees);

// ((a * 2654435761) xor (b * 40503)) modulo 2^32, each product modulo 2^32.
uint32_t mix(int64_t a, int64_t b);

// 32-bit xorshift; every draw advances the state once.
class Generator {
 public:
  explicit Generator(int64_t seed);
  // 0 to n - 1; n must be positive.
  int64_t draw(int64_t n);
  uint32_t state() const { return state_; }

 private:
  uint32_t state_;
};

struct Setup {
  int seed = 0;  // 0 to 65535
  int rounds = 3;
};

struct ScoreLine {
  std::string call;
  int points = 0;
};

struct Tank {
  std::string call;
  int x = 0;  // column of its centre
  int hp = 100;
  int heavy = 3;
  int dirt = 3;
  bool alive = true;
  int angle = 45;  // the barrel last used; for drawing only
};

struct Hole {
  int x = 0;
  int y = 0;
  int r = 0;
  bool dirt = false;  // a heap rather than a hole
  Weapon weapon = Weapon::shell;
};

struct Shot {
  int angle = 45;  // 0 right, 90 up, 180 left
  int power = 60;  // 1 to 100
  Weapon weapon = Weapon::shell;
};

struct World {
  int seed = 0;
  int rounds = 3;
  int round = 0;  // 0 before the first
  std::optional<uint32_t> round_seed;
  std::vector<ScoreLine> scores;  // in the order players first appeared
  std::vector<Tank> tanks;        // this round's, in the players' order
  std::vector<Hole> holes;        // this round's, in the order made
  int64_t shots = 0;              // fired this round
  int turn = 1;                   // place in tanks, from 1
  bool started = false;
  bool over = false;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

using Hills = std::array<int, kHillPoints>;
using Ground = std::array<int, kWidth>;  // the top of the ground in each column
using Players = std::vector<std::string>;

Hills hills(uint32_t round_seed);
// The round's hills with every hole and heap laid on in order.
Ground ground(const World& w);

uint32_t round_seed(int seed, int round);
World new_match(const Setup& setup, const Players& players);
// False, and the world unchanged, when there are no players: a round needs a tank.
bool next_round(World& w, const Players& players);
// The wind for the next shot, -4 (to the left) to 4.
int wind(const World& w);

struct TankPlace {
  int place = 0;  // from 1
  const Tank* tank = nullptr;
};
std::optional<TankPlace> tank_of(const World& w, std::string_view call);
std::optional<std::string> whose_turn(const World& w);

struct Flight {
  std::vector<Point> path;
  std::optional<Point> hit;
};
// The shell fired by the tank at `place` (from 1) over `ground` (the world's own when
// none is given). A shot outside 0 to 180 degrees or 1 to 100 power, or a place with no
// tank, does not fly.
Flight fly(const World& w, int place, const Shot& shot, const Ground* ground = nullptr);

struct Verdict {
  bool ok = false;
  std::string reason;
};
Verdict allowed(const World& w, int place, const Shot& shot);

struct Damage {
  std::string call;
  int damage = 0;
};

// How a round ended: the survivor or "nobody", and whether that ended the match.
struct RoundEnd {
  std::string winner;
  bool match_over = false;
};

struct ShotResult {
  std::vector<Point> path;
  std::optional<Point> hit;
  Weapon weapon = Weapon::shell;
  int radius = 0;
  std::vector<Damage> hurt;
  std::vector<std::string> out;
  std::optional<RoundEnd> round_over;
};

// The shot of the tank at `place`, in place; none (and the world unchanged) when
// `allowed` refuses it. The caller begins the next round once the shot has been shown.
std::optional<ShotResult> shoot(World& w, int place, const Shot& shot);
std::optional<RoundEnd> leave(World& w, std::string_view call);
World rematch(const World& w, const Players& players);
// [round, shots, turn, [x, hp, heavy, dirt, alive]..., [x, y, r]..., points...]
pellix::Value check_state(const World& w);

}  // namespace pellix::ridgeburst
