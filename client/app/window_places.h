// Where windows were: the place and size of each window, kept in the client's settings
// and brought back inside the screen, whatever screen the client starts on next.
#pragma once

#include <optional>

#include "pellix/value.h"

namespace pellix::client {

// Screen pixels: the top left and the size.
struct Place {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Place&) const = default;
};

// The place kept in a window's settings record ("x", "y", "w", "h"): none unless all four
// are finite numbers and the size is positive.
std::optional<Place> read_place(const Value& rec);
void write_place(Value& rec, const Place& p);

// The place moved and, when it must, shrunk so the whole window lies within `screen`, and
// never smaller than `min_w` by `min_h` (unless the screen is).
Place clamp_place(Place p, const Place& screen, float min_w = 120, float min_h = 80);

}  // namespace pellix::client
