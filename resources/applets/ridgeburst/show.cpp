/*
 * Steps a shown shot from flight to blast to done. While blast is empty, step counts path points;
 * advance() then sets blast to 0, which at once switches the ground, hides the shell and drops the
 * tanks this shot put out.
 */
#include "show.h"

#include <algorithm>

namespace pellix::ridgeburst {

std::optional<Point> Showing::shell() const {
  if (blasting() || step <= 0 || result.path.empty()) return std::nullopt;
  return result.path[std::min<size_t>(step, result.path.size()) - 1];
}

float Showing::blast_size() const {
  if (!blast) return 0;
  // Tick 0 already shows an eighth of the size, and tick 7 the whole.
  return std::min(1.0f, static_cast<float>(*blast + 1) / kBlastGrowTicks);
}

float Showing::blast_alpha() const {
  if (!blast || *blast < kBlastGrowTicks) return 1;
  // Tick 8 leaves 11/11 and tick 18 leaves 1/11, which is held up to 0.2 so that the blast stays
  // visible.
  float left = static_cast<float>(kBlastTicks - *blast) / (kBlastTicks - kBlastGrowTicks);
  return std::clamp(left, 0.2f, 1.0f);
}

bool Showing::shows_tank(const Tank& t) const {
  if (t.alive) return true;
  if (blasting()) return false;
  return std::find(result.out.begin(), result.out.end(), t.call) != result.out.end();
}

ShowStep advance(Showing& s) {
  if (!s.blast) {
    int points = static_cast<int>(s.result.path.size());
    s.step = std::min(points, s.step + kPointsPerTick * std::max(1, s.speed));
    if (s.step < points) return ShowStep::flying;
    s.blast = 0;
    return ShowStep::blast_begins;
  }
  *s.blast = std::min(kBlastTicks, *s.blast + std::max(1, s.speed));
  return *s.blast >= kBlastTicks ? ShowStep::done : ShowStep::blasting;
}

std::string after_shot(const Showing& s, const std::optional<std::string>& to_fire) {
  std::string text;
  for (size_t i = 0; i < s.result.out.size(); ++i) text += (i ? ", " : "") + s.result.out[i];
  if (!text.empty()) text += " out. ";
  if (s.round_status) return text + *s.round_status;
  return text + to_fire.value_or("?") + " to fire.";
}

}  // namespace pellix::ridgeburst
