// A shot being shown: the shell flying along its path, then the blast. Pure: the applet's
// timer calls advance() 30 times a second and reacts to what it reports.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "world.h"

namespace pellix::ridgeburst {

inline constexpr double kShowTicksPerSecond = 30;
inline constexpr int kPointsPerTick = 3;
inline constexpr int kBlastTicks = 19;  // the blast counter runs 0 to 18
inline constexpr int kBlastGrowTicks = 8;

struct Showing {
  ShotResult result;
  int step = 0;              // path points flown so far
  std::optional<int> blast;  // ticks since the blast began
  Ground before{};           // the ground under the flight
  std::vector<Tank> tanks;   // the picture: the tanks and the ground right after the shot
  Ground after{};
  // When the shot ended the round: what the round's end said, shown once the blast is over.
  std::optional<std::string> round_status;
  int speed = 1;  // times the pace: a shot shown again goes faster

  bool blasting() const { return blast.has_value(); }
  // The ground as the shot shows it: before the shot until the blast, after it from then on.
  const Ground& ground() const { return blasting() ? after : before; }
  // The shell's place now, until the blast.
  std::optional<Point> shell() const;
  // How far the blast's discs have grown, 0 to 1, and how much of them is left to fade.
  float blast_size() const;
  float blast_alpha() const;
  // Whether a tank of the picture is drawn: in, or put out by this shot until the blast.
  bool shows_tank(const Tank& t) const;
};

enum class ShowStep { flying, blast_begins, blasting, done };

// One tick: three more path points (times the speed), the blast once the path is flown,
// done after it.
ShowStep advance(Showing& s);

// The status once the shot has been shown: "{callsigns} out. " when it put tanks out, then
// what the round's end said, or "{callsign} to fire." ("?" for nobody).
std::string after_shot(const Showing& s, const std::optional<std::string>& to_fire);

}  // namespace pellix::ridgeburst
