/*
 * Reads a window's place from its settings record, writes it back in whole pixels and fits it to a
 * screen.
 */
#include "app/window_places.h"

#include <algorithm>
#include <cmath>

namespace pellix::client {

std::optional<Place> read_place(const Value& rec) {
  float v[4];
  const char* names[] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) {
    if (!rec.is_object()) return std::nullopt;
    auto it = rec.find(names[i]);
    if (it == rec.end() || !it->is_number()) return std::nullopt;
    double d = it->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e6) return std::nullopt;
    v[i] = static_cast<float>(d);
  }
  if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
  return Place{v[0], v[1], v[2], v[3]};
}

void write_place(Value& rec, const Place& p) {
  if (!rec.is_object()) rec = Value::object();
  rec["x"] = std::round(p.x);
  rec["y"] = std::round(p.y);
  rec["w"] = std::round(p.w);
  rec["h"] = std::round(p.h);
}

// The size is settled first, so the upper bounds of the position clamps cannot fall below the
// lower: on a 1000 wide screen at 0, a 300 wide window at x 900 moves to 700.
Place clamp_place(Place p, const Place& screen, float min_w, float min_h) {
  p.w = std::min(std::max(p.w, std::min(min_w, screen.w)), screen.w);
  p.h = std::min(std::max(p.h, std::min(min_h, screen.h)), screen.h);
  p.x = std::clamp(p.x, screen.x, screen.x + screen.w - p.w);
  p.y = std::clamp(p.y, screen.y, screen.y + screen.h - p.h);
  return p;
}

}  // namespace pellix::client
