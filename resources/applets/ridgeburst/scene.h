// What the field shows, worked out apart from the drawing so that it can be checked
// without a window: the ground, the tanks standing on it, the flight and the blast.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "show.h"
#include "world.h"

namespace pellix::ridgeburst {

inline constexpr int kTankColours = 6;
inline constexpr int kBarrel = 11;     // pixels
inline constexpr int kHealthBar = 16;  // pixels at 100 hp
inline constexpr size_t kLabelChars = 8;

struct TankMark {
  std::string label;  // the first 8 characters of its callsign
  int x = 0;
  int top = 0;  // the ground under its centre
  int hp = 0;
  int angle = 45;  // its barrel
  int colour = 0;  // by its place, six colours in turn
  int bar = 0;     // the health bar's length in pixels
};

struct Scene {
  // None: only the title; the ground drawn is this one otherwise.
  const Ground* ground = nullptr;
  std::vector<TankMark> tanks;
  std::vector<Point> trail;    // every third point of the path flown so far
  std::optional<Point> shell;  // until the blast
  std::optional<Point> blast;  // where it burst
  float blast_r = 0;           // the outer disc's radius now
  float blast_alpha = 1;       // it fades once it has grown
  bool heap = false;           // the blast throws up dirt
  std::string line;            // "ROUND 1/3   WIND >2" once a round has begun
  uint32_t sky = 0;            // the round's seed, for the look of the sky
};

// "ROUND %d/%d   WIND %s%d": "<" for wind to the left, ">" to the right, a space for none.
std::string round_line(int round, int rounds, int wind);

// The scene of a world (or of the shot being shown over it). `aiming`: the place of the
// tank this station is aiming and the live aim's angle, for its barrel.
struct Aiming {
  int place = 0;  // from 1; 0 none
  int angle = 45;
};
Scene make_scene(const World* world, const Ground* ground, const Showing* show,
                 const Aiming& aiming);

}  // namespace pellix::ridgeburst
