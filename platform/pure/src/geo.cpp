/*
 * Turns grid locators of 4, 6 or 8 characters into coordinates and measures distances between
 * points. grid_center relies on valid_grid for the length and the ranges before it subtracts
 * character codes, and the text form of distance_km gives nothing when either locator is bad.
 */
#include "pellix/geo.h"

#include <cmath>

namespace pellix::geo {

static char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool valid_grid(std::string_view g) {
  if (g.size() != 4 && g.size() != 6 && g.size() != 8) return false;
  auto in = [](char c, char lo, char hi) { return c >= lo && c <= hi; };
  if (!in(up(g[0]), 'A', 'R') || !in(up(g[1]), 'A', 'R')) return false;
  if (!in(g[2], '0', '9') || !in(g[3], '0', '9')) return false;
  if (g.size() >= 6 && (!in(up(g[4]), 'A', 'X') || !in(up(g[5]), 'A', 'X'))) return false;
  if (g.size() == 8 && (!in(g[6], '0', '9') || !in(g[7], '0', '9'))) return false;
  return true;
}

std::optional<LatLon> grid_center(std::string_view g) {
  if (!valid_grid(g)) return std::nullopt;
  // "JO62" gives lon -180 + 9 * 20 + 6 * 2 = 12 and lat -90 + 14 * 10 + 2 = 52; half a cell more
  // puts the centre at lon 13, lat 52.5.
  double lon = -180 + (up(g[0]) - 'A') * 20.0 + (g[2] - '0') * 2.0;
  double lat = -90 + (up(g[1]) - 'A') * 10.0 + (g[3] - '0') * 1.0;
  double dlon = 2.0, dlat = 1.0;
  if (g.size() >= 6) {
    dlon /= 24;
    dlat /= 24;
    lon += (up(g[4]) - 'A') * dlon;
    lat += (up(g[5]) - 'A') * dlat;
  }
  if (g.size() == 8) {
    dlon /= 10;
    dlat /= 10;
    lon += (g[6] - '0') * dlon;
    lat += (g[7] - '0') * dlat;
  }
  return LatLon{lat + dlat / 2, lon + dlon / 2};
}

std::optional<double> distance_km(LatLon a, LatLon b) {
  constexpr double kEarthKm = 6371.0;
  constexpr double kRad = M_PI / 180.0;
  double dlat = (b.lat - a.lat) * kRad, dlon = (b.lon - a.lon) * kRad;
  double h = std::sin(dlat / 2) * std::sin(dlat / 2) + std::cos(a.lat * kRad) *
                                                           std::cos(b.lat * kRad) *
                                                           std::sin(dlon / 2) * std::sin(dlon / 2);
  // Rounding can push h just past 1, where asin would return NaN; fmin and fmax keep it in range.
  h = std::fmin(1.0, std::fmax(0.0, h));
  return 2 * kEarthKm * std::asin(std::sqrt(h));
}

std::optional<double> distance_km(std::string_view a, std::string_view b) {
  auto p = grid_center(a), q = grid_center(b);
  if (!p || !q) return std::nullopt;
  return distance_km(*p, *q);
}

}  // namespace pellix::geo
