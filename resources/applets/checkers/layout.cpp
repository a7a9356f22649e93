#include "layout.h"

#include <algorithm>
#include <cmath>

namespace pellix::checkers {

Layout layout(float w, float h, float c, float g, bool roomy) {
  Layout l;
  float p = std::floor(std::max(9 * c, std::min(0.32f * w, 14 * c)));
  l.wide = w >= h && w - p - 3 * g >= 0.8f * (h - 2 * g);
  // The list takes from the board's side what it needs, the arrangement staying the same.
  if (roomy) p = std::max(p, std::floor(std::min(0.45f * w, 20 * c)));
  if (l.wide) {
    float side = std::max(80.0f, std::min(w - p - 3 * g, h - 2 * g));
    l.board = {g, g, side, side};
    l.panel = {g + side + g, g, p, h - 2 * g};
  } else {
    float side = std::max(80.0f, std::min(w - 2 * g, h - 2 * g - 6 * (c + g)));
    l.board = {std::floor((w - side) / 2), g, side, side};
    float top = g + side + g;
    l.panel = {g, top, w - 2 * g, std::max(0.0f, h - top - g)};
  }
  return l;
}

}  // namespace pellix::checkers
