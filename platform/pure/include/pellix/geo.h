// Maidenhead grid locators.
#pragma once

#include <optional>
#include <string_view>

namespace pellix::geo {

struct LatLon {
  double lat = 0;
  double lon = 0;
};

// A locator of 4, 6 or 8 characters: field letters A-R, square digits, subsquare letters
// A-X, extended square digits; letter case ignored.
bool valid_grid(std::string_view grid);

// The centre of the locator's square, or none for an invalid locator.
std::optional<LatLon> grid_center(std::string_view grid);

// Great-circle distance in kilometres between the centres of two locators; none when either
// is invalid.
std::optional<double> distance_km(std::string_view a, std::string_view b);
std::optional<double> distance_km(LatLon a, LatLon b);

}  // namespace pellix::geo
